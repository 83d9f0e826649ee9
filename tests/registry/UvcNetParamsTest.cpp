// UVC parameters of a network camera read through the filter manager, from
// the loopback device emulator over its real link.

#include "RegistryTestSupport.h"

#include "app/code/model/device/UvcFilterManage.h"

#include <QSet>

using namespace registry_test;
using tavro::test::NetDeviceEmulator;
using tavro::test::pumpUntil;

namespace {

class UvcNetTest : public tavro::test::NetDeviceFixture
{
protected:
    void SetUp() override
    {
        NetDeviceFixture::SetUp();
        SupportDeviceConfig::initSupportDeviceConfig();
        installRecordingHooks();
        calls().clear();
        filters = UvcFilterManage::getInstance();
        // The registry's start scans and drops what is not connected: it
        // comes first, and its scan is ended for the test's own.
        tavro::test::freshRegistry();
        manager->endScanNetDevice();
        tick();
    }

    // The listed camera as a registered record on the network. Not yet
    // Connected, so that registering starts no load of its own.
    QString registerCamera(const std::shared_ptr<VXNetDevice> &device)
    {
        const QString key = QStringLiteral("230_12943_") + device->deviceName;
        VideoDeviceInfo info = record(key, DeviceType(0xE6), ConnectedType::WIFI_CONNECTED, ConnectedSta::Init);
        info.setDeviceIndex(int(device->index));
        VideoDeviceManage::getInstance()->addVideoDevice(info);
        return key;
    }

    // The camera's answers to the image reads it has a command for.
    void scriptImageReads()
    {
        const QByteArray range = R"({"current_value":7,"default_value":5,"max_value":10,"min_value":0})";
        for (const int id : {15, 17, 19, 21, 23, 27, 29, 31, 38})
            emulator.script(4, 0, id, {range});
        emulator.script(4, 0, 25, {R"({"white_balance_mode":2})"});
        emulator.script(4, 0, 33, {R"({"exposure_mode":1})"});
        emulator.script(4, 0, 36, {R"({"default_power_line":1})"});
    }

    int imageReads() const
    {
        int reads = 0;
        for (const NetDeviceEmulator::Request &request : emulator.requests())
            reads += request.module == 4 ? 1 : 0;
        return reads;
    }

    UvcFilterManage *filters = nullptr;
};

TEST_F(UvcNetTest, AFullLoadIsAnsweredForTheTenKindsTheLinkCarries)
{
    scriptImageReads();
    const std::shared_ptr<VXNetDevice> device = connectVerified(emulator);
    ASSERT_TRUE(device);
    const QString key = registerCamera(device);
    QSignalSpy changed(filters, &UvcFilterManage::sigUvcParamChanged);

    filters->loadUvcParamsByUsbAsyncCtrl(key, ConnectedType::WIFI_CONNECTED, device->index);
    // White balance and exposure answer twice: their mode and their value.
    ASSERT_TRUE(pumpUntil([&] { return changed.size() == 12; }));
    QMap<int, int> answers;
    for (const QList<QVariant> &signal : changed) {
        EXPECT_EQ(signal.at(0).toString(), key);
        ++answers[int(signal.at(1).value<FilterParamKey>())];
    }
    EXPECT_EQ(answers, (QMap<int, int>{{0, 1}, {1, 1}, {2, 2}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {8, 1}, {9, 1}}));

    // A single reload asks for one parameter; its answer is the next one to
    // come, so the load brought nothing more.
    emulator.clearRequests();
    filters->loadSingleUvcParamByNetAsyncCtrl(key, device->index,
                                              UvcFilterManage::netImageParamToFilterParamKey(9));
    ASSERT_TRUE(pumpUntil([&] { return changed.size() == 13; }));
    EXPECT_EQ(changed.at(12).at(1).value<FilterParamKey>(), FilterParamKey::Gain);
    EXPECT_EQ(emulator.requestCount(4, 0, 31), 1);
    EXPECT_EQ(imageReads(), 1);
}

TEST_F(UvcNetTest, ACameraThatIsNotConnectedIsAskedToConnectInsteadOfRead)
{
    scriptImageReads();
    const std::shared_ptr<VXNetDevice> device = discover(emulator);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->getState(), 0);
    const QString key = registerCamera(device);
    QSignalSpy changed(filters, &UvcFilterManage::sigUvcParamChanged);

    filters->loadUvcParamsByUsbAsyncCtrl(key, ConnectedType::WIFI_CONNECTED, device->index);
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 6; })) << device->getState();

    // The load was dropped, not queued: once verified, a single read is the
    // only image request the camera sees.
    filters->loadSingleUvcParamByNetAsyncCtrl(key, device->index, FilterParamKey::Brightness);
    ASSERT_TRUE(pumpUntil([&] { return changed.size() == 1; }));
    EXPECT_EQ(imageReads(), 1);
    EXPECT_EQ(changed.at(0).at(1).value<FilterParamKey>(), FilterParamKey::Brightness);
}

} // namespace
