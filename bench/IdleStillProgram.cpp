// The program for the idle benchmark's second state: started as its own main
// starts it, with one camera plugged in through the simulated devices whose
// capture sends its first pictures and then nothing for an hour, so that the
// device page shows the camera's preview with a still picture on it. Prints
// "still-ready" once the preview is on screen, then idles until ended.
//
// The capture's read then waits inside the generator, where the capturer's
// read deadline cannot end it: the program's recovery of a camera gone
// silent (a reopen after three seconds) is not part of this state.
#include "JourneyHarness.h"

#include "app/code/controller/media/VXMediaController.h"
#include "app/code/model/UIToAVConverter.h"

#include <QQuickItem>

#include <cstdio>

using namespace tavro::journey;

int main()
{
    return runProgram([](Driver &d) {
        VXMediaController::getInstance()->setCaptureDeviceLookup(
            [](uint index, VXMediaController::CaptureKind kind) {
                if (kind == VXMediaController::CaptureKind::Microphone)
                    return QStringLiteral("lavfi:anullsrc=sample_rate=48000,arealtime");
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
        const SimulatedUsb::Camera camera = SimulatedUsb::instance().plugCamera(kPtzCamera, "STILL0001");
        if (!waitForControlledCamera(d, camera.key)) {
            std::printf("still-failed: no controlled camera\n");
            std::fflush(stdout);
            return;
        }
        QQuickItem *preview = d.waitForItem(QStringLiteral("comp_video_preview_canvas"));
        const bool shown = preview && d.waitUntil([&] { return preview->isVisible(); });
        std::printf(shown ? "still-ready\n" : "still-failed: no preview\n");
        std::fflush(stdout);
        // Until the benchmark ends the process.
        d.run(3600 * 1000);
    });
}
