/*
 * Lets handler tests drive a link's command table directly, without the byte parser. Packets are
 * built by hand and handed to lib_ulink_process_packet on a link with encryption and the receive
 * callback both off. Each test installs a fresh recording reply sink in SetUp and removes it in
 * TearDown. Each sink callback appends one Delivery tagged with the road it arrived by, so a test
 * reads got in arrival order. object() parses a delivery's recorded JSON for comparison.
 */
#pragma once

// A link whose packets go through the command table, a sink that records what
// the reply callbacks deliver, and packets built by hand.
#include "UlinkTestLink.h"

#include "NetReplySink.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ulinktest {

// Fields that a road does not use keep the defaults the sink passes: SetReset, empty JSON, false
// and an empty device.
struct Delivery
{
    enum Road { Cmd, Heartbeat, Verify, Arrived } road;
    unsigned int index = 0;
    NetDeviceResp cmd = NetDeviceResp::SetReset;
    QByteArray json;
    bool ok = false;
    NetDeviceDiscoveryInfo device;

    QJsonObject object() const { return QJsonDocument::fromJson(json).object(); }
};

class RecordingSink : public NetReplySink
{
public:
    void dispatchCmdResp(unsigned int index, NetDeviceResp cmd, const QByteArray &json) override
    {
        got.push_back({Delivery::Cmd, index, cmd, json, false, {}});
    }
    void dispatchHeartbeatResp(unsigned int index) override
    {
        got.push_back({Delivery::Heartbeat, index, {}, {}, false, {}});
    }
    void dispatchVerifyResp(unsigned int index, bool ok) override
    {
        got.push_back({Delivery::Verify, index, {}, {}, ok, {}});
    }
    void onNetDeviceArrived(unsigned int index, const NetDeviceDiscoveryInfo &device) override
    {
        got.push_back({Delivery::Arrived, index, {}, {}, false, device});
    }

    std::vector<Delivery> got;
};

// One complete packet as the parser hands it to the table: 10-byte header,
// payload, a zero byte.
inline Bytes makePacket(uint8_t module, uint8_t group, uint8_t id, bool response, const std::string &payload,
                        uint8_t dataType = 1, uint8_t flagsValue = 0)
{
    // The little-endian length in bytes 0–1 counts the 10-byte header and the payload but not the
    // trailing zero; a 5-byte payload gives 15, stored as 0x0F 0x00. The data type fills the top
    // three bits of byte 4. Byte 8 carries the flags in its top three bits and 0x10 for a
    // response. Bytes 2, 3 and 9 stay zero.
    Bytes p(10 + payload.size() + 1, 0);
    const size_t length = 10 + payload.size();
    p[0] = uint8_t(length & 0xFF);
    p[1] = uint8_t(length >> 8);
    p[4] = uint8_t(dataType << 5);
    p[5] = module;
    p[6] = group;
    p[7] = id;
    p[8] = uint8_t((flagsValue << 5) | (response ? 0x10 : 0));
    for (size_t i = 0; i < payload.size(); ++i)
        p[10 + i] = uint8_t(payload[i]);
    return p;
}

inline QJsonObject jsonObject(const char *compact)
{
    return QJsonDocument::fromJson(QByteArray(compact)).object();
}

class HandlerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Logs are cleared before the sink is installed, so each test counts only its own lines.
        // TearDown clears the sink so no later test's packets reach this one.
        clearLogs();
        setNetReplySink(sink);
    }
    void TearDown() override { setNetReplySink(nullptr); }

    // Hands a packet to the table of link.
    int process(const Bytes &packet) { return lib_ulink_process_packet(link, packet.data()); }
    int reply(uint8_t module, uint8_t group, uint8_t id, const std::string &payload)
    {
        return process(makePacket(module, group, id, true, payload));
    }
    // Reads user_index from the link's init info, cast to unsigned to match the index parameter
    // the sink records.
    unsigned int linkIndex() const { return unsigned(link.get()->init_info.user_index); }

    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    TestLink link{LinkOptions{.encrypt = false, .useReceiveCallback = false}};
};

} // namespace ulinktest
