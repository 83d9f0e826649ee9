// The program for the idle benchmark's still-picture states, started as its
// own main starts it on the simulated devices of the journeys, with its
// device page and canvas preview on screen:
//
//   camera  one USB camera without a microphone whose capture sends its
//           first pictures and then nothing for an hour: the camera's
//           still picture in the preview;
//   image   one remembered network camera that is not on the network and
//           the picture TAVRO_TEST_PATTERN names on the canvas (an image
//           source): a canvas with no camera source on it.
//
// Prints "still-ready" once the preview is on screen, then idles in a
// blocking event loop, as the program's own loop does, until ended.
//
// The camera's capture read then waits inside the generator, where the
// capturer's read deadline cannot end it: the program's recovery of a camera
// gone silent (a reopen after three seconds) is not part of this state.
#include "JourneyHarness.h"

#include "app/code/controller/media/VXMediaController.h"
#include "app/code/model/UIToAVConverter.h"
#include "app/code/model/device/VideoDeviceManage.h"

#include <QEventLoop>
#include <QQuickItem>

#include <cstdio>
#include <cstring>

using namespace tavro::journey;

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The device page with the camera's preview on screen; false after saying
// why not.
bool previewShown(Driver &d, const QString &key)
{
    if (!waitForControlledCamera(d, key)) {
        say("still-failed: no controlled camera");
        return false;
    }
    QQuickItem *preview = d.waitForItem(QStringLiteral("comp_video_preview_canvas"));
    if (!preview || !d.waitUntil([&] { return preview->isVisible(); })) {
        say("still-failed: no preview");
        return false;
    }
    return true;
}

void idle()
{
    say("still-ready");
    // Until the benchmark ends the process.
    QEventLoop loop;
    loop.exec();
}

int stillCamera()
{
    return runProgram([](Driver &d) {
        VXMediaController::getInstance()->setCaptureDeviceLookup(
            [](uint index, VXMediaController::CaptureKind kind) {
                if (kind != VXMediaController::CaptureKind::Camera)
                    return QString();
                const auto [width, height] = UIToAVConverter::getInstance()->getInputResolution(index);
                // Three pictures, then the next one time-stamped an hour on,
                // which the pacing filter waits for: the opening probes take
                // the first ones, the preview shows the last. (A source rate
                // of one an hour would not do: the filter treats a wait
                // longer than its limit as a jump and sends at once.)
                return QStringLiteral("lavfi:testsrc2=size=%1x%2:rate=30,setpts='if(lt(N,3),N/30/TB,3600/TB)',"
                                      "realtime=limit=7200")
                    .arg(width)
                    .arg(height);
            });
        // No microphone: the bare engine it is measured against captures
        // no sound either.
        const SimulatedUsb::Camera camera = SimulatedUsb::instance().plugCamera(kPtzCamera, "STILL0001", false);
        if (previewShown(d, camera.key))
            idle();
    });
}

int stillImage()
{
    constexpr std::uint16_t kWirelessCamera = 0x00DD;
    const QString serial = QStringLiteral("STILLW001");
    const QString key = VideoDeviceManage::generateDeviceKey(SimulatedUsb::kVendor, kWirelessCamera, serial, 0);
    rememberWirelessCamera(key, kWirelessCamera, QStringLiteral("TAVRO-W"), serial);
    return runProgram([key](Driver &d) {
        if (previewShown(d, key))
            idle();
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "image") == 0)
        return stillImage();
    return stillCamera();
}
