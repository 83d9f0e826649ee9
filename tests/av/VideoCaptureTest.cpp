/*
 * Drives VideoCaptureImpl with NUT files, lavfi sources, a pipe and a pseudo-terminal, judging it
 * by the lines sent to a LogCollector and the frames passed to its callbacks. A test opens the
 * device, calls startCapture to run the capture thread, whose end shows as "[Thread] videoCapture
 * stopped", and then calls stop. Between them they cover the chosen frame rate, geometry checks,
 * conversion to pooled YUV420P frames, MJPEG on the turbo path and on FFmpeg, frames returned to
 * the pool, screenshots, and a loop ended by end of file, a stop or an I/O error.
 */
#include "AvTestSupport.h"
#include "FramePoolManager.h"
#include "FrameUtils.h"
#include "support/TempDir.h"
#include "VXFFmpegHelper.h"
#include "VideoCaptureImpl.h"
#include "ffmpeg_compat.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <future>

namespace {

using namespace std::chrono_literals;
using tavro::test::TempDir;
using tavro::test::av::Bytes;
using tavro::test::av::FrameCollector;
using tavro::test::av::FrameRecord;
using tavro::test::av::LogCollector;

// Bounds every wait so a stuck capture fails the test instead of hanging it; WatchedReadCapture
// also uses it as its widened read time-out.
constexpr auto kWatchdog = 20s;

class AvVideoCapture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
        // Runs before every test so codec log state left by an earlier test does not carry into
        // this test's counts.
        VideoCaptureImpl::resetCodecLogForTests();
    }

    std::string file(const std::string &name, const Bytes &bytes)
    {
        // Writes into the fixture's temporary directory; a failed write is reported, but the path
        // is still returned.
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        EXPECT_TRUE(tavro::test::av::writeFile(path, bytes));
        return path;
    }

    // The mean luma of the test pattern, as the encoder was given it.
    static double patternLuma(int width, int height, int seed)
    {
        // Averages the first width*height bytes of plane 0 as one run, then frees the picture
        // buffer through data[0] before the frame itself.
        AVFrame *frame = allocVideoFrame(width, height, AV_PIX_FMT_YUV420P);
        tavro::test::av::fillPattern(frame, seed);
        double sum = 0.0;
        for (int i = 0; i < width * height; ++i)
            sum += frame->data[0][i];
        av_freep(&frame->data[0]);
        av_frame_free(&frame);
        return sum / (width * height);
    }

    TempDir dir_;
};

TEST_F(AvVideoCapture, SettlesTheFrameRateOfTheStream)
{
    // Ten packets of 64*48*3/2 = 4608 bytes, one YUV420P picture each.
    const std::vector<int> packets(10, 64 * 48 * 3 / 2);
    auto clip = [&](AVRational rate) {
        return file("rate" + std::to_string(rate.num) + ".nut",
                    tavro::test::av::rawVideoNut(64, 48, AV_PIX_FMT_YUV420P, packets, rate));
    };
    // The rows give the rule: the rate is min(stream, request), so 15 against 30 gives 15, 300
    // against 60 gives 60, and 30000/1001 logs as 30. A request of 0 or 500 gives 30.
    const struct
    {
        std::string device;
        int request;
        int expected;
    } rows[] = {
        {clip({15, 1}), 30, 15},
        {clip({30000, 1001}), 30, 30},
        {clip({300, 1}), 60, 60},
        {clip({300, 1}), 500, 30},
        {clip({300, 1}), 0, 30},
        // No average rate: the stream keeps 30 whatever the request.
        {"lavfi:testsrc2=size=64x48:rate=15", 500, 30},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.device + " for " + std::to_string(row.request));
        LogCollector log;
        VideoCaptureImpl capture(1, "", log.callback());
        ASSERT_TRUE(capture.open(row.device.c_str(), {64, 48}, row.request));
        // Exactly one targetFps line per open, whatever the row.
        EXPECT_EQ(log.count("[JitterBuffer] targetFps=" + std::to_string(row.expected)), 1);
        EXPECT_FALSE(capture.isDeviceBusy());
    }
}

TEST_F(AvVideoCapture, RawVideoOfTheWrongGeometryIsRefused)
{
    // A 64x48 YUYV picture packs to 64*48*2 = 6144 bytes, so the first packet of 1000 bytes is
    // short.
    const std::string shortPacket =
        file("short.nut", tavro::test::av::rawVideoNut(64, 48, AV_PIX_FMT_YUYV422, {1000, 6144, 6144}));
    const std::string foreignFirst = file("good.nut", tavro::test::av::rawVideoNut(64, 48, AV_PIX_FMT_YUYV422,
                                                                                   {6144, 6144, 6144}));
    const struct
    {
        std::string device;
        std::pair<int, int> size;
        const char *message; // null: accepted
    } rows[] = {
        {"lavfi:testsrc2=size=320x240:rate=30", {640, 480},
         "[GEOMGATE] negotiated geometry mismatch: want 640x480 got 320x240 -> stream unusable"},
        {shortPacket, {64, 48},
         "[GEOMGATE] packet size mismatch: 64x48 fmt=yuyv422 packed=6144B actual=1000B -> stream unusable"},
        {foreignFirst, {64, 48}, nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.device);
        LogCollector log;
        VideoCaptureImpl capture(2, "", log.callback());
        // Open succeeds exactly when no message is expected; a refusal also marks the device busy
        // and logs its message with code -1.
        EXPECT_EQ(capture.open(row.device.c_str(), row.size, 30), row.message == nullptr);
        EXPECT_EQ(capture.isDeviceBusy(), row.message != nullptr);
        if (row.message) {
            EXPECT_EQ(log.codeOf(row.message), -1);
        }
    }
}

TEST_F(AvVideoCapture, RawPicturesBecomePoolFramesOfTheNegotiatedSize)
{
    // Whatever format the source produces, every frame must come out as a 320x240 YUV420P pool
    // frame with a 1/1000 time base and pts that never go down.
    for (const char *format : {"yuv420p", "yuyv422", "nv12", "yuv422p"}) {
        SCOPED_TRACE(format);
        LogCollector log;
        FrameCollector frames(3);
        VideoCaptureImpl capture(3, "", log.callback());
        capture.setFrameCallback(frames.callback());
        const std::string device = std::string("lavfi:testsrc2=size=320x240:rate=30,format=") + format;
        ASSERT_TRUE(capture.open(device.c_str(), {320, 240}, 30));
        capture.startCapture();
        // Twenty frames are enough to see the loop running; the wait for the stop line then shows
        // that stop ended the thread.
        ASSERT_TRUE(frames.waitForCount(20, kWatchdog));
        capture.stop();
        EXPECT_TRUE(log.waitFor("[Thread] videoCapture stopped", kWatchdog));

        std::int64_t previous = 0;
        for (const FrameRecord &frame : frames.frames()) {
            EXPECT_EQ(frame.width, 320);
            EXPECT_EQ(frame.height, 240);
            EXPECT_EQ(frame.format, AV_PIX_FMT_YUV420P);
            EXPECT_TRUE(frame.pooled);
            EXPECT_EQ(frame.timeBase.num, 1);
            EXPECT_EQ(frame.timeBase.den, 1000);
            EXPECT_GE(frame.pts, previous);
            previous = frame.pts;
            EXPECT_GT(frame.lumaMean, 40.0) << "a picture, not an empty frame";
        }
        // Raw input must never reach the TJPG path or log any failure.
        EXPECT_EQ(log.count("[TJPG]"), 0);
        EXPECT_EQ(log.count("failed"), 0);
    }
}

TEST_F(AvVideoCapture, MjpegFourTwoZeroTakesTheTurboPathToTheEnd)
{
    // Twelve 4:2:0 MJPEG frames in a file, so the loop ends by itself at end of file and the wait
    // below needs no stop.
    const std::string path = file("clip420.nut", tavro::test::av::mjpegNut(320, 240, 12, AV_PIX_FMT_YUVJ420P));
    LogCollector log;
    FrameCollector frames(4);
    VideoCaptureImpl capture(4, "", log.callback());
    capture.setFrameCallback(frames.callback());
    ASSERT_TRUE(capture.open(path.c_str(), {320, 240}, 30));
    EXPECT_EQ(log.count("[TJPG] libjpeg-turbo mjpeg decode enabled (VX_TJPG_ENABLE=1)"), 1);
    capture.startCapture();
    ASSERT_TRUE(log.waitFor("[Thread] videoCapture stopped", kWatchdog));

    // The end of file is logged with AVERROR_EOF before the thread's stop line, and no "[CODEC]"
    // line may appear.
    EXPECT_EQ(log.codeOf("End of file reached"), AVERROR_EOF);
    EXPECT_LT(log.indexOf("End of file reached"), log.indexOf("[Thread] videoCapture stopped"));
    EXPECT_EQ(log.count("[CODEC]"), 0) << "FFmpeg's decoder saw no packet";
    const std::vector<FrameRecord> got = frames.frames();
    ASSERT_EQ(got.size(), 12u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].colorRange, AVCOL_RANGE_JPEG);
        EXPECT_EQ(got[i].colorspace, AVCOL_SPC_BT709);
        EXPECT_TRUE(got[i].pooled);
        // Frame i is expected to match the pattern drawn with seed i, within 1.5 luma levels.
        EXPECT_NEAR(got[i].lumaMean, patternLuma(320, 240, static_cast<int>(i)), 1.5) << "frame " << i;
    }
    capture.stop();
}

TEST_F(AvVideoCapture, MjpegFourTwoTwoFallsBackToFFmpegAndLibyuv)
{
    // The first 4:2:2 packet fails on the turbo path, which then logs once that it is disabled and
    // hands over to FFmpeg's mjpeg decoder.
    const std::string path = file("clip422.nut", tavro::test::av::mjpegNut(320, 240, 12, AV_PIX_FMT_YUVJ422P));
    LogCollector log;
    FrameCollector frames(5);
    VideoCaptureImpl capture(5, "", log.callback());
    capture.setFrameCallback(frames.callback());
    ASSERT_TRUE(capture.open(path.c_str(), {320, 240}, 30));
    capture.startCapture();
    ASSERT_TRUE(log.waitFor("[Thread] videoCapture stopped", kWatchdog));

    EXPECT_EQ(log.codeOf("[TJPG] unsupported subsampling=1, fallback to ffmpeg"), -1);
    EXPECT_EQ(log.codeOf("[TJPG] disabled after 1 failure(s), falling back to ffmpeg decoder"), -1);
    EXPECT_EQ(log.count("[CODEC] name=mjpeg out=yuvj422p 320x240"), 1);
    const std::vector<FrameRecord> got = frames.frames();
    // Only eleven frames arrive, so frame i matches seed i + 1; the yuvj422p output must still
    // come out as YUV420P.
    ASSERT_EQ(got.size(), 11u) << "the first packet is dropped";
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].format, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(got[i].colorRange, AVCOL_RANGE_JPEG);
        EXPECT_EQ(got[i].colorspace, AVCOL_SPC_BT709);
        EXPECT_NEAR(got[i].lumaMean, patternLuma(320, 240, static_cast<int>(i + 1)), 1.5) << "frame " << i;
    }
}

TEST_F(AvVideoCapture, FramesWithoutReceiverGoBackToThePool)
{
    LogCollector log;
    VideoCaptureImpl capture(6, "", log.callback());
    std::mutex mutex;
    std::condition_variable seen;
    int rawFrames = 0;
    // Only the raw callback is set, so every frame must go back to the pool once it returns; 40
    // frames is more than the pool's buffers.
    capture.setRawFrameCallback([&](AVFrame *) {
        std::lock_guard<std::mutex> lock(mutex);
        ++rawFrames;
        seen.notify_all();
    });
    ASSERT_TRUE(capture.open("lavfi:testsrc2=size=160x120:rate=30", {160, 120}, 30));
    capture.startCapture();
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(seen.wait_for(lock, kWatchdog, [&] { return rawFrames >= 40; })) << "more frames than buffers";
    }
    capture.clearRawFrameCallback();
    capture.stop();
    EXPECT_EQ(log.count("No more frame in pool"), 0);
    // Called twice: the first count is at least 40 and the second is 0, so printing resets the
    // count.
    capture.printFrameCount();
    capture.printFrameCount();
    const auto counts = log.matching("===VideoCaptureImpl enqueue frame count:");
    ASSERT_EQ(counts.size(), 2u);
    // Parses the number after the colon in the first count line.
    EXPECT_GE(std::stoi(counts[0].substr(counts[0].find(':') + 1)), 40);
    EXPECT_EQ(counts[1], "===VideoCaptureImpl enqueue frame count:0");
}

TEST_F(AvVideoCapture, ScreenshotsOfTheNextFrame)
{
    TempDir defaults;
    // A request with an empty directory, name and format saves under this directory.
    setDefaultScreenshotDir(defaults.path().toStdString());
    LogCollector log;
    VideoCaptureImpl capture(7, "", log.callback());
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::pair<std::string, bool>> shots;
    capture.setScreenshotCallback([&](const std::string &path, bool ok) {
        std::lock_guard<std::mutex> lock(mutex);
        shots.emplace_back(path, ok);
        done.notify_all();
    });
    ASSERT_TRUE(capture.open("lavfi:testsrc2=size=160x120:rate=30", {160, 120}, 30));
    capture.startCapture();
    auto waitShots = [&](std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return done.wait_for(lock, kWatchdog, [&] { return shots.size() >= n; });
    };
    // Each request is answered from a later frame; waiting for each answer before the next request
    // keeps the shots in request order.
    capture.requestScreenshot("", "", "");
    ASSERT_TRUE(waitShots(1));
    capture.requestScreenshot(dir_.path().toStdString(), "shot", "jpg");
    ASSERT_TRUE(waitShots(2));
    capture.requestScreenshot(dir_.filePath("missing").toStdString(), "x", "png");
    ASSERT_TRUE(waitShots(3));
    capture.stop();

    const std::string prefix = defaults.path().toStdString() + "/TAVRO-Screenshot-";
    EXPECT_EQ(shots[0].first.rfind(prefix, 0), 0u) << shots[0].first;
    // A default name is the prefix, 15 characters of date and time and ".png", 4 characters.
    EXPECT_EQ(shots[0].first.size(), prefix.size() + 15 + 4) << "date-time and .png";
    EXPECT_TRUE(shots[0].second);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(shots[0].first)));
    EXPECT_EQ(shots[1], std::make_pair(dir_.path().toStdString() + "/shot.jpg", true));
    QFile jpeg(QString::fromStdString(shots[1].first));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    // A JPEG file starts with the SOI marker bytes FF D8.
    EXPECT_TRUE(jpeg.readAll().startsWith("\xFF\xD8"));
    // Saving into a directory that does not exist fails with code -11, and only the two good shots
    // log "Screenshot saved".
    EXPECT_FALSE(shots[2].second);
    EXPECT_EQ(log.codeOf("Screenshot failed, error code: -11"), -11);
    EXPECT_EQ(log.count("Screenshot saved: "), 2);
}

// A pipe that FFmpeg reads without blocking in the kernel: once empty, it
// makes FFmpeg poll the interrupt callback, as a stalled camera does. The
// stream is fed from a thread; the writing end stays open.
struct StalledPipe
{
    // fds[0] is the non-blocking read end handed to FFmpeg; fds[1] is the blocking write end used
    // by the writer thread.
    int fds[2] = {-1, -1};
    std::thread writer;
    explicit StalledPipe(Bytes bytes)
    {
        // A reader that gives up early must not end the test process.
        std::signal(SIGPIPE, SIG_IGN);
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
        writer = std::thread([this, bytes = std::move(bytes)] {
            // Writes until all bytes are gone or write fails; the end stays open afterwards so
            // FFmpeg sees no end of file.
            for (std::size_t done = 0; done < bytes.size();) {
                const ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
        });
    }
    ~StalledPipe()
    {
        // Closing the read end first makes a write blocked on a full pipe fail with EPIPE, so the
        // join cannot hang.
        close(fds[0]);
        writer.join();
        close(fds[1]);
    }
    // FFmpeg's pipe protocol reads from the descriptor with this number.
    std::string url() const { return "pipe:" + std::to_string(fds[0]); }
};

// A capture that reports when its loop opens the time-out window of the read
// after a given number of frames (the window opens just before each read), and
// widens that read's window, so that only a stop can end it, however late the
// stop comes on a loaded machine.
class WatchedReadCapture : public VideoCaptureImpl
{
public:
    WatchedReadCapture(int camIndex, LogCallback logCallback, std::size_t framesBefore)
        : VideoCaptureImpl(camIndex, "", std::move(logCallback)), framesBefore_(framesBefore)
    {
    }
    // The loop calls back into this object until it is joined.
    ~WatchedReadCapture() override { stop(); }

    // Counts a frame the loop handed on; from the loop's own thread.
    void countFrame() { ++frames_; }
    bool waitForTheRead(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return reading_.wait_for(lock, timeout, [this] { return entered_; });
    }

    // Until framesBefore_ frames have been counted the time-out passes through unchanged; after
    // that it becomes kWatchdog, 20,000,000 microseconds, and waitForTheRead is released.
    void setTimeout(std::int64_t timeoutUs) override
    {
        if (frames_.load() < framesBefore_) {
            VideoCaptureImpl::setTimeout(timeoutUs);
            return;
        }
        VideoCaptureImpl::setTimeout(std::chrono::duration_cast<std::chrono::microseconds>(kWatchdog).count());
        std::lock_guard<std::mutex> lock(mutex_);
        entered_ = true;
        reading_.notify_all();
    }

private:
    const std::size_t framesBefore_;
    // Atomic because setTimeout reads it as well as countFrame writing it.
    std::atomic<std::size_t> frames_{0};
    std::mutex mutex_;
    std::condition_variable reading_;
    bool entered_ = false;
};

// Sixteen pictures of 460,800 bytes make 7,372,800 bytes, more than 5 MB.
TEST_F(AvVideoCapture, StopTakesTheFastPathOutOfABlockedRead)
{
    // More than the stream probe reads (5 MB), so that the probe ends by
    // itself instead of waiting out its time-out.
    const int frames = 16;
    StalledPipe pipe(
        tavro::test::av::rawVideoNut(640, 480, AV_PIX_FMT_YUV420P, std::vector<int>(frames, 640 * 480 * 3 / 2)));
    LogCollector log;
    FrameCollector collected(8);
    // One packet went to the geometry check; the rest arrive, then the pipe
    // runs dry and the next read waits.
    WatchedReadCapture capture(8, log.callback(), frames - 1);
    capture.setFrameCallback([&capture, collect = collected.callback()](AVFrame *frame) {
        collect(frame);
        capture.countFrame();
    });
    ASSERT_TRUE(capture.open(pipe.url().c_str(), {640, 480}, 30));
    capture.startCapture();
    // Returns once the loop has set the widened time-out for the read that will find the pipe
    // empty.
    ASSERT_TRUE(capture.waitForTheRead(kWatchdog));

    // Stop runs on another thread so that a stop which never returns fails the test after
    // kWatchdog instead of hanging it.
    auto stopped = std::async(std::launch::async, [&] { capture.stop(); });
    ASSERT_EQ(stopped.wait_for(kWatchdog), std::future_status::ready);
    EXPECT_EQ(collected.frames().size(), static_cast<std::size_t>(frames - 1));
    // The blocked read ends with AVERROR_EXIT, and the log names the stop request, not the
    // time-out, as the cause.
    EXPECT_EQ(log.codeOf("video av_read_frame failed"), AVERROR_EXIT);
    EXPECT_EQ(log.count("AVERROR_EXIT by stopRequested (fast stop), camIndex=8"), 1);
    EXPECT_EQ(log.count("AVERROR_EXIT by timeout"), 0);
    EXPECT_EQ(log.count("[Thread] videoCapture stopped"), 1);
}

TEST_F(AvVideoCapture, AnInputThatFailsEndsTheLoop)
{
    // A pseudo-terminal whose other side has gone answers EIO, as an unplugged
    // camera's node does.
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // Only the master side, which capture reads, is non-blocking; the writer loops on the blocking
    // slave until every byte is written.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    const Bytes stream = tavro::test::av::mjpegNut(64, 48, 20, AV_PIX_FMT_YUVJ420P);
    std::thread writer([&] {
        for (std::size_t done = 0; done < stream.size();) {
            const ssize_t n = write(slave, stream.data() + done, stream.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
        }
        // Waits until the written bytes are sent before closing the slave, after which reads on
        // the master give EIO.
        tcdrain(slave);
        close(slave);
    });

    LogCollector log;
    FrameCollector collected(9);
    VideoCaptureImpl capture(9, "", log.callback());
    capture.setFrameCallback(collected.callback());
    const std::string url = "pipe:" + std::to_string(master);
    // Opening while the writer still runs lets the probe drain the terminal; the join comes before
    // the assertion so a failed open never destroys a joinable thread.
    const bool opened = capture.open(url.c_str(), {64, 48}, 30);
    writer.join();
    ASSERT_TRUE(opened);
    capture.startCapture();
    ASSERT_TRUE(log.waitFor("[Thread] videoCapture stopped", kWatchdog));
    EXPECT_EQ(log.codeOf("I/O error. Camera might be unplugged"), AVERROR(EIO));
    // Frames written before the slave closed still arrive before the error ends the loop.
    EXPECT_GT(collected.frames().size(), 0u);
    capture.stop();
    close(master);
}

TEST_F(AvVideoCapture, StartWithoutOpenDoesNothing)
{
    LogCollector log;
    VideoCaptureImpl capture(10, "", log.callback());
    // The source does not exist, so open fails and startCapture logs its skip line without
    // starting a thread; stop is still allowed afterwards.
    EXPECT_FALSE(capture.open("lavfi:nosuchsource", {64, 48}, 30));
    capture.startCapture();
    EXPECT_EQ(log.count("startCapture: not opened, skip"), 1);
    EXPECT_EQ(log.count("[Thread] videoCapture started"), 0);
    capture.stop();
}

} // namespace
