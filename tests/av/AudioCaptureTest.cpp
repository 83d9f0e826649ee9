/*
 * Tests AudioCaptureImpl by opening FFmpeg lavfi sources, named like devices, with a target of 48
 * kHz stereo. startCapture runs a capture thread that passes converted AVFrames to the frame
 * callback and text messages to the log callback; stop ends that thread. The fixture copies each
 * delivered frame into a record under a mutex and wakes waiters through a condition variable, so
 * the test thread can wait for a number of frames and then inspect them. The order of calls is
 * setLogCallback and setFrameCallback, then open, then startCapture, then stop. setAudioDelay only
 * succeeds between open and stop.
 */
#include "AudioCaptureImpl.h"
#include "AvTestSupport.h"
#include "VXFFmpegHelper.h"
#include "ffmpeg_compat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using tavro::test::av::LogCollector;

// Bounds every wait, so a capture that stalls fails the test instead of hanging it.
constexpr auto kWatchdog = 20s;

// A copy of a frame's fields and its peak, taken inside the callback, so that checks can run later
// on the test thread without touching the frame.
struct AudioRecord
{
    int sampleRate = 0;
    int format = -1;
    int channels = 0;
    int samples = 0;
    std::int64_t pts = 0;
    AVRational timeBase{0, 1};
    // The largest absolute sample, as a fraction of full scale.
    double peak = 0.0;
};

class AvAudioCapture : public ::testing::Test
{
protected:
    void SetUp() override { VXFFmpegHelper::initEnvironment(AV_LOG_ERROR); }

    std::function<void(AVFrame *)> collect()
    {
        // The lambda runs on the capture thread. It reads data[0] as interleaved int32 samples,
        // which fits the packed S32 format the test expects. Dividing by 2^31 maps a sample to the
        // range 0 to 1. For example, 268435456 gives 0.125.
        return [this](AVFrame *frame) {
            AudioRecord record;
            record.sampleRate = frame->sample_rate;
            record.format = frame->format;
            record.channels = frame->ch_layout.nb_channels;
            record.samples = frame->nb_samples;
            record.pts = frame->pts;
            record.timeBase = frame->time_base;
            const auto *samples = reinterpret_cast<const std::int32_t *>(frame->data[0]);
            for (int i = 0; i < frame->nb_samples * record.channels; ++i)
                record.peak = std::max(record.peak, std::abs(static_cast<double>(samples[i])) / 2147483648.0);
            // The peak is computed before the lock is taken, so the lock only guards the push and
            // the wake-up.
            std::lock_guard<std::mutex> lock(mutex_);
            frames_.push_back(record);
            changed_.notify_all();
        };
    }
    bool waitFrames(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Returns false if fewer than n frames have arrived when the watchdog runs out.
        return changed_.wait_for(lock, kWatchdog, [&] { return frames_.size() >= n; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<AudioRecord> frames_;
};

TEST_F(AvAudioCapture, DeliversFortyEightKilohertzStereoS32AfterTheStartupDrop)
{
    LogCollector log;
    AudioCaptureImpl capture(3);
    capture.setLogCallback(log.callback());
    capture.setFrameCallback(collect());
    // A 44.1 kHz mono sine, paced to real time like a microphone.
    ASSERT_TRUE(capture.open("lavfi:sine=frequency=440:sample_rate=44100,arealtime", 48000, 2, 0));
    EXPECT_EQ(log.count("Open Device Success:lavfi:sine=frequency=440:sample_rate=44100,arealtime"), 1);

    const CaptureMediaInfo info = *capture.mediaInfo();
    EXPECT_EQ(info.sampleRate, 48000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.channelMask, AV_CH_LAYOUT_STEREO);
    EXPECT_EQ(info.sampleFormat, AV_SAMPLE_FMT_S32);
    EXPECT_GT(info.audioTimeBase.den, 0);
    EXPECT_EQ(info.videoWidth, 0);

    const auto started = std::chrono::steady_clock::now();
    capture.startCapture();
    ASSERT_TRUE(waitFrames(10));
    capture.stop();
    EXPECT_TRUE(log.waitFor("[Thread] audioCapture stopped", kWatchdog));
    // The elapsed time is truncated to whole seconds. It is used only to bound the "[LAT-A0]"
    // count below.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);

    EXPECT_GT(log.count("drop Audio Manually pts: "), 0);
    // The first accepted frame writes one at once; then at most one a
    // second, however long a loaded machine took.
    EXPECT_GE(log.count("[LAT-A0] pts="), 1);
    // For example, a run of 3 whole seconds allows at most 5 such lines.
    EXPECT_LE(log.count("[LAT-A0] pts="), 2 + seconds.count()) << "at most one a second";
    std::lock_guard<std::mutex> lock(mutex_);
    std::int64_t previous = 0;
    double loudest = 0.0;
    for (const AudioRecord &frame : frames_) {
        EXPECT_EQ(frame.sampleRate, 48000);
        EXPECT_EQ(frame.format, AV_SAMPLE_FMT_S32);
        EXPECT_EQ(frame.channels, 2);
        EXPECT_GT(frame.samples, 0);
        EXPECT_EQ(frame.timeBase.den, 1000);
        // Timestamps must never decrease from one frame to the next, and their time base
        // denominator must be 1000.
        EXPECT_GE(frame.pts, previous);
        previous = frame.pts;
        loudest = std::max(loudest, frame.peak);
    }
    // sine's default amplitude is 1/8 of full scale, spread over two channels
    // at -3 dB each.
    EXPECT_NEAR(loudest, 0.125 / std::sqrt(2.0), 0.005);
}

TEST_F(AvAudioCapture, EndOfStreamEndsTheThread)
{
    LogCollector log;
    AudioCaptureImpl capture(4);
    capture.setLogCallback(log.callback());
    // A 0.2 s sine runs out on its own, and the thread must then stop without stop being called.
    ASSERT_TRUE(capture.open("lavfi:sine=duration=0.2", 48000, 2, 100));
    capture.startCapture();
    ASSERT_TRUE(log.waitFor("[Thread] audioCapture stopped", kWatchdog));
    // The end-of-file message must carry AVERROR_EOF as its code and must come before the thread's
    // stopped message.
    EXPECT_EQ(log.codeOf("End of file reached"), AVERROR_EOF);
    EXPECT_LT(log.indexOf("End of file reached"), log.indexOf("[Thread] audioCapture stopped"));
    // The thread has ended, but the queue is still there until stop is called.
    EXPECT_TRUE(capture.setAudioDelay(300));
    capture.stop();
    EXPECT_FALSE(capture.setAudioDelay(300)) << "the queue went with stop";
}

TEST_F(AvAudioCapture, RefusalsBeforeAnyDevice)
{
    LogCollector log;
    AudioCaptureImpl capture(5);
    capture.setLogCallback(log.callback());
    EXPECT_FALSE(capture.setAudioDelay(100)) << "no queue before open";
    // A null device and a negative fourth argument are both refused without writing any log entry.
    EXPECT_FALSE(capture.open(nullptr, 48000, 2, 0));
    EXPECT_FALSE(capture.open("lavfi:sine", 48000, 2, -1));
    EXPECT_TRUE(log.entries().empty());

    EXPECT_FALSE(capture.open("lavfi:nosuchsource", 48000, 2, 0));
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    // A source lavfi does not know gives exactly one entry. It starts with the FFmpegError header,
    // names avformat_open_input, and carries a negative code.
    EXPECT_EQ(entries[0].first.rfind("FFmpegError{\n\tfile:", 0), 0u);
    EXPECT_NE(entries[0].first.find("\terror_api:avformat_open_input;\n"), std::string::npos);
    EXPECT_LT(entries[0].second, 0);
    // After a failed open, startCapture starts no thread, and stop is still allowed.
    capture.startCapture();
    EXPECT_EQ(log.count("[Thread] audioCapture started"), 0);
    capture.stop();
}

TEST_F(AvAudioCapture, DelayQueueSettings)
{
    AudioCaptureImpl capture(6);
    ASSERT_TRUE(capture.open("lavfi:sine", 48000, 2, 0));
    EXPECT_TRUE(capture.setAudioDelay(250));
    // A negative delay is refused even while the queue exists.
    EXPECT_FALSE(capture.setAudioDelay(-5));
}

} // namespace
