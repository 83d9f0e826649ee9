// The network stream capture's timestamp axis, capture-delay latch,
// statistics and counters, driven with built packets and frames on injected
// clocks; no stream is opened.

#include "AvTestSupport.h"
#include "FrameUtils.h"
#include "MediaCaptureImpl.h"
#include "ffmpeg_compat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

using tavro::test::av::LogCollector;

// The steady clock runs in nanoseconds and the system clock in milliseconds, so advanceMs scales
// by this.
constexpr std::int64_t kNsPerMs = 1'000'000;
// 2^32: device timestamps are millisecond counts that wrap at this value, so deviceStamp reduces
// modulo it.
constexpr std::int64_t kWrap = 4294967296LL;
// 2025-06-15 15:06:40 UTC.
constexpr std::int64_t kEpochMs = 1'750'000'000'000LL;
// Device number, echoed as dev=7 at the end of many lines.
constexpr std::uint32_t kDevice = 7;

// Both clocks are atomics read through the lambdas the capture is given, so advanceMs moves the
// capture's view of time without rebuilding it.
class AvMediaSteps : public ::testing::Test
{
protected:
    // A capture on the test's clocks: steady time starts well past the
    // rebuild cooldown, the system clock at kEpochMs.
    std::unique_ptr<MediaCaptureImpl> make(std::int64_t utcOffsetMs = 0)
    {
        // log_.callback() routes every line the capture writes into log_, where the tests count,
        // match and read codes.
        auto capture = std::make_unique<MediaCaptureImpl>(kDevice, "", log_.callback());
        capture->setSteadyClock([this] { return steadyNs_.load(); });
        capture->setSystemClock([this] { return epochMs_.load(); });
        // The offset is captured by value, so each capture keeps the device offset it was made
        // with.
        capture->setUtcOffsetSource([utcOffsetMs] { return utcOffsetMs; });
        return capture;
    }

    // Gives the capture its requested format the way the owner does, through
    // open; a file is not a stream the capture may open, so open fails before
    // anything is read.
    static void configure(MediaCaptureImpl &capture, int fps, int width = 1920, int height = 1080)
    {
        StreamOpenParams params;
        params.url = "/dev/null";
        params.fps = fps;
        params.width = width;
        params.height = height;
        // The tests that follow still rely on the fps and size passed here, although open reports
        // failure.
        ASSERT_FALSE(capture.open(params));
    }

    void advanceMs(std::int64_t ms)
    {
        // Both clocks advance by the same elapsed time, keeping steady and wall time in step.
        steadyNs_ += ms * kNsPerMs;
        epochMs_ += ms;
    }

    std::int64_t steadyNs() const { return steadyNs_.load(); }

    // The device timestamp of a frame stamped residualMs before now on a
    // device clock utcOffsetMs ahead of UTC.
    std::int64_t deviceStamp(std::int64_t residualMs, std::int64_t utcOffsetMs = 0) const
    {
        // With residual 300 and offset 0 this is (kEpochMs - 300) mod 2^32, the 32-bit device
        // value of a frame stamped 300 ms ago.
        return (epochMs_.load() + utcOffsetMs - residualMs) % kWrap;
    }

    std::atomic<std::int64_t> steadyNs_{100'000 * kNsPerMs};
    std::atomic<std::int64_t> epochMs_{kEpochMs};
    LogCollector log_;
};

// Owns a packet with equal pts and dts; only timing, flags and size are set, and no data buffer is
// attached.
struct PacketHolder
{
    AVPacket *packet = av_packet_alloc();
    PacketHolder(std::int64_t pts, int flags = 0, int size = 100)
    {
        packet->pts = pts;
        packet->dts = pts;
        packet->flags = flags;
        packet->size = size;
    }
    // Each holder frees its packet at scope end; holders are used only as named locals.
    ~PacketHolder() { av_packet_free(&packet); }
};

// Same ownership for frames; only pts is set by the constructor.
struct FrameHolder
{
    AVFrame *frame = av_frame_alloc();
    explicit FrameHolder(std::int64_t pts) { frame->pts = pts; }
    ~FrameHolder() { av_frame_free(&frame); }
};

// ---------------------------------------------------------------- timestamp axis

TEST_F(AvMediaSteps, TheFirstResidualChoosesTheAxis)
{
    // The accepted first residual is the closed range [-1000, 10000] ms, so 10000 and -1000 keep
    // the inverse axis while 10001, -1001 and 12000 fall back to anchoring at arrival.
    const struct
    {
        std::int64_t residual;
        bool inverse;
    } rows[] = {{300, true}, {12000, false}, {10000, true}, {-1000, true}, {10001, false}, {-1001, false}};
    // The device clock runs two hours ahead of UTC, and the capture removes that through the
    // offset source.
    const std::int64_t offset = 2 * 3600 * 1000;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.residual);
        // The fallback branch advances the clock by 40 ms, so each row restarts at kEpochMs.
        epochMs_ = kEpochMs;
        auto capture = make(offset);
        const std::int64_t d = deviceStamp(row.residual, offset);
        FrameHolder first(d);
        // stampFrame returns the mapped millisecond time and also rewrites the frame's pts and
        // time base to 1/1000.
        const std::int64_t t = capture->stampFrame(first.frame, "video");
        EXPECT_EQ(first.frame->time_base.num, 1);
        EXPECT_EQ(first.frame->time_base.den, 1000);
        EXPECT_EQ(first.frame->pts, t);
        if (row.inverse) {
            // Inverse mapping is now minus residual: residual 300 gives kEpochMs - 300.
            EXPECT_EQ(t, kEpochMs - row.residual);
            EXPECT_EQ(log_.count("[PTS-INVERSE] session mode=inverse | first video residual=" +
                                 std::to_string(row.residual) + "ms (pipeline delay; was baked as D0)"),
                      1);
            EXPECT_EQ(log_.count("[PTS-AXIS] first video residual=" + std::to_string(row.residual) + "ms"), 1);
        } else {
            // Anchored at arrival; later frames keep their device spacing
            // and never go back to the inverse mapping.
            EXPECT_EQ(t, kEpochMs);
            EXPECT_EQ(log_.count("[PTS-INVERSE] session mode=bake fallback | first video residual=" +
                                 std::to_string(row.residual) +
                                 "ms out of [-1000,10000] - device NTP likely not synced yet"),
                      1);
            // The fallback offset is the arrival time minus the first device stamp, kEpochMs - d.
            EXPECT_EQ(log_.count("[NET-PTS-SYNC] video first frame | offset=" + std::to_string(kEpochMs - d) +
                                 "ms | devicePts=" + std::to_string(d) + " | epochTime=" + std::to_string(kEpochMs)),
                      1);
            advanceMs(40);
            std::int64_t unused = 0;
            // Once fallback is chosen, mapDevicePts refuses even a residual that the inverse axis
            // would accept.
            EXPECT_FALSE(capture->mapDevicePts(deviceStamp(300, offset), &unused, "audio"));
            FrameHolder audio(d + 21);
            // The audio frame is 21 ms later in device time and maps to anchor + 21, regardless of
            // the 40 ms that passed locally.
            EXPECT_EQ(capture->stampFrame(audio.frame, "audio"), kEpochMs + 21);
        }
        EXPECT_EQ(log_.count("suspect"), 0);
        log_.clear();
    }
}

TEST_F(AvMediaSteps, TheInverseAxisPicksTheNearestBlock)
{
    // Local time just past, or just before, a multiple of 2^32 ms.
    const std::int64_t block = kEpochMs / kWrap + 1;
    // Row one: local time is 100 ms into a block and the device stamp 2^32 - 200 lies 200 ms
    // before it, in the previous block, so the residual is 300. Row two: local time is 50 ms
    // before a block and the device stamp 50 lies in the next block, so the residual is -100.
    const struct
    {
        std::int64_t local;
        std::int64_t device;
        std::int64_t residual;
    } rows[] = {
        {block * kWrap + 100, kWrap - 200, 300},
        {block * kWrap - 50, 50, -100},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.local);
        const std::int64_t offset = 3600 * 1000;
        // Setting UTC to local minus offset makes local time land exactly on row.local.
        epochMs_ = row.local - offset;
        auto capture = make(offset);
        std::int64_t t = 0;
        ASSERT_TRUE(capture->mapDevicePts(row.device, &t, "video"));
        // Choosing the block nearest local time gives the small residual, so the mapped time is
        // UTC now minus that residual.
        EXPECT_EQ(t, epochMs_.load() - row.residual);
    }
}

TEST_F(AvMediaSteps, FallbackFollowsDeviceWraps)
{
    auto capture = make();
    // The first stamp 2^32 - 296 anchors at kEpochMs, and the next is +33. The fall to 200 exceeds
    // 2^31 and counts as a wrap, adding 2^32, which gives 200 + 296 = 496. The rise to 2^31 + 300
    // gives 2^31 + 596. The fall of exactly 2^31 back to 300 is not a wrap, so 300 + 296 = 596.
    const struct
    {
        std::int64_t device;
        std::int64_t expected; // relative to the anchor
    } frames[] = {
        {kWrap - 296, 0},
        {kWrap - 263, 33},
        {200, 496},
        // A fall of exactly 2^31 is not a wrap.
        {2147483648LL + 300, 2147483648LL + 596},
        {300, 596},
    };
    // The first device timestamp is nowhere near the local clock: fallback.
    for (const auto &frame : frames) {
        FrameHolder holder(frame.device);
        const std::int64_t t = capture->stampFrame(holder.frame, "video");
        EXPECT_EQ(t - kEpochMs, frame.expected) << frame.device;
    }
    // Only the fall to 200 bumps the offset, so bumpCnt stays 1 and a single wrap line is written.
    EXPECT_EQ(log_.count("[NET-PTS-WRAP] devicePts wrapped, offset advanced by 2^32 | on video | prevDevicePts=" +
                         std::to_string(kWrap - 263) + " | curDevicePts=200 | bumpCnt=1"),
              1);
    EXPECT_EQ(log_.count("[NET-PTS-WRAP]"), 1);
}

TEST_F(AvMediaSteps, InverseAxisLines)
{
    auto capture = make();
    std::int64_t t = 0;
    // The first video residual (200) and first audio residual (150) form the anchor pair. Later
    // residuals of 180 and 190 do not write it again.
    ASSERT_TRUE(capture->mapDevicePts(deviceStamp(200), &t, "video"));
    ASSERT_TRUE(capture->mapDevicePts(deviceStamp(150), &t, "audio"));
    ASSERT_TRUE(capture->mapDevicePts(deviceStamp(180), &t, "audio"));
    ASSERT_TRUE(capture->mapDevicePts(deviceStamp(190), &t, "video"));
    EXPECT_EQ(log_.matching("[PTS-AXIS] anchor pair"),
              std::vector<std::string>{"[PTS-AXIS] anchor pair | vRes=200ms | aRes=150ms | vMinusA=50ms"});

    // The gauge: one line per 512 frames after the first, with the drift of
    // the window's smallest residual.
    for (int i = 0; i < 510; ++i) {
        // With the frames at 200 and 190 before this loop, 510 more video frames make 512 in all.
        advanceMs(1000);
        ASSERT_TRUE(capture->mapDevicePts(deviceStamp(195), &t, "video"));
    }
    EXPECT_EQ(log_.count("[PTS-AXIS] gauge"), 0);
    // This is the 512th frame after the first, so the gauge fires. The window minimum is 190 from
    // the second frame, drift is 190 - 200 = -10, elapsed is 510 s, and ppm is -10 / 510000 * 10^6
    // = -19.6, shown as -19.
    ASSERT_TRUE(capture->mapDevicePts(deviceStamp(199), &t, "video"));
    EXPECT_EQ(log_.matching("[PTS-AXIS] gauge"),
              std::vector<std::string>{"[PTS-AXIS] gauge video | winMinResid=190ms | drift=-10ms | elapsed=510s | "
                                       "ppm=-19"});

    // Residuals out of the window are mapped all the same; the 1st, 31st,
    // 61st ... is written.
    for (int i = 1; i <= 31; ++i) {
        // A residual of 20000 is outside [-1000, 10000] yet still maps to now - 20000. Only the
        // suspect counter's 1st, 31st and later every-30th hits are written.
        ASSERT_TRUE(capture->mapDevicePts(deviceStamp(20000), &t, "audio"));
        EXPECT_EQ(t, epochMs_.load() - 20000);
        if (i == 30) {
            EXPECT_EQ(log_.count("[PTS-INVERSE] suspect"), 1);
        }
    }
    EXPECT_EQ(log_.matching("[PTS-INVERSE] suspect"),
              (std::vector<std::string>{"[PTS-INVERSE] suspect residual=20000ms on audio | suspectCnt=1",
                                        "[PTS-INVERSE] suspect residual=20000ms on audio | suspectCnt=31"}));
}

TEST_F(AvMediaSteps, LocalUtcOffsetFollowsTheTimeZone)
{
    const struct
    {
        const char *zone;
        std::int64_t offsetMs;
    } rows[] = {{"UTC0", 0}, {"<+08>-8", 8 * 3600 * 1000}, {"<-0530>5:30", -(5 * 3600 + 1800) * 1000}};
    // POSIX TZ strings invert the sign: "<+08>-8" is eight hours east, a positive offset, and
    // "<-0530>5:30" is negative. TZ stays changed for the rest of the process.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.zone);
        ::setenv("TZ", row.zone, 1);
        ::tzset();
        // The static call reads the process time zone, not the capture's injected offset source.
        EXPECT_EQ(MediaCaptureImpl::localUtcOffsetMs(), row.offsetMs);
    }
}

// ---------------------------------------------------------------- delivery steps

TEST_F(AvMediaSteps, CaptureDelayLatch)
{
    // Rises are measured against the 200 ms floor. Up to 50 is normal, above 50 up to 100 is sub,
    // and above 100 is high. Row one: 300 rises 100 (sub) and 250 rises 50 (normal). Row two: two
    // high samples in a row request one rebuild. Row three: highs within the first five samples
    // are warm-up skips. Row four: highs at samples 7 and 8 rebuild, and the pair at 9 and 10,
    // within 30 s, is a cooldown skip.
    const struct
    {
        const char *name;
        std::vector<std::int64_t> delays; // one sample each, 5 s apart
        const char *trace;
        int rebuilds;
    } rows[] = {
        {"a rise of 100 is sub, 50 is normal",
         {200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 300, 250},
         "normal=11 | sub(rise 50-100]=1 | high(rise>100)=0 | rebuilds=0 | cooldownSkip=0 | warmupSkip=0 | "
         "floor=200 | lastRise=50",
         0},
        {"two high rises after warm-up rebuild",
         {200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 350, 360},
         "normal=10 | sub(rise 50-100]=0 | high(rise>100)=2 | rebuilds=1 | cooldownSkip=0 | warmupSkip=0 | "
         "floor=200 | lastRise=160",
         1},
        {"fewer than six samples are warm-up",
         {200, 200, 200, 350, 360, 200, 200, 200, 200, 200, 200, 200},
         "normal=10 | sub(rise 50-100]=0 | high(rise>100)=2 | rebuilds=0 | cooldownSkip=0 | warmupSkip=2 | "
         "floor=200 | lastRise=0",
         0},
        {"a second request within 30 s is skipped",
         {200, 200, 200, 200, 200, 200, 350, 360, 370, 380, 200, 200},
         "normal=8 | sub(rise 50-100]=0 | high(rise>100)=4 | rebuilds=1 | cooldownSkip=1 | warmupSkip=0 | "
         "floor=200 | lastRise=0",
         1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto capture = make();
        for (std::size_t i = 0; i < row.delays.size(); ++i) {
            advanceMs(5000);
            // Sample i carries frame number i * 150 + 1, so frameN=1 is the first sample, taken at
            // 5 s.
            capture->captureDelaySample(epochMs_.load() - row.delays[i], static_cast<std::int64_t>(i * 150 + 1));
            if (i == 10) {
                // No trace after eleven samples; it appears after the twelfth, 60 s in.
                EXPECT_EQ(log_.count("[DEC_LATCH_TRACE]"), 0);
            }
        }
        EXPECT_EQ(log_.matching("[DEC_LATCH_TRACE]"),
                  std::vector<std::string>{std::string("[DEC_LATCH_TRACE] ") + row.trace + " | dev=7"});
        EXPECT_EQ(log_.count("[FIX_DEC_REBUILD] sustained captureDelay rise"), row.rebuilds);
        // The first sample writes a flow line with delay 200, pts at the 5 s mark minus 200, and
        // the wall clock.
        EXPECT_EQ(log_.count("[FLOW-NET-V] captureDelay=200ms | pts=" + std::to_string(kEpochMs + 5000 - 200) +
                             " | wallClock=" + std::to_string(kEpochMs + 5000) + " | frameN=1"),
                  1);
        log_.clear();
        // Each row advanced the wall clock 60 s; the expected flow line assumes a fresh start at
        // kEpochMs.
        epochMs_ = kEpochMs;
    }
}

TEST_F(AvMediaSteps, CaptureDelayIsSampledOncePer150Pictures)
{
    auto capture = make();
    int calls = 0;
    // The count is process-wide: find the next sample first.
    while (log_.count("[FLOW-NET-V]") == 0 && calls < 151) {
        // The picture count is shared across the process, so calls repeat until a sample line
        // shows up, at most 151 times.
        capture->latchCaptureDelay(kEpochMs - 100);
        ++calls;
    }
    ASSERT_EQ(log_.count("[FLOW-NET-V]"), 1);
    for (int i = 0; i < 149; ++i)
        capture->latchCaptureDelay(kEpochMs - 100);
    // From one sample, 149 further pictures write nothing.
    EXPECT_EQ(log_.count("[FLOW-NET-V]"), 1);
    capture->latchCaptureDelay(kEpochMs - 100);
    // The 150th picture after a sample writes the next one.
    EXPECT_EQ(log_.count("[FLOW-NET-V]"), 2);
}

TEST_F(AvMediaSteps, OutOfOrderPicturesAreDroppedWithLimitedLines)
{
    auto capture = make();
    // The first picture sets the newest time, 10000.
    EXPECT_FALSE(capture->dropOutOfOrder(1, 10000));
    // 9400 is 600 ms behind 10000, beyond the 500 ms limit, so it is dropped. Behind pictures do
    // not move the newest time.
    EXPECT_TRUE(capture->dropOutOfOrder(2, 9400));
    EXPECT_FALSE(capture->dropOutOfOrder(3, 9600)) << "400 ms back is delivered";
    EXPECT_FALSE(capture->dropOutOfOrder(4, 9500)) << "exactly 500 ms back is delivered";
    EXPECT_EQ(log_.matching("[FIX_OOO_DROP]"),
              std::vector<std::string>{"[FIX_OOO_DROP] drop out-of-order video frame | pts=2 | behindMs=600 | "
                                       "totalDrop=1"});
    for (int i = 0; i < 45; ++i)
        EXPECT_TRUE(capture->dropOutOfOrder(5, 9000));
    // The 45 further drops are all counted, but only 40 drop lines, the first included, are
    // written in one 10 s span.
    EXPECT_EQ(log_.count("[FIX_OOO_DROP]"), 40);
    advanceMs(10001);
    // After 10001 ms a new span allows a line again. totalDrop is 1 + 45 + 1 = 47.
    EXPECT_TRUE(capture->dropOutOfOrder(6, 9000));
    EXPECT_EQ(log_.count("[FIX_OOO_DROP]"), 41);
    EXPECT_EQ(log_.count("totalDrop=47"), 1);
}

TEST_F(AvMediaSteps, CorruptPacketsAndPicturesAreCountedAndPassed)
{
    auto capture = make();
    PacketHolder packet(900, AV_PKT_FLAG_KEY | AV_PKT_FLAG_CORRUPT, 1234);
    // A key-flagged packet is typed I. The first corrupt event starts the since-first clock at 0,
    // and the packet is passed through.
    capture->recordCorruptPacket(packet.packet);
    EXPECT_EQ(log_.count("[RIST-CORRUPT] pkt type=I(byKeyFlag) | size=1234 | pts=900 | corruptPktTotal=1 | "
                         "sinceFirstCorrupt=0ms | action=passThrough"),
              1);

    const struct
    {
        int decodeErrorFlags;
        int flags;
        const char *type; // null: not corrupt
    } rows[] = {
        {FF_DECODE_ERROR_DECODE_SLICES | FF_DECODE_ERROR_CONCEALMENT_ACTIVE, 0, "slice decode error"},
        {FF_DECODE_ERROR_CONCEALMENT_ACTIVE, 0, "concealment active"},
        {0, AV_FRAME_FLAG_CORRUPT, "frame corrupt flag"},
        {0, 0, nullptr},
    };
    // Rows advance 250 ms each, and the corrupt rows come first, so row k lands 250 * k ms after
    // the corrupt packet.
    std::uint64_t corrupt = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.decodeErrorFlags);
        advanceMs(250);
        FrameHolder frame(4242);
        frame.frame->decode_error_flags = row.decodeErrorFlags;
        frame.frame->flags = row.flags;
        frame.frame->pict_type = AV_PICTURE_TYPE_P;
        // When slice errors and concealment are both set, the slice error names the type. A frame
        // with no flags is not counted and writes nothing.
        capture->recordCorruptFrame(frame.frame);
        if (!row.type) {
            EXPECT_EQ(capture->corruptVideoFrameCount(), corrupt);
            continue;
        }
        ++corrupt;
        EXPECT_EQ(capture->corruptVideoFrameCount(), corrupt);
        EXPECT_EQ(log_.count("[RIST-CORRUPT] frame pictType=P | errType=" + std::string(row.type) +
                             " | decodeErrFlags=" + std::to_string(row.decodeErrorFlags) +
                             " | frameFlags=" + std::to_string(row.flags) + " | pts=4242 | corruptFrameTotal=" +
                             std::to_string(corrupt) + " | sinceFirstCorrupt=" + std::to_string(250 * corrupt) +
                             "ms | outputFrameCnt=0 | action=renderAnyway"),
                  1);
        // Each corrupt frame is rendered anyway and also writes a filter-off line carrying its
        // decode error flags.
        EXPECT_EQ(log_.count("[FILTER-OFF] Video frame " + std::string(row.type) +
                             ", render anyway, decode_error_flags: " + std::to_string(row.decodeErrorFlags)),
                  1);
    }
}

TEST_F(AvMediaSteps, FrameCountersAndTheirReset)
{
    auto capture = make();
    for (int i = 0; i < 3; ++i)
        capture->noteDeliveredVideoFrame();
    FrameHolder corrupt(1);
    corrupt.frame->decode_error_flags = FF_DECODE_ERROR_CONCEALMENT_ACTIVE;
    // The corrupt line reports the three delivered frames as outputFrameCnt=3.
    capture->recordCorruptFrame(corrupt.frame);
    capture->printFrameCounters();
    // Printing does not reset the counters, so both lines are identical.
    capture->printFrameCounters();
    EXPECT_EQ(log_.matching("Video frames: "),
              std::vector<std::string>(2, "Video frames: 3, Audio frames: 0, Corrupt video frames: 1"));
    EXPECT_EQ(log_.count("outputFrameCnt=3"), 1);
    EXPECT_EQ(capture->videoFrameCount(), 3u);
    EXPECT_EQ(capture->corruptVideoFrameCount(), 1u);

    // The reset zeroes the video and corrupt counts and the frames-since-start value in corrupt
    // lines.
    capture->resetFrameCounters();
    EXPECT_EQ(capture->videoFrameCount(), 0u);
    EXPECT_EQ(capture->corruptVideoFrameCount(), 0u);
    capture->recordCorruptFrame(corrupt.frame);
    EXPECT_EQ(log_.count("outputFrameCnt=0"), 1) << "frames since start are zeroed too";
}

TEST_F(AvMediaSteps, OnlyPicturesOfTheStreamsShapeAreCopied)
{
    auto capture = make();
    // A 64x48 stream at 30 fps; pictures of any other size or pixel format are refused.
    configure(*capture, 30, 64, 48);
    const auto picture = [](int width, int height, AVPixelFormat format) {
        AVFrame *frame = allocVideoFrame(width, height, format);
        tavro::test::av::fillPattern(frame, 3);
        return frame;
    };
    // Pictures from allocVideoFrame are released by freeing data[0] and then the frame. The copy
    // from convertVideoFrame is freed with av_frame_free alone.
    const auto release = [](AVFrame *frame) {
        av_freep(&frame->data[0]);
        av_frame_free(&frame);
    };

    // Refused pictures, more than the pool holds: each frame goes back.
    const struct
    {
        int width;
        int height;
        AVPixelFormat format;
    } refused[] = {{32, 24, AV_PIX_FMT_YUV420P}, {128, 96, AV_PIX_FMT_YUV420P}, {64, 48, AV_PIX_FMT_YUV422P}};
    // Eight rounds of three refused shapes make 24 refusals, and every decoded frame remains the
    // caller's to free.
    for (int round = 0; round < 8; ++round) {
        for (const auto &row : refused) {
            AVFrame *decoded = picture(row.width, row.height, row.format);
            EXPECT_EQ(capture->convertVideoFrame(decoded), nullptr) << row.width << " " << row.format;
            release(decoded);
        }
    }
    // One line per 10 s.
    EXPECT_EQ(log_.matching("av_frame_copy failed"),
              std::vector<std::string>{"av_frame_copy failed: Invalid argument | picture=32x24 | frame=64x48 | "
                                       "failures=1"});
    EXPECT_EQ(log_.codeOf("av_frame_copy failed"), AVERROR(EINVAL));
    // After 10 s the next refusal writes again, with the cumulative count 25.
    advanceMs(10000);
    AVFrame *small = picture(32, 24, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(capture->convertVideoFrame(small), nullptr);
    release(small);
    EXPECT_EQ(log_.count("av_frame_copy failed: Invalid argument | picture=32x24 | frame=64x48 | failures=25"), 1);

    AVFrame *decoded = picture(64, 48, AV_PIX_FMT_YUV420P);
    AVFrame *copy = capture->convertVideoFrame(decoded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->width, 64);
    EXPECT_EQ(copy->format, AV_PIX_FMT_YUV420P);
    for (int y = 0; y < 48; ++y) {
        // Rows are compared one at a time over 64 bytes of luma, since the two frames' line sizes
        // may differ.
        ASSERT_EQ(std::memcmp(copy->data[0] + y * copy->linesize[0], decoded->data[0] + y * decoded->linesize[0], 64),
                  0);
    }
    av_frame_free(&copy);
    release(decoded);
}

// ---------------------------------------------------------------- statistics

TEST_F(AvMediaSteps, ArrivalLimitsFollowTheFrameRate)
{
    // For 30 and 25 fps the limits are 1.5 and 0.3 times the nominal interval: 33.3 ms gives late
    // over 50 and burst under 10, and 40 ms gives 60 and 12. Each row puts one gap just past and
    // one exactly at each limit.
    const struct
    {
        int fps;
        std::vector<std::int64_t> gapsUs;
        const char *limits;
        const char *nominal;
    } rows[] = {
        {30, {50001, 50000, 9999, 10000, 33333}, "late(>50ms)=1 | burst(<10ms)=1", "nominal=33.3ms"},
        {0, {49950, 49949, 9988, 9989, 33333}, "late(>50ms)=1 | burst(<10ms)=1", "nominal=33.3ms"},
        {25, {60001, 60000, 11999, 12000, 40000}, "late(>60ms)=1 | burst(<12ms)=1", "nominal=40.0ms"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.fps);
        auto capture = make();
        configure(*capture, row.fps);
        std::int64_t arrival = steadyNs();
        std::int64_t pts = 90000;
        PacketHolder first(pts);
        // The first packet only sets the reference; n=5 counts the five gaps that follow it.
        capture->recordVideoArrival(first.packet, arrival);
        for (std::int64_t gap : row.gapsUs) {
            arrival += gap * 1000;
            pts += 33;
            PacketHolder packet(pts);
            capture->recordVideoArrival(packet.packet, arrival);
        }
        advanceMs(1000);
        capture->logArrivalStats();
        const auto lines = log_.matching("[RIST-ARRIVAL]");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("n=5 | "), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(row.limits), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(row.nominal), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("ptsDeltaMs min=33 p50=33 max=33"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("winMs=1000 | dropped=0 | dev=7"), std::string::npos) << lines[0];
        log_.clear();
    }
}

TEST_F(AvMediaSteps, ArrivalWindows)
{
    auto capture = make();
    std::int64_t arrival = steadyNs();
    std::int64_t pts = 90000;
    auto packetAt = [&](std::int64_t gapUs) {
        arrival += gapUs * 1000;
        pts += 33;
        PacketHolder packet(pts);
        capture->recordVideoArrival(packet.packet, arrival);
    };

    // A window with one packet and no gap writes nothing but starts anew.
    packetAt(0);
    // A window holding one packet and no gap writes no line but restarts at this call.
    advanceMs(1000);
    capture->logArrivalStats();
    EXPECT_EQ(log_.count("[RIST-ARRIVAL]"), 0);
    // 257 gaps of 3 ms each, with pts rising 33 per packet.
    for (int i = 0; i < 257; ++i)
        packetAt(3000);
    // The window restarted at the previous call, so 999 ms is short of a second.
    advanceMs(999);
    capture->logArrivalStats();
    EXPECT_EQ(log_.count("[RIST-ARRIVAL]"), 0) << "the new window is not yet a second old";
    advanceMs(1);
    capture->logArrivalStats();
    // The window keeps 256 gaps and counts the 257th as dropped. Jitter per gap is 3 - 33 = -30,
    // and drift is 257 * -30 = -7710, counted from the lone packet of the silent window onward.
    const auto lines = log_.matching("[RIST-ARRIVAL]");
    ASSERT_EQ(lines.size(), 1u);
    // The 257th gap is counted, not kept.
    EXPECT_EQ(lines[0].rfind("[RIST-ARRIVAL] n=256 | gapMs min=3.0 p50=3.0 p95=3.0 max=3.0 | spread=0.0 | "
                             "late(>50ms)=0 | burst(<10ms)=256 | ptsDeltaMs min=33 p50=33 max=33 | "
                             "jitterMs min=-30.0 p50=-30.0 max=-30.0 | driftMs=",
                             0),
              0u)
        << lines[0];
    // The drift spans the whole run, the silent window included.
    EXPECT_NE(lines[0].find("driftMs=-7710.0 | nominal=33.3ms | winMs=1000 | dropped=1 | dev=7"), std::string::npos)
        << lines[0];
}

TEST_F(AvMediaSteps, PacketLedgers)
{
    auto capture = make();
    using Kind = MediaCaptureImpl::StreamKind;

    // Audio: a packet 600 ms after the previous one is a gap of 600 - 21.
    PacketHolder a1(1000);
    // A 600 ms pts step is an audio anomaly. The gap subtracts the roughly 21 ms that one frame
    // covers, giving 579.
    PacketHolder a2(1600);
    capture->recordPacketLedger(Kind::Audio, a1.packet);
    advanceMs(2000);
    capture->recordPacketLedger(Kind::Audio, a2.packet);
    EXPECT_EQ(log_.matching("[LEDGER_PKT][A]"),
              (std::vector<std::string>{
                  "[LEDGER_PKT][A] cnt=1 | ptsSpan=0 | gap=0 | nopts=0 | corrupt=0 | dev=7",
                  "[LEDGER_PKT][A][anomaly] pts=1600 | dts=1600 | delta=600 | flags=0 | size=100",
                  "[LEDGER_PKT][A] cnt=2 | ptsSpan=600 | gap=579 | nopts=0 | corrupt=0 | dev=7",
              }));

    // Video: a packet without pts is an anomaly; 40 lines per 10 s.
    PacketHolder v1(5000);
    capture->recordPacketLedger(Kind::Video, v1.packet);
    PacketHolder noPts(AV_NOPTS_VALUE);
    for (int i = 0; i < 41; ++i)
        capture->recordPacketLedger(Kind::Video, noPts.packet);
    // The 41 anomalies write only 40 lines within 10 s.
    EXPECT_EQ(log_.count("[LEDGER_PKT][V][anomaly]"), 40);
    EXPECT_EQ(log_.count("[LEDGER_PKT][V][anomaly] pts=" + std::to_string(AV_NOPTS_VALUE) + " | dts=" +
                         std::to_string(AV_NOPTS_VALUE) + " | delta=-1 | flags=0 | size=100"),
              40);
    advanceMs(10001);
    PacketHolder v2(5033, AV_PKT_FLAG_CORRUPT);
    capture->recordPacketLedger(Kind::Video, v2.packet);
    EXPECT_EQ(log_.count("[LEDGER_PKT][V][anomaly]"), 41);
    // ptsSpan is 5033 - 5000, with no-pts packets left out. A 33 ms video step is no gap, and cnt
    // counts all 43 packets.
    EXPECT_EQ(log_.count("[LEDGER_PKT][V] cnt=43 | ptsSpan=33 | gap=0 | nopts=41 | corrupt=1 | dev=7"), 1);
}

TEST_F(AvMediaSteps, SourceLedgers)
{
    auto capture = make();

    // Video: a picture 150 ms behind the newest opens a burst; it closes at
    // the first in-order picture more than 1 s after the last one behind.
    const struct
    {
        std::int64_t pts;
        std::int64_t afterMs;
    } pictures[] = {{1000, 0}, {1033, 33}, {1066, 33}, {916, 33}, {1100, 500}, {1133, 501}};
    for (const auto &picture : pictures) {
        advanceMs(picture.afterMs);
        FrameHolder frame(0);
        // Picture 916 is 150 behind the newest, 1066, and opens a burst. 1100 comes 500 ms after
        // it and does not close the burst. 1133 comes 1001 ms after it and closes it.
        capture->recordVideoSourceFrame(picture.pts, picture.pts, frame.frame);
        if (picture.pts == 1100) {
            EXPECT_EQ(log_.count("[LEDGER_SRC][V][ooo]"), 0);
        }
    }
    // The burst holds one behind picture, so burstWallMs is 0. The two pictures kept after it are
    // 1100 and 1133, and the largest kept gap is 1100 - 1066 = 34.
    EXPECT_EQ(log_.matching("[LEDGER_SRC][V][ooo]"),
              std::vector<std::string>{"[LEDGER_SRC][V][ooo] burst#1 | oooFrames=1 | maxBehindMs=150 | "
                                       "burstWallMs=0 | keptFrames=2 | maxKeptGapMs=34 | totalOoo=1"});
    EXPECT_EQ(log_.count("[LEDGER_SRC][V][anomaly] pts=916 | prev=1066 | delta=-150 | decErr=0 | fFlags=0"), 1);

    // Audio: 1024-sample frames; a frame 600 ms after the previous one hides
    // 600 - 21 ms.
    FrameHolder a1(50000);
    FrameHolder a2(50600);
    // Each 1024-sample frame at 48 kHz lasts about 21.3 ms, so two frames carry 42 ms of content.
    for (AVFrame *frame : {a1.frame, a2.frame}) {
        frame->sample_rate = 48000;
        frame->nb_samples = 1024;
        advanceMs(2000);
        capture->recordAudioSourceFrame(frame);
    }
    // Slip is the pts span minus content, 600 - 42 = 558, and gap is 600 - 21 = 579.
    EXPECT_EQ(log_.matching("[LEDGER_SRC][A]").back(),
              "[LEDGER_SRC][A] contentMs=42 | ptsSpan=600 | slip=558 | gap=579 | hidden=-21 | dev=7");
}

TEST_F(AvMediaSteps, FrameRateWindow)
{
    auto capture = make();
    // The first call opens the window at the start time.
    capture->logFpsStats();
    for (int i = 0; i < 25; ++i)
        capture->noteDeliveredVideoFrame();
    advanceMs(999);
    capture->logFpsStats();
    EXPECT_EQ(log_.count("[RIST-FPS]"), 0);
    advanceMs(1);
    capture->logFpsStats();
    // Without configure the set rate is 30, so 25 frames in 1000 ms leave a deficit of 5. -1 means
    // no corrupt event yet.
    EXPECT_EQ(log_.matching("[RIST-FPS]"),
              std::vector<std::string>{"[RIST-FPS] realFps=25.0 | setFps=30 | deficit=5.0 | winMs=1000 | "
                                       "corruptFrameWnd=0 | corruptPktWnd=0 | corruptFrameTotal=0 | "
                                       "corruptPktTotal=0 | sinceFirstCorrupt=-1ms | dev=7"});
}

TEST_F(AvMediaSteps, AudioFlowIsSampledOncePer250Frames)
{
    auto capture = make();
    int calls = 0;
    // The audio frame count is likewise shared, so calls repeat until a sample appears; samples
    // are 250 frames apart.
    while (log_.count("[FLOW-NET-A]") == 0 && calls < 251) {
        capture->logAudioFlow(kEpochMs - 80);
        ++calls;
    }
    ASSERT_EQ(log_.count("[FLOW-NET-A]"), 1);
    EXPECT_EQ(log_.matching("[FLOW-NET-A]")[0].rfind("[FLOW-NET-A] captureDelay=80ms | pts=" +
                                                         std::to_string(kEpochMs - 80) +
                                                         " | wallClock=" + std::to_string(kEpochMs) + " | frameN=",
                                                     0),
              0u);
    for (int i = 0; i < 250; ++i)
        capture->logAudioFlow(kEpochMs - 80);
    EXPECT_EQ(log_.count("[FLOW-NET-A]"), 2);
}

// ---------------------------------------------------------------- lifecycle without a stream

TEST_F(AvMediaSteps, LifecycleWithoutAStream)
{
    auto capture = make();
    // An empty URL is refused before any FFmpeg call, writing one line with code 0.
    EXPECT_FALSE(capture->open(StreamOpenParams{}));
    EXPECT_EQ(log_.entries(), (std::vector<std::pair<std::string, int>>{{"Stream URL is empty", 0}}))
        << "no FFmpeg call, nothing else logged";
    capture->startCapture();
    // Capture does not start without a successful open, and no thread line is written.
    EXPECT_EQ(log_.count("Not initialized, cannot start capture"), 1);
    EXPECT_EQ(log_.count("[Thread]"), 0);
    EXPECT_FALSE(capture->setAudioDelayMs(100));
    EXPECT_EQ(capture->audioStreamIndex(), -1);
    capture->stop();
    // stop may be called repeatedly, and each call writes its line.
    capture->stop();
    EXPECT_EQ(log_.count("MediaCaptureImpl stopped"), 2);
}

TEST_F(AvMediaSteps, OnlyRistIsOpened)
{
    // A file that FFmpeg could read is refused: the listening port is open to
    // anyone, and what arrives must not make FFmpeg open anything else.
    const std::string path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/clip.nut";
    // Three raw YUV420 frames of 64 * 48 * 3 / 2 = 4608 bytes each, in a container FFmpeg can
    // read.
    ASSERT_TRUE(tavro::test::av::writeFile(
        path, tavro::test::av::rawVideoNut(64, 48, AV_PIX_FMT_YUV420P, std::vector<int>(3, 64 * 48 * 3 / 2))));
    for (const std::string &url : {path, "file:" + path}) {
        SCOPED_TRACE(url);
        auto capture = make();
        StreamOpenParams params;
        params.url = url;
        params.width = 64;
        params.height = 48;
        EXPECT_FALSE(capture->open(params));
        // Both the bare path and the file: URL fail inside avformat_open_input.
        EXPECT_EQ(log_.count("avformat_open_input failed: "), 1);
        EXPECT_EQ(log_.count("Stream opened successfully"), 0);
        log_.clear();
    }
}

} // namespace
