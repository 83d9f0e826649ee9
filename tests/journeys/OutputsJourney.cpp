// Outputs: what the program makes of a camera reaches where the user sends
// it: the virtual camera shows the canvas moving, the virtual microphone
// carries the camera microphone's tone at the level the user set for it, and
// a recording of five seconds is a file with both streams for that long and
// audible sound.

#include "JourneyHarness.h"
#include "RecordedMedia.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "vmic/SimulatedVirtualMicDriver.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>

#include <gtest/gtest.h>


#include <cmath>

using namespace tavro::journey;

namespace {

// Half a second of the virtual microphone's stereo frames.
constexpr std::size_t kHalfSecond = 24000;

// The level the program stored for the camera's microphone; -1 for none.
int storedInputLevel(const QString &deviceKey)
{
    QFile stored(FileStoreManager::getConfigPath() + QStringLiteral("/Audio.json"));
    if (!stored.open(QIODevice::ReadOnly))
        return -1;
    const QJsonArray inputs = QJsonDocument::fromJson(stored.readAll()).object().value("inputArray").toArray();
    for (const QJsonValue &input : inputs) {
        if (input.toObject().value("deviceKey").toString() == deviceKey)
            return input.toObject().value("value").toInt(-1);
    }
    return -1;
}

} // namespace

TEST(Journeys, Outputs)
{
    if (!inProgram()) {
        expectPassed(runProgramSide());
        return;
    }
    vmic::SimulatedVirtualMicDriver &mic = simulatedVirtualMic();
    const int result = runProgram([&](Driver &d) {
        generatedCaptures();
        SimulatedUsb &usb = SimulatedUsb::instance();
        const SimulatedUsb::Camera camera = usb.plugCamera(kPtzCamera, "PTZ0003");
        ASSERT_TRUE(d.waitForPreview());

        // The virtual camera, and with it the virtual microphone.
        turnVirtualCameraOn(d);
        expectVirtualCameraMovingAtCanvasSize(d);

        // The camera's microphone feeds a tone with peaks at an eighth of
        // full scale; a mono microphone enters the stereo mix 3 dB down on
        // each side. At its full level that is what the loopback carries.
        constexpr double kFullPeak = 0.125 * M_SQRT1_2;
        ASSERT_TRUE(d.waitUntil([&] { return mic.blocksWritten() * vmic::kBlockBytes >= 2 * kHalfSecond * 8; }))
            << "virtual microphone silent, blocks: " << mic.blocksWritten();
        d.run(300);
        const Loudness full = loudnessOfS32(mic.received(), kHalfSecond);
        EXPECT_NEAR(full.peak, kFullPeak, kFullPeak * 0.1);
        EXPECT_NEAR(full.rms, kFullPeak * M_SQRT1_2, kFullPeak * 0.1);
        EXPECT_NEAR(full.frequency, 1000.0, 20.0);

        // The user turns the camera's microphone down on the Audio tab: the
        // level is stored and the tone follows it.
        d.click(d.waitForItem(QStringLiteral("tab_video_output_item_audio")));
        d.click(d.waitForItem(QStringLiteral("btngroup_audio_input_output_mode_1")));
        QQuickItem *volume = d.waitForItem(QStringLiteral("slider_audio_volume_slider"));
        ASSERT_TRUE(volume);
        d.drag(volume, QPointF(volume->width() - 2, volume->height() / 2),
               QPointF(volume->width() * 0.4, volume->height() / 2));
        const int level = qRound(d.propertyOf(QStringLiteral("slider_audio_volume_slider"), "value").toDouble());
        ASSERT_TRUE(level > 20 && level < 60) << level;
        EXPECT_TRUE(d.waitUntil([&] { return storedInputLevel(camera.key) == level; }))
            << "stored " << storedInputLevel(camera.key) << ", slider " << level;
        d.run(1000);
        const Loudness lowered = loudnessOfS32(mic.received(), kHalfSecond);
        EXPECT_NEAR(lowered.peak, kFullPeak * level / 100, kFullPeak * 0.05) << "at level " << level;
        EXPECT_NEAR(lowered.frequency, 1000.0, 20.0);
        EXPECT_TRUE(mic.violations().empty()) << mic.violations().front();

        // Five seconds of recording, by the recording's clock (the first
        // second of pictures after the start warms the encoder up and is
        // not kept).
        ASSERT_TRUE(startRecording(d)) << "not recording";
        ASSERT_TRUE(waitForRecordingClock(d, "00:00:02")) << recordingClock(d).toStdString();
        d.saveShots(QStringLiteral("journey-outputs"));
        ASSERT_TRUE(waitForRecordingClock(d, "00:00:05")) << recordingClock(d).toStdString();
        const RecordedMedia media = stopFiveSecondRecording(d);
        // Mono or stereo, the tone at the level it was recorded at.
        EXPECT_GT(media.audioRms, kFullPeak * M_SQRT1_2 * level / 100 / 2) << "silent recording";
    });
    EXPECT_EQ(result, 0);
}
