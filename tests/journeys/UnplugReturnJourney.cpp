// Unplug and return: a camera pulled out while it previews and records
// shows as disconnected at once, the recording ends as a file that plays,
// and plugged in again it previews as the user had set it.

#include "JourneyHarness.h"
#include "RecordedMedia.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace tavro::journey;

namespace {

constexpr int kDisconnectedBoundMs = 2000;

// The colour bars of the generated picture run from red on the left to
// cyan on the right: which of the two the left edge of the tile shows.
enum class LeftEdge { Red, Cyan, Other };

LeftEdge leftEdge(const QImage &tile)
{
    int red = 0;
    int cyan = 0;
    const int x = tile.width() / 40;
    for (int i = 1; i < 10; ++i) {
        const QColor colour = tile.pixelColor(x, tile.height() * i / 20);
        if (colour.red() > 160 && colour.green() < 80 && colour.blue() < 80)
            ++red;
        else if (colour.red() < 80 && colour.green() > 160 && colour.blue() > 160)
            ++cyan;
    }
    return red >= 6 ? LeftEdge::Red : cyan >= 6 ? LeftEdge::Cyan : LeftEdge::Other;
}

} // namespace

TEST(Journeys, UnplugAndReturn)
{
    if (!inProgram()) {
        const ChildRun run = runProgramSide();
        expectPassed(run);
        expectQuitWithin(run, kQuitBoundMs);
        return;
    }
    const int result = runProgram([](Driver &d) {
        generatedCaptures();
        SimulatedUsb &usb = SimulatedUsb::instance();
        SimulatedUsb::Camera camera = usb.plugCamera(kPtzCamera, "PTZ0004");
        QQuickItem *tile = d.waitForPreview();
        ASSERT_TRUE(tile);
        EXPECT_EQ(leftEdge(d.grab(tile)), LeftEdge::Red);

        // The user mirrors the picture.
        d.click(d.waitForItem(QStringLiteral("btn_preview_hflip")));
        EXPECT_TRUE(d.waitUntil([&] { return leftEdge(d.grab(tile)) == LeftEdge::Cyan; })) << "not mirrored";

        ASSERT_TRUE(startRecording(d)) << "not recording";
        ASSERT_TRUE(waitForRecordingClock(d, "00:00:02"))
            << "the recording clock shows " << recordingClock(d).toStdString();
        // The clock counts encoded pictures. On a loaded machine a backlog of
        // them runs it ahead of the sound, which only starts with the first
        // picture sent; a while more lets the microphone fill what is checked.
        d.run(1500);

        // Pulled out.
        usb.unplug(camera);
        QElapsedTimer unplugged;
        unplugged.start();
        const auto disconnectedShown = [&] {
            QQuickItem *mask = d.find(QStringLiteral("comp_preview_no_signal_mask"));
            return mask && mask->isVisible();
        };
        EXPECT_TRUE(d.waitUntil(disconnectedShown, kDisconnectedBoundMs))
            << "no disconnected state after " << unplugged.elapsed() << " ms";
        QQuickItem *notice = d.find(QStringLiteral("text_preview_no_signal"));
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->property("text").toString(), QCoreApplication::translate("TAVROSTUDIO", "DeviceIsNotConnect"));
        d.run(1000);

        // The recording ends as a file that plays: the user stops it, unless
        // the program already has.
        ASSERT_TRUE(d.find(QStringLiteral("shape_video_output_record_centre")));
        if (recordingShown(d))
            d.click(d.find(QStringLiteral("btn_video_output_record")));
        const RecordedMedia media = readSavedRecording(d);
        EXPECT_TRUE(media.error.isEmpty()) << media.path.toStdString() << ": " << media.error.toStdString();
        EXPECT_TRUE(media.hasVideo && media.hasAudio);
        // At least what was recorded before the camera went.
        EXPECT_GE(media.videoSeconds, 2.0);
        EXPECT_GE(media.audioSeconds, 1.0);

        // Plugged in again: the picture comes back, still mirrored.
        usb.replug(camera);
        EXPECT_TRUE(d.waitUntil([&] { return !disconnectedShown(); })) << "still disconnected";
        tile = d.waitForPreview();
        ASSERT_TRUE(tile);
        EXPECT_TRUE(d.waitUntil([&] { return leftEdge(d.grab(tile)) == LeftEdge::Cyan; }))
            << "the mirroring was lost";
        QQuickItem *mirror = d.waitForItem(QStringLiteral("btn_preview_hflip"));
        ASSERT_TRUE(mirror);
        EXPECT_TRUE(mirror->property("checked").toBool());
    });
    EXPECT_EQ(result, 0);
}
