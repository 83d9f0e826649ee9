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
#include <QTimer>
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
    // The push starts it was asked for, and how many of its requests it has
    // acted on.
    int pushes = 0;
    int handled = 0;
    std::unique_ptr<QTimer> follower;
    // Where it is on the network; it comes back there.
    QHostAddress address;
};

Camera &camera()
{
    static Camera state;
    return state;
}

// The camera sends a moving test pattern with a tone to the address a push
// start names, at the size and rate it asks for, and stops at a push stop.
void followRequest(const NetDeviceEmulator::Request &request)
{
    Camera &state = camera();
    if (request.isResponse || request.module != 6 || request.group != 4)
        return;
    if (request.id == 5) {
        state.sender.reset();
        return;
    }
    if (request.id != 4)
        return;
    ++state.pushes;
    state.sender.reset();
    const QJsonObject push = QJsonDocument::fromJson(request.json).object();
    const QUrl target(push.value(QLatin1String("rist_url")).toString());
    EXPECT_EQ(target.scheme(), QLatin1String("rist")) << request.json.toStdString();
    EXPECT_TRUE(QHostAddress(target.host()).isLoopback()) << request.json.toStdString();
    if (target.port() <= 0)
        return;
    RistSender::Options options;
    options.width = push.value(QLatin1String("video_width")).toInt();
    options.height = push.value(QLatin1String("video_height")).toInt();
    options.fps = push.value(QLatin1String("video_fps")).toInt();
    options.audio = true;
    options.base = RistSender::wallClockBase(0);
    options.host = target.host().toStdString();
    state.sender = std::make_unique<RistSender>(target.port(), options);
    EXPECT_TRUE(state.sender->running()) << state.sender->log();
}

QString cameraKey()
{
    return VideoDeviceManage::generateDeviceKey(SimulatedUsb::kVendor, kWirelessCamera, QString::fromLatin1(kSerial),
                                                0);
}

// The camera joins the network: it synchronises its clock against the
// program's time server when asked, offers one stream quality, and accepts a
// push and its stop.
void cameraOn()
{
    Camera &state = camera();
    state.device = std::make_unique<NetDeviceEmulator>();
    state.pushes = 0;
    state.handled = 0;
    NetDeviceEmulator::DiscoveryValues values = state.device->discoveryValues();
    values.deviceName = kName;
    values.deviceId = kDeviceId;
    state.device->setDiscoveryValues(values);
    state.device->setTimeServerQueried(true);
    // A small camera: it streams 640x360, which a loaded machine sends and
    // decodes in real time.
    state.device->script(6, 4, 16,
                         {R"({"video_param_count":1,"video_param_list":[{"width":640,"height":360,"fps":30,)"
                          R"("default_bitrate":1500,"max_bitrate":3000,"min_bitrate":500,"is_supported":1}]})"});
    state.device->script(6, 4, 4, {R"({"status_code":32,"rist_stream_id":7,"rist_url":""})"});
    state.device->script(6, 4, 5, {R"({"status_code":32})"});
    if (!state.device->start(discoveryPort(), state.address))
        ADD_FAILURE() << "the emulated camera did not start on " << state.address.toString().toStdString();
    state.address = QHostAddress(state.device->address());
    state.follower = std::make_unique<QTimer>();
    QObject::connect(state.follower.get(), &QTimer::timeout, [] {
        Camera &now = camera();
        const QList<NetDeviceEmulator::Request> requests = now.device->requests();
        for (; now.handled < requests.size(); ++now.handled)
            followRequest(requests.at(now.handled));
    });
    state.follower->start(50);
}

// The camera leaves the network: its links end and its stream stops.
void cameraOff()
{
    camera().follower.reset();
    camera().sender.reset();
    camera().device.reset();
}

// Whether the camera was asked to push and sends.
bool pushing()
{
    return camera().pushes > 0 && camera().sender && camera().sender->running();
}

std::string senderLog()
{
    return camera().sender ? camera().sender->log() : std::string("no stream sent");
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
        ASSERT_TRUE(d.waitUntil(pushing)) << "the camera was not asked to push";

        QQuickItem *tile = d.waitForPreview();
        ASSERT_TRUE(tile) << senderLog();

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
        ASSERT_TRUE(d.waitUntil(pushing)) << "the returning camera was not asked to push";
        EXPECT_TRUE(d.waitUntil([&] { return !goneShown(d); })) << "still disconnected";
        ASSERT_TRUE(d.waitForPreview()) << senderLog();

        // Off before the window closes: its thread ends while the
        // application object still runs it.
        cameraOff();
    });
    EXPECT_EQ(result, 0);
}
