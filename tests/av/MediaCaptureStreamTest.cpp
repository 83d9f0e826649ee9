// Whole network stream captures of a real RIST sender (a child ffmpeg) on a
// loopback port.

#include "AvTestSupport.h"
#include "FramePoolManager.h"
#include "FrameUtils.h"
#include "MediaCaptureImpl.h"
#include "RistSender.h"
#include "VXFFmpegHelper.h"
#include "ffmpeg_compat.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <cstdlib>
#include <ctime>

namespace {

using namespace std::chrono_literals;
using tavro::test::RistSender;
using tavro::test::TempDir;
using tavro::test::av::FrameCollector;
using tavro::test::av::FrameRecord;
using tavro::test::av::LogCollector;

// Upper bound for every wait on the live stream; each wait returns as soon as its condition holds,
// so this only limits how long a failing test takes.
constexpr auto kWatchdog = 45s;
constexpr std::uint32_t kDevice = 11;
// Scales zone offsets in the time-zone table, so 8 * kHourMs is 28,800,000 ms.
constexpr std::int64_t kHourMs = 3600 * 1000;

// Wall-clock milliseconds since the Unix epoch, the axis the capture's delivered pts are checked
// against.
std::int64_t epochNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Sets TZ and calls tzset so the process's local-time conversions use the zone from now on; the
// zone is never restored.
void setTimeZone(const char *zone)
{
    ::setenv("TZ", zone, 1);
    ::tzset();
}

// What a test keeps of a lent audio frame.
struct AudioRecord
{
    int format = -1;
    int sampleRate = 0;
    int channels = 0;
    int samples = 0;
    std::int64_t pts = 0;
    AVRational timeBase{0, 1};
    // Wall time when the callback ran; it bounds the frame's pts from above.
    std::int64_t receivedMs = 0;
};

class AudioCollector
{
public:
    // The lambda captures this, so the collector must outlive every call the capture makes through
    // it.
    std::function<void(AVFrame *)> callback()
    {
        return [this](AVFrame *frame) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Only values are copied out of the frame; no pointer into it is kept past the call.
            frames_.push_back({frame->format, frame->sample_rate, frame->ch_layout.nb_channels, frame->nb_samples,
                               frame->pts, frame->time_base, epochNowMs()});
            changed_.notify_all();
        };
    }
    std::vector<AudioRecord> frames() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_.size();
    }
    // The predicate form returns at once if the count is already reached and ignores spurious
    // wake-ups; false means the timeout passed first.
    bool waitForCount(std::size_t count, std::chrono::milliseconds timeout) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<AudioRecord> frames_;
};

// A capture listening on a free port, with a sender pushing to it.
class Session
{
public:
    // Members are built in declaration order, so log exists before capture takes its callback, and
    // capture is destroyed first, while log, the collectors and the sender are still alive for its
    // final stop.
    explicit Session(const RistSender::Options &options, std::uint32_t device = kDevice)
        : port_(RistSender::freeUdpPort())
        , frames(device)
        , capture(device, "", log.callback())
    {
        // A 200 ms buffer in place of the 500 ms the capture reports when none is set.
        capture.setRistBufferMs("200");
        capture.setVideoFrameCallback(frames.callback());
        capture.setAudioFrameCallback(audio.callback());
        // The sender is created only after the capture's callbacks are set.
        sender_ = std::make_unique<RistSender>(port_, options);
        // The capture listens on the port and the sender pushes to it; width, height and fps
        // requested from the capture match what the sender produces.
        params.url = RistSender::listenUrl(port_);
        params.width = options.width;
        params.height = options.height;
        params.fps = options.fps;
    }

    // On failure, adds the sender's own log to the test output but does not end the test; callers
    // wrap it in ASSERT_TRUE.
    bool open()
    {
        const bool ok = capture.open(params);
        if (!ok)
            ADD_FAILURE() << "sender: " << sender_->log();
        return ok;
    }

    RistSender &sender() { return *sender_; }

private:
    int port_;
    std::unique_ptr<RistSender> sender_;

public:
    StreamOpenParams params;
    LogCollector log;
    FrameCollector frames;
    AudioCollector audio;
    MediaCaptureImpl capture;
};

class AvMediaStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
        // Resets process-wide capture state before each test, so state such as what makes only the
        // first capture of a process skip sound packets starts anew regardless of test order.
        MediaCaptureImpl::resetProcessStateForTests();
    }
};

// ---------------------------------------------------------------- opening

TEST_F(AvMediaStream, ASilentPortTimesOut)
{
    // Nothing sends to this port, so only the open timeout can end the open.
    LogCollector log;
    MediaCaptureImpl capture(kDevice, "", log.callback());
    // A 0.5 s open timeout; the 5 s bound below leaves room for start-up.
    capture.setOpenTimeoutUs(500'000);
    StreamOpenParams params;
    params.url = RistSender::listenUrl(RistSender::freeUdpPort());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(capture.open(params));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // indexOf gives a negative value when the line is missing; the assertion guards the cast
    // below.
    const int failed = log.indexOf("avformat_open_input failed: " + ffmpegErrorString(AVERROR_EXIT));
    ASSERT_GE(failed, 0);
    EXPECT_EQ(log.entries()[static_cast<std::size_t>(failed)].second, AVERROR_EXIT);
    // The timeout line must follow the failure line directly.
    EXPECT_EQ(log.indexOf("avformat_open_input timeout!"), failed + 1);
    // No buffer was set, so the reported default of 500 ms appears.
    EXPECT_EQ(log.count("[RIST-FIRST] start | bufferMs=500 | url=" + params.url), 1);
}

TEST_F(AvMediaStream, AStreamOfAnotherSizeIsRefused)
{
    RistSender::Options options;
    options.width = 1280;
    options.height = 720;
    Session session(options);
    // The sender sends 1280x720 but 1920x1080 is requested, and the open must fail even though the
    // warning speaks of scaling.
    session.params.width = 1920;
    session.params.height = 1080;
    EXPECT_FALSE(session.capture.open(session.params)) << session.sender().log();
    EXPECT_EQ(session.log.count("[RIST-RESOLUTION] Requested: 1920x1080 | Actual: 1280x720"), 1);
    EXPECT_EQ(session.log.count("[RIST-RESOLUTION] WARNING: resolution mismatch! Requested 1920x1080 but stream is "
                                "1280x720, sws_scale will stretch/crop the output"),
              1);
}

TEST_F(AvMediaStream, VideoOnlyInAnotherPixelFormat)
{
    RistSender::Options options;
    options.pixelFormat = "yuv422p";
    Session session(options);
    ASSERT_TRUE(session.open());
    // A yuv422p source needs a converter, and exactly one line says so.
    EXPECT_EQ(session.log.count("pix_fmt is not YUV420P, need sws convert: yuv422p (4)"), 1);
    // The sender sends no audio here, so there is no audio stream and an audio delay is refused.
    EXPECT_EQ(session.capture.audioStreamIndex(), -1);
    EXPECT_FALSE(session.capture.setAudioDelayMs(100));
    const CaptureMediaInfo info = *session.capture.mediaInfo();
    EXPECT_EQ(info.videoWidth, 320);
    EXPECT_EQ(info.videoHeight, 240);
    // With no audio stream the rate and channel count still read 48000 Hz stereo, while the mask,
    // time base and sample format keep their empty values.
    EXPECT_EQ(info.sampleRate, 48000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.channelMask, 0u);
    EXPECT_EQ(info.audioTimeBase.num, 0);
    EXPECT_EQ(info.audioTimeBase.den, 1);
    EXPECT_EQ(info.sampleFormat, -1);

    session.capture.startCapture();
    ASSERT_TRUE(session.frames.waitForCount(10, kWatchdog));
    session.capture.stop();
    for (const FrameRecord &frame : session.frames.frames()) {
        // Every delivered picture has been converted to YUV420P at the stream's size and comes
        // from the frame pool.
        EXPECT_EQ(frame.format, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(frame.width, 320);
        EXPECT_EQ(frame.height, 240);
        EXPECT_TRUE(frame.pooled);
        // A mean luma above the limited-range black level of 16 shows that real pictures came
        // through.
        EXPECT_GT(frame.lumaMean, 16.0);
    }
    EXPECT_EQ(session.audio.size(), 0u);
}

// ---------------------------------------------------------------- delivery

TEST_F(AvMediaStream, DeliversPicturesAndSoundOnTheWallClock)
{
    // UTC, so device local time and the delivered UTC times coincide.
    setTimeZone("UTC0");
    RistSender::Options options;
    options.audio = true;
    options.audioRate = 44100;
    // The sender's timestamps start at the wall clock with no zone offset.
    options.base = RistSender::wallClockBase(0);
    Session session(options);
    ASSERT_TRUE(session.open());
    EXPECT_EQ(session.log.count("pix_fmt is not YUV420P"), 0) << "a YUV420P stream needs no converter";
    // The source is 44100 Hz mono, while the media info and delivered frames report S32 stereo at
    // 48000 Hz.
    EXPECT_EQ(session.log.count("Audio decoder initialized: 44100Hz, 1 channels"), 1);
    EXPECT_GE(session.capture.audioStreamIndex(), 0);
    const CaptureMediaInfo info = *session.capture.mediaInfo();
    EXPECT_EQ(info.sampleFormat, AV_SAMPLE_FMT_S32);
    EXPECT_EQ(info.channelMask, static_cast<std::uint64_t>(AV_CH_LAYOUT_STEREO));
    EXPECT_EQ(info.audioTimeBase.num, 1);
    EXPECT_EQ(info.audioTimeBase.den, 90000);
    // A negative delay is refused and zero is accepted.
    EXPECT_FALSE(session.capture.setAudioDelayMs(-1));
    EXPECT_TRUE(session.capture.setAudioDelayMs(0));

    session.capture.startCapture();
    // The second call must be ignored and logged once.
    session.capture.startCapture();
    EXPECT_EQ(session.log.count("Capture already started, ignoring startCapture"), 1);
    ASSERT_TRUE(session.frames.waitForCount(30, kWatchdog));
    ASSERT_TRUE(session.audio.waitForCount(40, kWatchdog));
    session.capture.stop();
    const std::int64_t stoppedAt = epochNowMs();

    // Exactly one line per session reports the inverse pts mode.
    EXPECT_EQ(session.log.count("[PTS-INVERSE] session mode=inverse"), 1);
    std::int64_t previous = 0;
    for (const FrameRecord &frame : session.frames.frames()) {
        EXPECT_EQ(frame.width, 320);
        EXPECT_EQ(frame.height, 240);
        EXPECT_EQ(frame.format, AV_PIX_FMT_YUV420P);
        EXPECT_TRUE(frame.pooled);
        EXPECT_EQ(frame.timeBase.num, 1);
        EXPECT_EQ(frame.timeBase.den, 1000);
        EXPECT_EQ(frame.colorRange, AVCOL_RANGE_MPEG);
        EXPECT_EQ(frame.colorspace, AVCOL_SPC_BT709);
        // Video pts are in milliseconds on the wall clock: strictly increasing, never later than
        // the stop, and within 20 s before it.
        EXPECT_GT(frame.pts, previous);
        EXPECT_LE(frame.pts, stoppedAt);
        EXPECT_GT(frame.pts, stoppedAt - 20000);
        previous = frame.pts;
    }

    const auto sound = session.audio.frames();
    std::int64_t samples = 0;
    for (std::size_t i = 0; i < sound.size(); ++i) {
        const AudioRecord &frame = sound[i];
        EXPECT_EQ(frame.format, AV_SAMPLE_FMT_S32);
        EXPECT_EQ(frame.sampleRate, 48000);
        EXPECT_EQ(frame.channels, 2);
        EXPECT_EQ(frame.timeBase.num, 1);
        EXPECT_EQ(frame.timeBase.den, 1000);
        // Each sound frame's pts lies within the 10 s before it was delivered.
        EXPECT_LE(frame.pts, frame.receivedMs);
        EXPECT_GT(frame.pts, frame.receivedMs - 10000);
        // The first sound frame is left out of the size checks and the mean.
        if (i > 0) {
            // What the converter wrote for 1024 samples at 44100 Hz: 1114 or
            // 1115 at 48000 Hz, not the room it was given.
            EXPECT_GE(frame.samples, 1110) << i;
            EXPECT_LE(frame.samples, 1116) << i;
            samples += frame.samples;
        }
    }
    // `samples` sums frames 1 to n-1, hence the divisor n-1; 1024 * 48000 / 44100 is about
    // 1114.56, so the mean must fall within one sample of it.
    ASSERT_GT(sound.size(), 10u);
    EXPECT_NEAR(static_cast<double>(samples) / static_cast<double>(sound.size() - 1), 1024.0 * 48000 / 44100, 1.0);

    session.capture.printFrameCounters();
    // Printing twice gives equal lines, so printing does not reset the counters.
    session.capture.printFrameCounters();
    const auto counters = session.log.matching("Video frames: ");
    ASSERT_EQ(counters.size(), 2u);
    EXPECT_EQ(counters[0], counters[1]);
    EXPECT_EQ(counters[0], "Video frames: " + std::to_string(session.frames.frames().size()) +
                               ", Audio frames: " + std::to_string(sound.size()) + ", Corrupt video frames: 0");
    // The counter matches what the callback received.
    EXPECT_EQ(session.capture.videoFrameCount(), session.frames.frames().size());
    session.capture.resetFrameCounters();
    // After a reset all three counters read zero.
    session.capture.printFrameCounters();
    EXPECT_EQ(session.log.matching("Video frames: ").back(),
              "Video frames: 0, Audio frames: 0, Corrupt video frames: 0");
}

TEST_F(AvMediaStream, TheWallClockAxisInEveryZone)
{
    // The device clock runs on local time; the delivered times are UTC.
    const struct
    {
        const char *zone;
        std::int64_t offsetMs;
    } rows[] = {{"UTC0", 0}, {"<+08>-8", 8 * kHourMs}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.zone);
        setTimeZone(row.zone);
        RistSender::Options options;
        options.base = RistSender::wallClockBase(row.offsetMs);
        Session session(options);
        ASSERT_TRUE(session.open());
        session.capture.startCapture();
        ASSERT_TRUE(session.frames.waitForCount(5, kWatchdog));
        // Taken before the stop, so the last picture must not be later than this instant.
        const std::int64_t now = epochNowMs();
        session.capture.stop();
        EXPECT_EQ(session.log.count("[PTS-INVERSE] session mode=inverse"), 1);
        const FrameRecord last = session.frames.frames().back();
        // Within the sender's start-up and the pipeline delay.
        EXPECT_LE(last.pts, now);
        EXPECT_GT(last.pts, now - 8000);
    }
}

TEST_F(AvMediaStream, MutedSoundIsCountedButNotDecoded)
{
    RistSender::Options options;
    options.audio = true;
    Session session(options);
    ASSERT_TRUE(session.open());
    session.capture.startCapture();
    ASSERT_TRUE(session.audio.waitForCount(5, kWatchdog));
    // Muting happens only after sound has been delivered.
    session.capture.setAudioMuted(true);
    // Each "[LEDGER_PKT][A] cnt=" line is one audio packet summary.
    const auto summaries = [&] { return session.log.count("[LEDGER_PKT][A] cnt="); };
    // The summaries come every 2 s; after the next one no audio packet is
    // decoded any more.
    const int before = summaries();
    const auto waitSummaries = [&](int count) {
        const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
        while (summaries() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return summaries() >= count;
    };
    ASSERT_TRUE(waitSummaries(before + 1));
    // From the summary after `before` on, the delivered count must stay fixed.
    const std::size_t delivered = session.audio.size();
    ASSERT_TRUE(waitSummaries(before + 2));
    session.capture.stop();
    EXPECT_EQ(session.audio.size(), delivered);
    const auto lines = session.log.matching("[LEDGER_PKT][A] cnt=");
    // stoi reads the digits after "cnt=" and stops at the first non-digit.
    const auto count = [](const std::string &line) { return std::stoi(line.substr(line.find("cnt=") + 4)); };
    // Two summaries past `before` guarantee at least two lines; the last count must exceed the one
    // before it although nothing was delivered.
    EXPECT_GT(count(lines.back()), count(lines[lines.size() - 2])) << "packets go on being counted";
    session.capture.printFrameCounters();
    // The audio counter stops at what was delivered, so muted packets are not counted as audio
    // frames.
    EXPECT_NE(session.log.matching("Video frames: ").back().find(", Audio frames: " + std::to_string(delivered) + ","),
              std::string::npos);
}

TEST_F(AvMediaStream, TheFirstFiftySoundPacketsOfTheProcessAreSkipped)
{
    // Audio packets read against sound frames delivered, at the packet
    // summaries (every 2 s). The first capture runs past 60 packets; the
    // second, in the same process, skips none.
    std::vector<int> shortfalls;
    // The first pass waits for a summary of at least 60 packets, past the skipped ones; the second
    // takes the first summary with 2 or more.
    for (const int packetsWanted : {60, 2}) {
        SCOPED_TRACE(packetsWanted);
        // Before the session: its stop still logs.
        std::mutex mutex;
        std::condition_variable summarised;
        int shortfall = -1;
        RistSender::Options options;
        options.audio = true;
        Session session(options);
        // Replaces the session's log callback; sink forwards every message to the session's
        // collector so later checks still see it.
        session.capture.setLogCallback([&, sink = session.log.callback()](const std::string &message, int code) {
            // rfind at position 0 is a starts-with test, and 20 is the length of the prefix, so
            // stoi reads the packet count.
            if (message.rfind("[LEDGER_PKT][A] cnt=", 0) == 0) {
                const int packets = std::stoi(message.substr(20));
                std::lock_guard<std::mutex> lock(mutex);
                // This summary's packet is not decoded yet.
                if (shortfall < 0 && packets >= packetsWanted)
                    shortfall = packets - 1 - static_cast<int>(session.audio.size());
                summarised.notify_all();
            }
            sink(message, code);
        });
        ASSERT_TRUE(session.open());
        session.capture.startCapture();
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The wait's result is ignored; the assertion after the stop catches a timeout.
            summarised.wait_for(lock, kWatchdog, [&] { return shortfall >= 0; });
        }
        session.capture.stop();
        ASSERT_GE(shortfall, 0);
        shortfalls.push_back(shortfall);
    }
    // The first capture of the process falls about 50 sound frames short of its packets, the
    // second about none, within ±2.
    EXPECT_NEAR(shortfalls[0], 50, 2);
    EXPECT_NEAR(shortfalls[1], 0, 2) << "the second capture decodes from its first sound packet";
}

// ---------------------------------------------------------------- read time-outs

TEST_F(AvMediaStream, WatchdogOfASilentStream)
{
    Session session(RistSender::Options{});
    // Reads time out after 2 s of silence.
    session.capture.setReadTimeoutUs(2'000'000);
    // No pause after a time-out, so that the stop below finds the loop in a
    // read rather than asleep.
    session.capture.setTimeoutRetryPause(0ms);
    std::atomic<int> restarts{0};
    // Counts watchdog restarts; the callback is called on each one.
    session.capture.setRistTimeoutCallback([&] { ++restarts; });
    ASSERT_TRUE(session.open());
    session.capture.startCapture();
    ASSERT_TRUE(session.frames.waitForCount(5, kWatchdog));
    // The first time-out logs this line and the second in a row logs the watchdog line instead of
    // a "(2/2)" line.
    const std::string first = "av_read_frame timeout, retrying... (1/2)";
    const std::string watchdog = "[RIST-WATCHDOG] 2 consecutive timeouts, triggering restart";

    // One time-out, then packets again: the count starts afresh.
    session.sender().pause();
    ASSERT_TRUE(session.log.waitFor(first, kWatchdog));
    session.sender().resume();
    const std::size_t seen = session.frames.frames().size();
    ASSERT_TRUE(session.frames.waitForCount(seen + 5, kWatchdog));
    // From this pause on, nothing resumes the sender.
    session.sender().pause();

    // Four time-outs in a row: two restarts.
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    // Waits until the second restart or the watchdog bound.
    while (restarts.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(restarts.load(), 2);
    std::vector<std::string> timeouts;
    for (const auto &[message, code] : session.log.entries()) {
        if (message == first || message == watchdog) {
            timeouts.push_back(message);
            EXPECT_EQ(code, AVERROR_EXIT);
        }
    }
    // In order: the lone time-out, then two rounds of one retry and a watchdog; each line carries
    // AVERROR_EXIT.
    EXPECT_EQ(timeouts, (std::vector<std::string>{first, first, watchdog, first, watchdog}));

    // A stop during the silence cuts the read in progress short.
    const auto stopStart = std::chrono::steady_clock::now();
    session.capture.stop();
    // The stop aborts the read in progress instead of waiting for its 2 s deadline, logs the abort
    // with AVERROR_EXIT, and ends the loop exactly once.
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, 5s);
    EXPECT_EQ(session.log.codeOf("AVERROR_EXIT, blocking function aborted"), AVERROR_EXIT);
    EXPECT_EQ(session.log.count("[Thread] MediaCaptureImpl captureLoop stopped"), 1);
}

TEST_F(AvMediaStream, AStopDuringSilenceDoesNotWaitForTheReadDeadline)
{
    // The device stops sending: its close, and a new capture of the device
    // behind it, must not wait for the read deadline.
    Session session(RistSender::Options{});
    // A 30 s read deadline, so a stop that waited for it would fail the 3 s bound below.
    session.capture.setReadTimeoutUs(30'000'000);
    ASSERT_TRUE(session.open());
    session.capture.startCapture();
    ASSERT_TRUE(session.frames.waitForCount(5, kWatchdog));
    session.sender().pause();
    // What was under way has arrived: the loop waits in a read.
    std::size_t seen = session.frames.frames().size();
    auto quietSince = std::chrono::steady_clock::now();
    const auto quietBy = quietSince + kWatchdog;
    while (std::chrono::steady_clock::now() - quietSince < 600ms && std::chrono::steady_clock::now() < quietBy) {
        std::this_thread::sleep_for(20ms);
        if (session.frames.frames().size() != seen) {
            seen = session.frames.frames().size();
            quietSince = std::chrono::steady_clock::now();
        }
    }
    const auto stopStart = std::chrono::steady_clock::now();
    session.capture.stop();
    const auto took = std::chrono::steady_clock::now() - stopStart;
    EXPECT_LT(took, 3s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_EQ(session.log.count("[Thread] MediaCaptureImpl captureLoop stopped"), 1);
    // No retry line may appear: ending the read through the stop does not count as a time-out.
    EXPECT_EQ(session.log.count("av_read_frame timeout, retrying... (1/2)"), 0) << "a stop is no time-out";
}

TEST_F(AvMediaStream, AStopDuringAReadIsNeverATimeOut)
{
    // The stop cuts the read in progress short through the interrupt that
    // also ends a read at its deadline. Held once it is requested, the stop
    // lets the loop answer that read first: it ends the loop and counts as
    // no time-out (no retry line, no pause, no watchdog). What the hook and
    // the callback use outlives the session, whose end stops it again.
    std::atomic<int> watchdog{0};
    // The hook below waits up to 3 s for this line, so the loop must finish while the stop is
    // held.
    const std::string stopped = "[Thread] MediaCaptureImpl captureLoop stopped";
    // Declared before the session so the hook's capture is still valid when the session's end
    // calls stop again.
    bool endedWhileHeld = false;
    Session session(RistSender::Options{});
    session.capture.setRistTimeoutCallback([&] { ++watchdog; });
    // Runs when a stop is requested and blocks the stopping thread until the loop has logged its
    // end.
    session.capture.setStopRequestedHook([&] { endedWhileHeld = session.log.waitFor(stopped, 3s); });
    ASSERT_TRUE(session.open());
    session.capture.startCapture();
    ASSERT_TRUE(session.frames.waitForCount(5, kWatchdog));
    session.capture.stop();
    // Only the stop under test is held.
    session.capture.setStopRequestedHook({});
    EXPECT_TRUE(endedWhileHeld);
    EXPECT_EQ(session.log.count("av_read_frame timeout"), 0);
    EXPECT_EQ(session.log.count("[RIST-WATCHDOG]"), 0);
    // The watchdog callback never ran.
    EXPECT_EQ(watchdog.load(), 0);
    EXPECT_EQ(session.log.count(stopped), 1);
}

// ---------------------------------------------------------------- key gate, rebuild, order

TEST_F(AvMediaStream, KeyGateAndDecoderRebuild)
{
    // Frames delivered when each line was written (both on the capture
    // thread); before the session, whose stop still logs.
    std::mutex mutex;
    // Each log line paired with the number of pictures delivered when it was written.
    std::vector<std::pair<std::string, std::size_t>> marks;
    Session session(RistSender::Options{});
    std::atomic<bool> lookupFails{false};
    // Injected decoder lookup: normally the FFmpeg decoder for the codec id, and null once
    // lookupFails is set, to make a rebuild fail.
    session.capture.setVideoDecoderLookup([&](int codecId) -> const AVCodec * {
        return lookupFails.load() ? nullptr : avcodec_find_decoder(static_cast<AVCodecID>(codecId));
    });
    session.capture.setLogCallback([&, sink = session.log.callback()](const std::string &message, int code) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Both the lines and the deliveries come from the capture thread, so the count sampled
            // here is exact at that line.
            marks.emplace_back(message, session.frames.frames().size());
        }
        sink(message, code);
    });
    ASSERT_TRUE(session.open());
    session.capture.startCapture();
    ASSERT_TRUE(session.frames.waitForCount(5, kWatchdog));
    EXPECT_EQ(session.log.count("[FIRST-FRAME-VIDEO] | firstPts: "), 1);
    EXPECT_EQ(session.log.count("Received first key frame, start decoding"), 1);
    EXPECT_EQ(session.log.count("[RIST-FIRST] firstKeyPkt sinceStart="), 1);
    // The first-picture line comes before the first-key-packet line.
    EXPECT_LT(session.log.indexOf("[FIRST-FRAME-VIDEO]"), session.log.indexOf("[RIST-FIRST] firstKeyPkt"));

    // A rebuilt decoder must wait for a key packet before it delivers again.
    session.capture.requestDecoderRebuild();
    ASSERT_TRUE(session.log.waitFor("[FIX_DEC_REBUILD] video decoder rebuilt after OOO burst, waiting key frame",
                                    kWatchdog));
    std::size_t atRebuild = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Keeps the delivered count at the last rebuild line.
        for (const auto &[message, frames] : marks)
            if (message.find("[FIX_DEC_REBUILD] video decoder rebuilt") != std::string::npos)
                atRebuild = frames;
    }
    ASSERT_TRUE(session.frames.waitForCount(atRebuild + 5, kWatchdog));
    EXPECT_EQ(session.log.count("[FIRST-FRAME-VIDEO] | firstPts: "), 2);
    EXPECT_EQ(session.log.count("Received first key frame, start decoding"), 2);
    // The RIST first-key line is logged once per session, even after a rebuild.
    EXPECT_EQ(session.log.count("[RIST-FIRST] firstKeyPkt"), 1);
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::size_t atKey = 0;
        for (const auto &[message, frames] : marks)
            if (message.rfind("[FIRST-FRAME-VIDEO]", 0) == 0)
                atKey = frames;
        // The last first-picture line was written with the same delivered count as the rebuild
        // line, so no picture was delivered in between.
        EXPECT_EQ(atKey, atRebuild) << "no picture between the rebuild and the next key packet";
    }

    // The next rebuild cannot find a decoder, so the old decoder must be kept.
    lookupFails = true;
    session.capture.requestDecoderRebuild();
    ASSERT_TRUE(
        session.log.waitFor("[FIX_DEC_REBUILD] initVideoDecoder FAILED, rolled back to old decoder", kWatchdog));
    const std::size_t afterFailure = session.frames.frames().size();
    // Pictures keep arriving after the failed rebuild.
    ASSERT_TRUE(session.frames.waitForCount(afterFailure + 5, kWatchdog));
    session.capture.stop();
    EXPECT_EQ(session.log.count("Video codec not found"), 1);
    // The old decoder keeps decoding without a key gate, so no third first-picture line is logged.
    EXPECT_EQ(session.log.count("[FIRST-FRAME-VIDEO]"), 2) << "the old decoder goes on without waiting for a key";
}

TEST_F(AvMediaStream, PicturesFarOutOfOrderAreDropped)
{
    RistSender::Options options;
    // Three pictures 650 ms back, later three 400 ms back.
    options.videoPts = "if(between(N\\,150\\,152)\\,PTS-650\\,if(between(N\\,210\\,212)\\,PTS-400\\,PTS))";
    Session session(options);
    ASSERT_TRUE(session.open());
    session.capture.startCapture();
    // Waits for the first drop; the 120 further pictures run past the second jump.
    ASSERT_TRUE(session.log.waitFor("[FIX_OOO_DROP]", kWatchdog)) << session.sender().log();
    // Past the second jump, and a second more.
    const std::size_t atDrop = session.frames.frames().size();
    ASSERT_TRUE(session.frames.waitForCount(atDrop + 120, kWatchdog));
    session.capture.stop();

    // All three pictures of the first jump are dropped, and the first drop reports 616 ms behind.
    EXPECT_EQ(session.log.count("[FIX_OOO_DROP] drop out-of-order video frame"), 3);
    EXPECT_EQ(session.log.count("behindMs=616 | totalDrop=1"), 1);
    int backwards = 0;
    const auto frames = session.frames.frames();
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (frames[i].pts < frames[i - 1].pts) {
            ++backwards;
            // The second jump is delivered: exactly one backward step, of 366 ms.
            EXPECT_EQ(frames[i - 1].pts - frames[i].pts, 366) << "400 ms back is delivered";
        }
    }
    EXPECT_EQ(backwards, 1);
    // Exactly one out-of-order burst line is logged.
    EXPECT_EQ(session.log.count("[LEDGER_SRC][V][ooo] burst#"), 1);
}

// ---------------------------------------------------------------- screenshots

TEST_F(AvMediaStream, ScreenshotOfTheNextPicture)
{
    TempDir defaults;
    // The screenshot goes to this temporary directory because no path is given.
    setDefaultScreenshotDir(defaults.path().toStdString());
    Session session(RistSender::Options{});
    // A receiver that spoils and frees each frame at once.
    session.capture.setVideoFrameCallback([](AVFrame *frame) {
        std::fill(frame->data[0], frame->data[0] + frame->linesize[0] * frame->height, 0);
        FramePoolManager::getInstance()->returnFrame(kDevice, frame);
    });
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::pair<std::string, bool>> shots;
    // Receives the saved path and whether the save succeeded.
    session.capture.setScreenshotCallback([&](const std::string &path, bool ok) {
        std::lock_guard<std::mutex> lock(mutex);
        shots.emplace_back(path, ok);
        done.notify_all();
    });
    ASSERT_TRUE(session.open());
    // The return value says whether a request was already armed: false the first time, true when
    // one is pending.
    EXPECT_FALSE(session.capture.requestScreenshot("", "", ""));
    EXPECT_TRUE(session.capture.requestScreenshot("", "", "")) << "already armed";
    session.capture.startCapture();
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits for the screenshot, then for the first-decoded-frame line, before stopping.
        ASSERT_TRUE(done.wait_for(lock, kWatchdog, [&] { return !shots.empty(); }));
    }
    ASSERT_TRUE(session.log.waitFor("[RIST-FIRST] firstDecodedFrame", kWatchdog));
    session.capture.stop();

    // Two requests before the start still produce one shot.
    ASSERT_EQ(shots.size(), 1u);
    const std::string prefix = defaults.path().toStdString() + "/TAVRO-Screenshot-";
    EXPECT_EQ(shots[0].first.rfind(prefix, 0), 0u) << shots[0].first;
    // The name is the prefix, 15 date-time characters and ".png".
    EXPECT_EQ(shots[0].first.size(), prefix.size() + 15 + 4) << "date-time and .png";
    EXPECT_TRUE(shots[0].second);
    // Exactly one file was written to the directory.
    EXPECT_EQ(QDir(defaults.path()).entryList(QDir::Files).size(), 1);
    const QImage image(QString::fromStdString(shots[0].first));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(320, 240));
    double sum = 0.0;
    // Samples every fourth pixel in both directions; for 320x240 that is 80 * 60 samples, which
    // matches the divisor below.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            sum += qGray(image.pixel(x, y));
    // A mean grey above 40 shows the saved image came from the picture before the receiver zeroed
    // it.
    EXPECT_GT(sum / ((image.width() / 4) * (image.height() / 4)), 40.0) << "the picture, not the spoilt frame";
    EXPECT_EQ(session.log.count("Screenshot saved: " + shots[0].first), 1);
}

} // namespace
