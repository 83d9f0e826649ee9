// Network camera: a wireless camera set up on an earlier day is on the
// network when the program starts; the program finds it from its start on,
// links to it at the first sweep it hears, verifies it and lists it
// online, its options show the modules of its type, and a setting changed
// there reaches the camera over its link.

#include "JourneyHarness.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/device/VideoDeviceInfo.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "support/NetDeviceEmulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QSaveFile>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

using namespace tavro::journey;
using tavro::test::NetDeviceEmulator;

namespace {

constexpr std::uint16_t kWirelessCamera = 0x00DD;
const char kSerial[] = "WCAM0005";
const QString kName = QStringLiteral("TAVRO-W5");
// One scan of the network: ten sweeps, 500 ms apart. The camera links
// within the first scan that it hears: a program that lets the first
// sweeps go unanswered links a scan or more late.
constexpr qint64 kScanMs = 5000;
// From the window's showing (when the journey's script starts) to the
// camera's link. The program scans from the end of its start-up on and the
// camera links at the first sweep it hears: 0.1 s after the window shows,
// also on two cores shared with busy processes. The start-up itself is not
// timed here: on such cores it took 5.5 to 13.4 s. A program that starts
// scanning a scan late misses the bound.
constexpr qint64 kLinkedAfterShownMs = kScanMs;
// Linked, the camera is verified and shown online; a loaded machine takes
// its time over the window.
constexpr int kOnlineMs = 30000;
// The link's command that sets the image brightness (module 4, group 0).
constexpr int kSetBrightness = 14;

std::unique_ptr<NetDeviceEmulator> &camera()
{
    static std::unique_ptr<NetDeviceEmulator> emulator;
    return emulator;
}

QString cameraKey()
{
    return VideoDeviceManage::generateDeviceKey(SimulatedUsb::kVendor, kWirelessCamera, QString::fromLatin1(kSerial),
                                                0);
}

// The camera is on the network before the program looks for it: started
// once the application object exists, before the program's first scan.
void cameraOn()
{
    camera() = std::make_unique<NetDeviceEmulator>();
    NetDeviceEmulator::DiscoveryValues values = camera()->discoveryValues();
    values.deviceName = kName;
    camera()->setDiscoveryValues(values);
    // Its image settings, as the camera reports them.
    const QByteArray range = R"({"current_value":50,"default_value":50,"max_value":100,"min_value":0})";
    for (const int id : {15, 17, 19, 21, 23, 27, 29, 31, 38})
        camera()->script(4, 0, id, {range});
    camera()->script(4, 0, 25, {R"({"white_balance_mode":2})"});
    camera()->script(4, 0, 33, {R"({"exposure_mode":1})"});
    camera()->script(4, 0, 36, {R"({"default_power_line":1})"});
    if (!camera()->start(discoveryPort()))
        ADD_FAILURE() << "the emulated camera did not start";
}

} // namespace

TEST(Journeys, NetworkCamera)
{
    if (!inProgram()) {
        expectPassed(runProgramSide());
        return;
    }
    rememberWirelessCamera(cameraKey(), kWirelessCamera, kName, QString::fromLatin1(kSerial));
    qAddPreRoutine(cameraOn);
    const int result = runProgram([](Driver &d) {
        const qint64 shownAt = d.sinceStartMs();
        ASSERT_TRUE(camera());
        // Remembered, it is listed from the start; online once found.
        EXPECT_TRUE(waitForControlledCamera(d, cameraKey())) << "not the controlled camera";
        d.click(d.waitForItem(QStringLiteral("tab_device_opt_main_item_status")));
        QQuickItem *connection = d.waitForItem(QStringLiteral("card_wifi_info_connection"));
        ASSERT_TRUE(connection);
        const auto online = [&] {
            return d.propertyOf(QStringLiteral("card_wifi_info_connection"), "inputLeftBtnText").toString()
                   == QLatin1String("Disconnect");
        };
        EXPECT_TRUE(d.waitUntil(online, kOnlineMs)) << "not online " << d.sinceStartMs() << " ms after the start";
        // When the camera heard the first sweep and linked, counted from the
        // program's start.
        const qint64 now = d.sinceStartMs();
        const qint64 probeSince = camera()->msSinceFirstProbe();
        const qint64 linkSince = camera()->msSinceFirstLink();
        ASSERT_GE(linkSince, 0) << "never linked";
        const qint64 firstSweepAt = now - probeSince;
        const qint64 linkedAt = now - linkSince;
        EXPECT_LE(linkedAt - firstSweepAt, kScanMs) << "linked only " << linkedAt - firstSweepAt
                                                    << " ms after the first sweep it heard";
        EXPECT_LE(linkedAt - shownAt, kLinkedAfterShownMs)
            << "linked only " << linkedAt << " ms after the program's start, its window shown at " << shownAt
            << " ms (first sweep " << firstSweepAt << " ms)";

        // The modules of a wireless camera: its Wi-Fi connection, not the
        // status of a wired one.
        EXPECT_TRUE(d.waitForItem(QStringLiteral("row_each_opt_modules_wifiInfo")));
        EXPECT_EQ(d.find(QStringLiteral("row_each_opt_modules_wiredDeviceStatus")), nullptr);
        d.click(d.waitForItem(QStringLiteral("tab_device_opt_main_item_view")));
        for (const char *module : {"deviceMode", "cloudControl", "presetPos"})
            EXPECT_TRUE(d.waitForItem(QStringLiteral("row_each_opt_modules_") + QLatin1String(module))) << module;

        // The brightness slider, fed by the camera's own range, sets the
        // camera's brightness over the link.
        d.click(d.waitForItem(QStringLiteral("tab_device_opt_main_item_effects")));
        const QString slider = QStringLiteral("_slider_Brightness_slider");
        QQuickItem *brightness = d.waitForItem(slider);
        ASSERT_TRUE(brightness);
        camera()->clearRequests();
        d.drag(brightness, QPointF(brightness->width() * 0.5, brightness->height() / 2),
               QPointF(brightness->width() * 0.8, brightness->height() / 2));
        const auto shown = [&] { return qRound(d.propertyOf(slider, "value").toDouble()); };
        int sent = -1;
        EXPECT_TRUE(d.waitUntil([&] {
            for (const NetDeviceEmulator::Request &request : camera()->requests()) {
                if (request.module == 4 && request.group == 0 && request.id == kSetBrightness)
                    sent = QJsonDocument::fromJson(request.json).object().value(QLatin1String("brightness")).toInt(-1);
            }
            return sent != 50 && sent == shown();
        })) << "camera " << sent << ", slider " << shown();
        // Off before the window closes: its thread ends while the
        // application object still runs it.
        camera().reset();
    });
    EXPECT_EQ(result, 0);
}
