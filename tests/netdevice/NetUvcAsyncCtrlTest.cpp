/*
 * Checks that the network UVC control turns each get and set into image requests on a verified
 * device, refuses every call otherwise, and reports a white-balance read as two signal readings.
 * The operations() table pairs each call with the value it must return on a verified device and
 * the ordered image requests it must send. imageRequestsUpToMarker posts a marker request (id 35)
 * after a row's call, waits until the emulator has it, collects the module-4 requests logged
 * before it, and clears the log. Rows are therefore checked one at a time and in order. The second
 * test also shows that a control holds its device alive.
 */
#include "support/LogCapture.h"
#include "support/NetDeviceFixture.h"

#include "frameworks/qt/device/net_device/net_cmd_class/VXNetCmdVideo.h"
#include "frameworks/qt/device/usb_device/UvcAsyncCtrl.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using tavro::test::drainEvents;
using tavro::test::LogCapture;
using tavro::test::NetDeviceEmulator;
using tavro::test::pumpUntil;

namespace {

using Device = std::shared_ptr<VXNetDevice>;
using Op = std::function<int(UvcAsyncCtrl &)>;
// One image request (module 4, group 0): its id and compact payload.
using Sent = std::pair<int, QByteArray>;

// One table entry: a call on the control, its result on a verified device, and the image requests
// that call must produce.
struct Row
{
    const char *name;
    Op op;
    // Independent of sent: getExposure returns -1 yet sends two requests, while getRoll and
    // setRoll return 0 and send nothing.
    int verifiedResult;
    std::vector<Sent> sent; // on a verified device, in order
};

// Every operation in slot order; the two with a mode in both forms. Plain
// sets pass isAuto true, which they ignore.
std::vector<Row> operations()
{
    // Gets carry an empty payload and sets carry a one-key JSON body. For calls with a mode, the
    // manual form sends mode 0 and then the value, while the auto form sends only mode 1. For
    // example, setWhiteBalance(5000, false) gives ids 24 and 26, and setWhiteBalance(5000, true)
    // gives only id 24.
    return {
        {"getBrightness", [](UvcAsyncCtrl &c) { return c.getBrightness(); }, 0, {{15, ""}}},
        {"setBrightness", [](UvcAsyncCtrl &c) { return c.setBrightness(11, true); }, 0,
         {{14, R"({"brightness":11})"}}},
        {"getContrast", [](UvcAsyncCtrl &c) { return c.getContrast(); }, 0, {{17, ""}}},
        {"setContrast", [](UvcAsyncCtrl &c) { return c.setContrast(12, true); }, 0, {{16, R"({"contrast":12})"}}},
        {"getHue", [](UvcAsyncCtrl &c) { return c.getHue(); }, 0, {{19, ""}}},
        {"setHue", [](UvcAsyncCtrl &c) { return c.setHue(-13, true); }, 0, {{18, R"({"hue":-13})"}}},
        {"getSaturation", [](UvcAsyncCtrl &c) { return c.getSaturation(); }, 0, {{21, ""}}},
        {"setSaturation", [](UvcAsyncCtrl &c) { return c.setSaturation(14, true); }, 0,
         {{20, R"({"saturation":14})"}}},
        {"getSharpness", [](UvcAsyncCtrl &c) { return c.getSharpness(); }, 0, {{23, ""}}},
        {"setSharpness", [](UvcAsyncCtrl &c) { return c.setSharpness(15, true); }, 0, {{22, R"({"sharpness":15})"}}},
        {"getGamma", [](UvcAsyncCtrl &c) { return c.getGamma(); }, -1, {}},
        {"setGamma", [](UvcAsyncCtrl &c) { return c.setGamma(1, false); }, -1, {}},
        {"getColorEnable", [](UvcAsyncCtrl &c) { return c.getColorEnable(); }, -1, {}},
        {"setColorEnable", [](UvcAsyncCtrl &c) { return c.setColorEnable(1, false); }, -1, {}},
        {"getWhiteBalance", [](UvcAsyncCtrl &c) { return c.getWhiteBalance(); }, 0, {{25, ""}, {27, ""}}},
        {"setWhiteBalance manual", [](UvcAsyncCtrl &c) { return c.setWhiteBalance(5000, false); }, 0,
         {{24, R"({"white_balance_mode":0})"}, {26, R"({"white_balance":5000})"}}},
        {"setWhiteBalance auto", [](UvcAsyncCtrl &c) { return c.setWhiteBalance(5000, true); }, 0,
         {{24, R"({"white_balance_mode":1})"}}},
        {"getBacklightCompensation", [](UvcAsyncCtrl &c) { return c.getBacklightCompensation(); }, 0, {{29, ""}}},
        {"setBacklightCompensation", [](UvcAsyncCtrl &c) { return c.setBacklightCompensation(2, true); }, 0,
         {{28, R"({"backlight_compensation":2})"}}},
        {"getGain", [](UvcAsyncCtrl &c) { return c.getGain(); }, 0, {{31, ""}}},
        {"setGain", [](UvcAsyncCtrl &c) { return c.setGain(16, true); }, 0, {{30, R"({"gain":16})"}}},
        {"getPowerLineFrequency", [](UvcAsyncCtrl &c) { return c.getPowerLineFrequency(); }, 0, {{36, ""}}},
        {"setPowerLineFrequency", [](UvcAsyncCtrl &c) { return c.setPowerLineFrequency(2, true); }, 0,
         {{8, R"({"default_power_line":2})"}}},
        {"getPan", [](UvcAsyncCtrl &c) { return c.getPan(); }, -1, {}},
        {"setPan", [](UvcAsyncCtrl &c) { return c.setPan(1, false); }, -1, {}},
        {"getTilt", [](UvcAsyncCtrl &c) { return c.getTilt(); }, -1, {}},
        {"setTilt", [](UvcAsyncCtrl &c) { return c.setTilt(1, false); }, -1, {}},
        {"getRoll", [](UvcAsyncCtrl &c) { return c.getRoll(); }, 0, {}},
        {"setRoll", [](UvcAsyncCtrl &c) { return c.setRoll(1, false); }, 0, {}},
        {"getZoom", [](UvcAsyncCtrl &c) { return c.getZoom(); }, -1, {}},
        {"setZoom", [](UvcAsyncCtrl &c) { return c.setZoom(1, false); }, -1, {}},
        {"getExposure", [](UvcAsyncCtrl &c) { return c.getExposure(); }, -1, {{33, ""}, {38, ""}}},
        {"setExposure manual", [](UvcAsyncCtrl &c) { return c.setExposure(300, false); }, 0,
         {{32, R"({"exposure_mode":0})"}, {37, R"({"exposure_time":300})"}}},
        {"setExposure auto", [](UvcAsyncCtrl &c) { return c.setExposure(300, true); }, 0,
         {{32, R"({"exposure_mode":1})"}}},
        {"getIris", [](UvcAsyncCtrl &c) { return c.getIris(); }, -1, {}},
        {"setIris", [](UvcAsyncCtrl &c) { return c.setIris(1, false); }, -1, {}},
        {"getFocus", [](UvcAsyncCtrl &c) { return c.getFocus(); }, -1, {}},
        {"setFocus", [](UvcAsyncCtrl &c) { return c.setFocus(1, false); }, -1, {}},
    };
}

class NetUvcAsyncCtrlTest : public tavro::test::NetDeviceFixture
{
protected:
    // The image requests that reached the device, once a marker request
    // posted after them has arrived (the marker left out).
    std::vector<Sent> imageRequestsUpToMarker(const Device &device)
    {
        // The marker is posted after the row's own requests, and waiting for its arrival is how
        // the row's requests are known to have reached the emulator.
        VXNetCmdHelper::getImageHdrSwitch(device);
        // EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in a function
        // that returns a value; on a timeout the caller's comparison still runs and fails.
        EXPECT_TRUE(pumpUntil([&] { return emulator.requestCount(4, 0, 35) == 1; }));
        std::vector<Sent> sent;
        for (const NetDeviceEmulator::Request &request : emulator.requests()) {
            // The marker itself is left out, and anything outside module 4 is dropped.
            if (request.module == 4 && request.id != 35)
                sent.emplace_back(request.id, request.json);
        }
        // Clearing resets the marker count to 0 for the next row; without it the count would reach
        // 2 and the wait for exactly 1 would time out.
        emulator.clearRequests();
        return sent;
    }
};

TEST_F(NetUvcAsyncCtrlTest, OperationsSendTheirImageCommandsOnlyToAVerifiedDevice)
{
    // The requests that connectVerified and the control's creation caused are cleared below, so
    // the first row sees only its own.
    Device device = connectVerified(emulator);
    ASSERT_TRUE(device);
    const std::shared_ptr<UvcAsyncCtrl> ctrl = manager->createNetUvcAsyncCtrl(device);
    ASSERT_TRUE(ctrl);
    emulator.clearRequests();

    for (const Row &row : operations()) {
        SCOPED_TRACE(row.name);
        // Each row is checked alone: first its return value, then the exact ordered list of image
        // requests it caused.
        EXPECT_EQ(row.op(*ctrl), row.verifiedResult);
        EXPECT_EQ(imageRequestsUpToMarker(device), row.sent);
    }

    // Still verifying, or no device at all: refused before anything is
    // posted, so not even a dropped task is logged.
    emulator.closeLink();
    // The link is dropped and state 0 is awaited before reconnecting, so the reconnect starts from
    // a fresh state.
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 0; }));
    // With the verify answer silenced, the reconnect stops at state 5 and stays there for the
    // checks below.
    emulator.setVerifyAnswer(NetDeviceEmulator::VerifyAnswer::Silent);
    device->connectManually();
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 5; }));
    // A control made with no device at all, run through the same rows.
    const std::shared_ptr<UvcAsyncCtrl> detached = manager->createNetUvcAsyncCtrl(nullptr);
    // Capture starts only here, so the count below covers just the refused calls.
    LogCapture logs;
    for (const Row &row : operations()) {
        SCOPED_TRACE(row.name);
        // Every row, including those that return 0 on a verified device, must give -1 on both
        // controls.
        EXPECT_EQ(row.op(*ctrl), -1);
        EXPECT_EQ(row.op(*detached), -1);
    }
    // Queued events run before counting, so a task that was posted and then dropped would have had
    // its chance to log.
    drainEvents();
    EXPECT_EQ(logs.count(QtDebugMsg, "heartbeat not verified"), 0);
}

TEST_F(NetUvcAsyncCtrlTest, AGetOfWhiteBalanceComesBackAsTwoReadingsOfOneKind)
{
    Device device = connectVerified(emulator);
    ASSERT_TRUE(device);
    // The mode (id 25) and the value (id 27) are answered separately, and each answer must become
    // one reading.
    emulator.script(4, 0, 25, {QByteArrayLiteral(R"({"white_balance_mode":2})")});
    emulator.script(4, 0, 27,
                    {QByteArrayLiteral(R"({"current_value":5000,"default_value":4600,"max_value":6500,"min_value":2800})")});
    QSignalSpy readings(manager, &NetDeviceManager::uvcParamRecvSig);

    // The weak pointer observes the device's lifetime without extending it.
    std::weak_ptr<VXNetDevice> watched = device;
    std::shared_ptr<UvcAsyncCtrl> ctrl = manager->createNetUvcAsyncCtrl(device);
    EXPECT_EQ(ctrl->getWhiteBalance(), 0);
    // Readings arrive through queued events, so events are pumped until the spy holds both.
    ASSERT_TRUE(pumpUntil([&] { return readings.size() == 2; }));

    // The expected mode reading: val takes the mode 2 from the scripted answer, and min and max
    // stay 0.
    UVCParameter mode;
    mode.result = 1;
    mode.min = 0;
    mode.max = 0;
    mode.val = 2;
    mode.flags = 2;
    // The expected value reading maps min_value, max_value, current_value and default_value onto
    // min, max, val and def.
    UVCParameter value;
    value.min = 2800;
    value.max = 6500;
    value.val = 5000;
    value.def = 4600;
    // Both readings carry the device's index and the WhiteBalance kind. Only the third argument
    // tells them apart, and the mode reading comes first.
    for (qsizetype i = 0; i < 2; ++i) {
        EXPECT_EQ(readings[i][0].toUInt(), device->index);
        EXPECT_EQ(readings[i][1].value<UvcKind>(), UvcKind::WhiteBalance);
    }
    EXPECT_EQ(readings[0][2].value<UVCParameter>(), mode);
    EXPECT_EQ(readings[1][2].value<UVCParameter>(), value);

    // The control keeps its device alive.
    emulator.closeLink();
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 0; }));
    // Dropping the test's pointer and the manager's list leaves the control as the only remaining
    // holder.
    device.reset();
    manager->clearNetDevice();
    drainEvents();
    // Still alive, because ctrl holds a reference to the device.
    EXPECT_FALSE(watched.expired());
    ctrl.reset();
    drainEvents();
    // Once the control is gone and events are drained, the device is freed.
    EXPECT_TRUE(watched.expired());
}

} // namespace
