// Network picture: a wireless camera on the network is chosen, pushes its
// stream to the address the program gives it, and its picture moves in the
// tile, reaches the virtual camera at the canvas size and is recorded with
// its sound. The camera goes away: the tile says so and the program carries
// on. It comes back, is chosen again, and its picture returns.

#include "JourneyHarness.h"
#include "RecordedMedia.h"

#include "app/code/model/device/VideoDeviceManage.h"
#include "support/NetDeviceEmulator.h"
#include "support/RistSender.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace tavro::journey;
using tavro::test::NetDeviceEmulator;
using tavro::test::RistSender;

namespace {

constexpr std::uint16_t kWirelessCamera = 0x00DD;
const char kSerial[] = "WCAM0007";
const QString kName = QStringLiteral("TAVRO-W7");
// The same camera each time it joins the network.
const QString kDeviceId = QStringLiteral("emulated-w7");
// A camera whose link ends is shown as gone at once; a loaded machine gets
// a few seconds for the news to reach the tile.
constexpr int kGoneShownMs = 5000;

struct Camera
{
    std::unique_ptr<NetDeviceEmulator> device;
    // What the camera pushes once the program asked it to.
    std::unique_ptr<RistSender> sender;
    int pushesSeen = 0;
    // Where it is on the network; it comes back there.
    QHostAddress address;
};

Camera &camera()
{
    static Camera state;
    return state;
}

QString cameraKey()
{
    return VideoDeviceManage::generateDeviceKey(SimulatedUsb::kVendor, kWirelessCamera, QString::fromLatin1(kSerial),
                                                0);
}

// The camera joins the network: it synchronises its clock against the
// program's time server when asked, and accepts a push and its stop.
void cameraOn()
{
    Camera &state = camera();
    state.device = std::make_unique<NetDeviceEmulator>();
    state.pushesSeen = 0;
    NetDeviceEmulator::DiscoveryValues values = state.device->discoveryValues();
    values.deviceName = kName;
    values.deviceId = kDeviceId;
    state.device->setDiscoveryValues(values);
    state.device->setTimeServerQueried(true);
    state.device->script(6, 4, 4, {R"({"status_code":32,"rist_stream_id":7,"rist_url":""})"});
    state.device->script(6, 4, 5, {R"({"status_code":32})"});
    if (!state.device->start(discoveryPort(), state.address))
        ADD_FAILURE() << "the emulated camera did not start on " << state.address.toString().toStdString();
    state.address = QHostAddress(state.device->address());
}

// The camera leaves the network: its links end and its stream stops.
void cameraOff()
{
    camera().sender.reset();
    camera().device.reset();
}

// The camera's push requests so far.
QList<NetDeviceEmulator::Request> pushRequests()
{
    QList<NetDeviceEmulator::Request> pushes;
    if (camera().device) {
        for (const NetDeviceEmulator::Request &request : camera().device->requests()) {
            if (request.module == 6 && request.group == 4 && request.id == 4 && !request.isResponse)
                pushes.append(request);
        }
    }
    return pushes;
}

// Once the camera is asked to push, it sends a moving test pattern with a
// tone to the address in the request; a later request replaces the stream.
bool pushWhenAsked(Driver &d)
{
    const bool asked = d.waitUntil([] { return pushRequests().size() > camera().pushesSeen; });
    if (!asked)
        return false;
    const QList<NetDeviceEmulator::Request> pushes = pushRequests();
    camera().pushesSeen = int(pushes.size());
    const QJsonObject push = QJsonDocument::fromJson(pushes.back().json).object();
    const QUrl target(push.value(QLatin1String("rist_url")).toString());
    EXPECT_EQ(target.scheme(), QLatin1String("rist")) << pushes.back().json.toStdString();
    EXPECT_TRUE(QHostAddress(target.host()).isLoopback()) << pushes.back().json.toStdString();
    if (target.port() <= 0)
        return false;
    RistSender::Options options;
    options.width = push.value(QLatin1String("video_width")).toInt(640);
    options.height = push.value(QLatin1String("video_height")).toInt(360);
    options.fps = push.value(QLatin1String("video_fps")).toInt(30);
    options.audio = true;
    options.base = RistSender::wallClockBase(0);
    options.host = target.host().toStdString();
    camera().sender.reset();
    camera().sender = std::make_unique<RistSender>(target.port(), options);
    EXPECT_TRUE(camera().sender->running()) << camera().sender->log();
    return camera().sender->running();
}

bool goneShown(const Driver &d)
{
    QQuickItem *mask = d.find(QStringLiteral("comp_preview_no_signal_mask"));
    return mask && mask->isVisible();
}

} // namespace

TEST(Journeys, NetworkPicture)
{
    if (!inProgram()) {
        const ChildRun run = runProgramSide();
        expectPassed(run);
        expectQuitWithin(run, kQuitBoundMs);
        return;
    }
    rememberWirelessCamera(cameraKey(), kWirelessCamera, kName, QString::fromLatin1(kSerial));
    qAddPreRoutine(cameraOn);
    const int result = runProgram([](Driver &d) {
        ASSERT_TRUE(camera().device);
        // Listed from the start as remembered; chosen once it is online.
        QQuickItem *card = d.waitForItem(QStringLiteral("btngroup_camera_list_option_") + cameraKey());
        ASSERT_TRUE(card);
        d.click(card);
        EXPECT_TRUE(waitForControlledCamera(d, cameraKey())) << "not the controlled camera";
        ASSERT_TRUE(pushWhenAsked(d)) << "the camera was not asked to push";

        QQuickItem *tile = d.waitForPreview();
        ASSERT_TRUE(tile) << camera().sender->log();

        // The virtual camera carries the picture at the canvas size.
        turnVirtualCameraOn(d);
        expectVirtualCameraMovingAtCanvasSize(d);

        // Five seconds of recording with the camera's picture and sound.
        ASSERT_TRUE(startRecording(d)) << "not recording";
        ASSERT_TRUE(waitForRecordingClock(d, "00:00:05")) << recordingClock(d).toStdString();
        const RecordedMedia media = stopFiveSecondRecording(d);
        EXPECT_GT(media.audioRms, 0.01) << "silent recording";

        // The camera leaves the network: the tile says so, and the program
        // still answers.
        cameraOff();
        QElapsedTimer gone;
        gone.start();
        EXPECT_TRUE(d.waitUntil([&] { return goneShown(d); }, kGoneShownMs))
            << "no disconnected state after " << gone.elapsed() << " ms";
        std::printf("journey: the camera shown gone after %lld ms\n", static_cast<long long>(gone.elapsed()));
        QQuickItem *notice = d.find(QStringLiteral("text_preview_no_signal"));
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->property("text").toString(), QCoreApplication::translate("TAVROSTUDIO", "DeviceIsNotConnect"));
        // The window still answers the user meanwhile.
        d.click(d.waitForItem(QStringLiteral("tab_device_opt_main_item_status")));
        EXPECT_TRUE(d.waitForItem(QStringLiteral("card_wifi_info_connection")));
        EXPECT_TRUE(goneShown(d));

        // It comes back and the user chooses it again: it is asked to push
        // once more and the picture returns.
        cameraOn();
        ASSERT_TRUE(camera().device);
        card = d.waitForItem(QStringLiteral("btngroup_camera_list_option_") + cameraKey());
        ASSERT_TRUE(card);
        d.click(card);
        EXPECT_TRUE(waitForControlledCamera(d, cameraKey())) << "not the controlled camera";
        ASSERT_TRUE(pushWhenAsked(d)) << "the returning camera was not asked to push";
        EXPECT_TRUE(d.waitUntil([&] { return !goneShown(d); })) << "still disconnected";
        ASSERT_TRUE(d.waitForPreview()) << camera().sender->log();

        // Off before the window closes: its thread ends while the
        // application object still runs it.
        cameraOff();
    });
    EXPECT_EQ(result, 0);
}
