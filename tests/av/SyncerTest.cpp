#include "AvProbe.h"
#include "RtmpServer.h"
#include "SyncerTestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace tavro::test::av;

// The recorder's and the pusher's audio flags: check thread, counter mode.
constexpr int kOwnerFlags = 6;
// Raw timestamps of the tests start here; the intake drops the first second.
constexpr std::int64_t kStart = 100'000;
constexpr std::int64_t kFirstKept = kStart + 1000;

// The raw timestamp of picture i after the first kept one, at 30 fps.
std::int64_t framePts(int i)
{
    return kFirstKept + (std::int64_t{i} * 1000 + 15) / 30;
}

class AvSyncer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
        dir_ = tavro::test::makeTempDir("tavro-sync-");
    }
    void TearDown() override { tavro::test::removeTree(dir_); }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    // Opens the output and starts the video timeline: the frame at kStart
    // opens the start-up drop, the one at kFirstKept is the first written.
    static void start(SyncerHarness &h, const std::string &url, const EncoderConfig &config, int segmentS = 0)
    {
        PusherErrInfo_T err;
        ASSERT_TRUE(h.syncer->addOutput(url, &config, &err, segmentS));
        h.video(kStart);
        h.videoWritten(kFirstKept);
    }

    std::string dir_;
};

// Pushes picture i at 30 fps and, before it, the audio up to its time.
class AvPacer
{
public:
    explicit AvPacer(SyncerHarness &h) : h_(h) {}
    void picture(int i)
    {
        audioUntil(framePts(i));
        h_.videoWritten(framePts(i), i);
    }
    void audioUntil(std::int64_t pts)
    {
        for (; kFirstKept + samples_ * 1000 / 48000 <= pts; samples_ += 1024)
            h_.audio(kFirstKept + samples_ * 1000 / 48000);
    }

private:
    SyncerHarness &h_;
    std::int64_t samples_ = 0;
};

// --------------------------------------------------------------- start

TEST_F(AvSyncer, SegmentedOutputOpensNothingUntilTheFirstPicture)
{
    SyncerHarness h(std::make_shared<VXSyncer>(true, true, std::string()));
    const std::string requested = path("TAVRO-REC-20240101-101010.mp4");
    const EncoderConfig config = smallConfig();
    PusherErrInfo_T err{9, 9};
    ASSERT_TRUE(h.syncer->addOutput(requested, &config, &err, 60));
    EXPECT_EQ(err.errType, 0);
    EXPECT_EQ(h.syncer->currentOutputPath(), "");
    EXPECT_EQ(h.tap.avLog().count("init fps=30 resolution=160x120 channel=2 audioCompFlags=0x7 videoCompensate=1"), 1);
    EXPECT_EQ(h.tap.avLog().count("[SEGMENT] enabled, durationMs=60000 basePath=" + path("TAVRO-REC-20240101-101010") +
                                  " ext=.mp4 dirHead=" + path("TAVRO-REC-")),
              1);
    h.video(kStart);
    h.videoWritten(kFirstKept);
    const std::string segment = h.syncer->currentOutputPath();
    EXPECT_EQ(segment.rfind(path("TAVRO-REC-"), 0), 0u) << segment;
    EXPECT_EQ(segment.size(), requested.size()) << segment;
    EXPECT_EQ(h.tap.avLog().count("drop Video Manually pts: " + std::to_string(kStart)), 1);
    EXPECT_TRUE(h.syncer->removeOutput(requested));
    EXPECT_EQ(h.tap.avLog().count("VXSyncer::stop 1"), 1);
    EXPECT_TRUE(std::filesystem::exists(segment));
}

TEST_F(AvSyncer, FirstOutputWithoutAFrameRateIsRefused)
{
    SyncerHarness h(true, kOwnerFlags);
    EncoderConfig config = smallConfig();
    config.fps = 0;
    PusherErrInfo_T err;
    EXPECT_FALSE(h.syncer->addOutput(path("a.mkv"), &config, &err, 0));
    EXPECT_EQ(err.errType, 4);
    EXPECT_EQ(err.errCode, -1);
}

// --------------------------------------------------------------- video timeline

// At 2 fps one output frame is 500 ms, and every written picture after the
// first reports its duration: the reports are the written timeline.
class AvSyncerTimeline : public AvSyncer, public ::testing::WithParamInterface<bool>
{
};

TEST_P(AvSyncerTimeline, SplicesSkipsDuplicatesAndFillsSmallHoles)
{
    const bool recorder = GetParam();
    SyncerHarness h(recorder, kOwnerFlags);
    const std::string file = path("timeline.mkv");
    start(h, file, smallConfig(160, 120, 2));
    const auto at = [](std::int64_t ms) { return kFirstKept + ms; };
    h.videoWritten(at(500), 1);  // index 1
    h.videoWritten(at(1000), 2); // index 2
    h.videoWritten(at(1010), 3); // index 2 again, newer: sent as 3
    h.videoWritten(at(1020), 4); // index 2, one below the last: spliced to 4
    h.videoWritten(at(1030), 5); // index 2, two below: a duplicate, dropped
    h.videoWritten(at(3000), 6); // index 6: a hole of 1
    h.videoWritten(at(4500), 7); // index 9: a hole of 2
    h.clock.closeGate();
    h.videoWritten(at(6500), 8); // index 13: a hole of 3, never filled
    // Held at its clock read, the send thread finds a backlog of three
    // behind the next frame, whose hole of 2 is then left.
    h.video(at(8000), 9);  // index 16
    h.video(at(8500), 10); // 17
    h.video(at(9000), 11); // 18
    h.video(at(9500), 12); // 19
    const int reads = h.clock.videoReads();
    h.clock.openGate();
    ASSERT_TRUE(h.clock.waitVideoReads(reads + 1));
    h.syncer->removeOutput(file);

    const std::vector<std::int64_t> written =
        recorder ? std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16, 17, 18, 19}
                 : std::vector<std::int64_t>{0, 1, 2, 3, 4, 6, 9, 13, 16, 17, 18, 19};
    std::vector<std::uint64_t> reported;
    for (std::size_t i = 1; i < written.size(); ++i)
        reported.push_back(static_cast<std::uint64_t>(written[i] * 500));
    EXPECT_EQ(h.durations(file), reported);

    const std::vector<ProbedPacket> packets = probePackets(file, "video");
    ASSERT_EQ(packets.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_NEAR(packets[i].ptsTime, written[i] * 0.5, 1e-3) << i;

    EXPECT_EQ(h.loggedValue("===videoMicroSpliceCnt_ count:"), 1);
    EXPECT_EQ(h.loggedValue("===videoDupPtsSkipCnt_ count:"), 1);
    EXPECT_EQ(h.loggedValue("===videoCompensateCnt_ count:"), recorder ? 3 : 0);
    if (recorder) {
        EXPECT_EQ(h.tap.avLog().count("[COMP] encode overload: skip filling gap=3 donePts=9 thisPts=13 backlog=0"), 1);
        EXPECT_EQ(h.tap.avLog().count("[COMP] encode overload: skip filling gap=2 donePts=13 thisPts=16 backlog=3 "
                                      "totalSkip=5"),
                  1);
    }
}

INSTANTIATE_TEST_SUITE_P(Owners, AvSyncerTimeline, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Recorder" : "Pusher");
                         });

// --------------------------------------------------------------- segments

TEST_F(AvSyncer, SixtySecondSegmentsAtThirtyFps)
{
    SyncerHarness h(true, kOwnerFlags);
    const std::string requested = path("TAVRO-REC-20240101-101010.mp4");
    const EncoderConfig config = smallConfig(96, 64, 30);
    start(h, requested, config, 60);
    const std::string first = h.syncer->currentOutputPath();
    std::int64_t audioPts = kFirstKept;
    std::int64_t audioSamples = 0;
    // Pictures 1..1830 after the first; the audio that goes with them.
    for (int i = 1; i <= 1830; ++i) {
        const std::int64_t pts = kFirstKept + (i * 1000 + 15) / 30;
        for (; audioPts <= pts; audioSamples += 1024, audioPts = kFirstKept + audioSamples * 1000 / 48000)
            h.audio(audioPts);
        h.videoWritten(pts, i, 96, 64);
    }
    ASSERT_TRUE(h.waitEvent(PUSHER_EVENT_SEGMENT_COMPLETED));
    const std::string second = h.syncer->currentOutputPath();
    h.syncer->removeOutput(requested);

    // Opened within the same second: the second file must not replace the first.
    EXPECT_NE(second, first);
    const std::vector<SyncerEvent> events = h.events();
    const auto completed = std::find_if(events.begin(), events.end(),
                                        [](const SyncerEvent &e) { return e.event == PUSHER_EVENT_SEGMENT_COMPLETED; });
    ASSERT_NE(completed, events.end());
    EXPECT_EQ(completed->url, first);

    const std::vector<ProbedPacket> firstVideo = probePackets(first, "video");
    ASSERT_EQ(firstVideo.size(), 1801u);
    EXPECT_NEAR(firstVideo.front().ptsTime, 0.0, 1e-3);
    EXPECT_NEAR(firstVideo.back().ptsTime, 60.0, 1e-3);
    const std::vector<ProbedPacket> secondVideo = probePackets(second, "video");
    ASSERT_EQ(secondVideo.size(), 30u);
    EXPECT_TRUE(secondVideo.front().key);
    // The rotation drains the buffered audio into the closing file.
    const std::vector<ProbedPacket> firstAudio = probePackets(first, "audio");
    ASSERT_FALSE(firstAudio.empty());
    EXPECT_NEAR(firstAudio.front().ptsTime, 0.0, 0.05);
    EXPECT_NEAR(firstAudio.back().ptsTime, 60.0, 0.15);

    EXPECT_EQ(h.tap.avLog().count("[SEGMENT] threshold reached elapsedMs=60000 rotating"), 1);
    EXPECT_EQ(h.tap.avLog().count("[SEG-OPEN#1] videoBasePts="), 1);
    // The next file's first picture is written with relative pts 1.
    EXPECT_EQ(h.tap.avLog().count("[SEG-V#1] frame#1 encodedPts=1 (33ms)"), 1);
}

TEST_F(AvSyncer, TheFirstFileKeepsTheAudioCapturedWhileItOpens)
{
    SyncerHarness h(true, kOwnerFlags);
    std::mutex mutex;
    std::condition_variable changed;
    bool opening = false;
    bool released = false;
    h.syncer->setSegmentOpenHook([&](const std::string &) {
        std::unique_lock<std::mutex> lock(mutex);
        opening = true;
        changed.notify_all();
        changed.wait_for(lock, 20s, [&] { return released; });
    });
    const std::string requested = path("TAVRO-REC-20240101-101010.mp4");
    const EncoderConfig config = smallConfig();
    PusherErrInfo_T err;
    ASSERT_TRUE(h.syncer->addOutput(requested, &config, &err, 60));
    // The first audio frame's arrival report takes the video lock, which the
    // open holds: this one is reported, and refused as older than the video.
    h.audio(kStart - 100);
    h.video(kStart);
    const int reads = h.clock.videoReads();
    h.video(kFirstKept);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return opening; }));
    }
    // Half a second of audio arrives while the file is still opening.
    AvPacer pacer(h);
    pacer.audioUntil(framePts(15));
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    ASSERT_TRUE(h.clock.waitVideoReads(reads + 1));
    const std::string file = h.syncer->currentOutputPath();
    for (int i = 1; i <= 30; ++i)
        pacer.picture(i);
    EXPECT_TRUE(h.syncer->removeOutput(requested));

    EXPECT_EQ(h.tap.avLog().count("[NO-ENC-DROP]"), 0);
    const std::vector<ProbedPacket> video = probePackets(file, "video");
    ASSERT_EQ(video.size(), 31u);
    const std::vector<ProbedPacket> audio = probePackets(file, "audio");
    ASSERT_FALSE(audio.empty());
    // The audio starts with the first picture and lasts as long as the
    // pictures; the encoder keeps its last chunk or two.
    EXPECT_NEAR(audio.front().ptsTime, 0.0, 0.05);
    EXPECT_NEAR(audio.back().ptsTime, video.back().ptsTime, 0.1);
}

// --------------------------------------------------------------- outputs

TEST_F(AvSyncer, RemovingOneOfTwoOutputsKeepsThePushWriting)
{
    tavro::test::RtmpServer server;
    ASSERT_TRUE(server.running()) << server.error();
    SyncerHarness h(false, kOwnerFlags);
    const std::string file = path("a.mkv");
    const std::string push = server.url("STREAMKEY7");
    const EncoderConfig config = smallConfig();
    PusherErrInfo_T err;
    ASSERT_TRUE(h.syncer->addOutput(file, &config, &err, 0));
    // Added last, the push is the syncer's latest output.
    ASSERT_TRUE(h.syncer->addOutput(push, &config, &err, 0));
    h.video(kStart);
    // With audio, so that the muxer's interleaving sends the video on.
    AvPacer pacer(h);
    for (int i = 0; i < 30; ++i)
        pacer.picture(i);
    EXPECT_TRUE(h.syncer->removeOutput(file));
    EXPECT_EQ(h.tap.avLog().count("VXSyncer::stop 1"), 0);
    for (int i = 30; i < 150; ++i)
        pacer.picture(i);
    EXPECT_TRUE(h.syncer->removeOutput(push));
    EXPECT_EQ(h.tap.avLog().count("VXSyncer::stop 1"), 1);
    EXPECT_TRUE(h.syncer->removeOutput(push)); // nothing left, already stopped
    EXPECT_EQ(h.tap.avLog().count("VXSyncer::stop 1"), 1);

    for (const SyncerEvent &e : h.events()) {
        EXPECT_NE(e.event, PUSHER_EVENT_VIDEO_WRITE_ERROR) << e.url;
        EXPECT_NE(e.event, PUSHER_EVENT_AUDIO_WRITE_ERROR) << e.url;
    }
    ASSERT_TRUE(server.waitForLog("disconnect", 10s));
    EXPECT_EQ(probePackets(file, "video").size(), 30u);
    // Every picture went to the push without a failure: 30 to both outputs,
    // 120 to the push alone.
    EXPECT_EQ(h.loggedValue("===sentVideoFrames_ count:"), 30 * 2 + 120);
    // The server recorded the push. How many pictures arrive depends on how
    // far the encoder got before the stop interrupted it (the muxer still
    // holds the last ones for interleaving with audio), so only the arrival
    // is checked here; the count above shows nothing was refused.
    EXPECT_GT(probePackets(server.recordPath("STREAMKEY7"), "video").size(), 0u);
}

// A busy machine leaves pictures queued and audio in the FIFO when the
// recording is stopped: they were captured before the click and belong in
// the file.
TEST_F(AvSyncer, ClosingTheLastFileWritesWhatTheSendThreadsStillHold)
{
    SyncerHarness h(false, kOwnerFlags);
    const std::string file = path("held.mkv");
    const EncoderConfig config = smallConfig();
    start(h, file, config);
    // Two seconds in one frame: over ninety chunks for the audio send thread.
    h.audio(kFirstKept, 96000);
    h.clock.closeGate();
    h.videoWritten(framePts(1), 1);
    for (int i = 2; i <= 6; ++i)
        h.video(framePts(i), i);

    auto closing = std::async(std::launch::async, [&] { return h.syncer->removeOutput(file); });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (h.tap.avLog().count("VXSyncer::stop 1") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    h.clock.openGate();
    ASSERT_EQ(closing.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(closing.get());

    EXPECT_EQ(probePackets(file, "video").size(), 7u);
    // Every whole chunk is written; the encoder keeps its last one or two.
    EXPECT_GE(probePackets(file, "audio").size(), 90u);
    EXPECT_EQ(h.tap.avLog().count("[NO-ENC-DROP]"), 0);
}

TEST_F(AvSyncer, AFailingPushIsDroppedAndTheFileKeepsItsVideo)
{
    tavro::test::RtmpServer server;
    ASSERT_TRUE(server.running()) << server.error();
    SyncerHarness h(false, kOwnerFlags);
    const std::string file = path("b.mkv");
    const std::string push = server.url("STREAMKEY8");
    const EncoderConfig config = smallConfig();
    PusherErrInfo_T err;
    ASSERT_TRUE(h.syncer->addOutput(push, &config, &err, 0));
    ASSERT_TRUE(h.syncer->addOutput(file, &config, &err, 0));
    h.video(kStart);
    AvPacer pacer(h);
    int pictures = 0;
    for (; pictures < 10; ++pictures)
        pacer.picture(pictures);
    server.kill();
    for (; pictures < 600 && !h.waitEvent(PUSHER_EVENT_VIDEO_WRITE_ERROR, 0ms); ++pictures)
        pacer.picture(pictures);
    ASSERT_TRUE(h.waitEvent(PUSHER_EVENT_VIDEO_WRITE_ERROR, 1s));
    for (int more = 0; more < 20; ++more, ++pictures)
        pacer.picture(pictures);
    h.syncer->removeOutput(push);
    h.syncer->removeOutput(file);

    std::vector<SyncerEvent> events;
    for (const SyncerEvent &e : h.events())
        if (e.event == PUSHER_EVENT_VIDEO_WRITE_ERROR)
            events.push_back(e);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].url, push); // the owner's own URL, to match its output
    EXPECT_EQ(events[0].info.errType, 2);
    EXPECT_LT(events[0].info.errCode, 0);
    EXPECT_EQ(probePackets(file, "video").size(), static_cast<std::size_t>(pictures));
    EXPECT_EQ(h.tap.avLog().count("output dropped: rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live/***"),
              1);
    for (const std::string &line : h.tap.allLines())
        EXPECT_EQ(line.find("STREAMKEY8"), std::string::npos) << line;
}

TEST_F(AvSyncer, APushThatNeverAnswersLeavesTheOtherOutputsTheirFrames)
{
    tavro::test::SilentServer server;
    ASSERT_TRUE(server.running());
    SyncerHarness h(false, kOwnerFlags);
    const std::string file = path("kept.mkv");
    const EncoderConfig config = smallConfig();
    start(h, file, config);
    int pictures = 1;
    const auto addPush = [&](const std::string &key) {
        return std::async(std::launch::async, [&h, &config, url = server.url(key)] {
            PusherErrInfo_T err{9, 9};
            const bool added = h.syncer->addOutput(url, &config, &err, 0);
            return std::make_pair(added, err);
        });
    };

    {
        // The open gives up by its deadline; the file gets its pictures
        // while it waits.
        const ShortDeadlines deadlines(3s, 5s);
        auto adding = addPush("NEVERKEY1");
        ASSERT_TRUE(server.waitForConnections(1, 10s));
        for (; pictures < 6; ++pictures)
            h.videoWritten(framePts(pictures), pictures);
        EXPECT_EQ(adding.wait_for(0s), std::future_status::timeout) << "the file waited for the push";
        ASSERT_EQ(adding.wait_for(10s), std::future_status::ready);
        const auto [added, err] = adding.get();
        EXPECT_FALSE(added);
        EXPECT_EQ(err.errType, 1);
        EXPECT_EQ(err.errCode, AVERROR_EXIT);
    }
    {
        // interruptOutput reaches a push that is still opening.
        const ShortDeadlines deadlines(60s, 5s);
        auto adding = addPush("NEVERKEY2");
        ASSERT_TRUE(server.waitForConnections(2, 10s));
        h.videoWritten(framePts(pictures), pictures);
        ++pictures;
        h.syncer->interruptOutput();
        ASSERT_EQ(adding.wait_for(10s), std::future_status::ready);
        const auto [added, err] = adding.get();
        EXPECT_FALSE(added);
        EXPECT_EQ(err.errCode, AVERROR_EXIT);
    }
    h.videoWritten(framePts(pictures), pictures);
    ++pictures;
    EXPECT_EQ(h.syncer->currentOutputPath(), file);
    h.syncer->removeOutput(file);

    EXPECT_EQ(probePackets(file, "video").size(), static_cast<std::size_t>(pictures));
    EXPECT_EQ(h.tap.avLog().count("Start encoder error"), 2);
    EXPECT_EQ(h.tap.avLog().count("Stream output did not answer within 3000 ms: rtmp://127.0.0.1:" +
                                  std::to_string(server.port()) + "/live/***"),
              1);
    for (const SyncerEvent &e : h.events())
        EXPECT_NE(e.event, PUSHER_EVENT_VIDEO_WRITE_ERROR) << e.url;
}

// A 1080p picture whose luma is 30 + 20 n throughout, in a buffer of the
// pool (which lends the buffer given back last first).
AVFrame *numberedPicture(AVBufferPool *pool, int number, std::int64_t pts)
{
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 1920;
    frame->height = 1080;
    frame->buf[0] = av_buffer_pool_get(pool);
    av_image_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, AV_PIX_FMT_YUV420P, 1920, 1080, 1);
    std::memset(frame->data[0], 30 + 20 * number, std::size_t(1920) * 1080);
    std::memset(frame->data[1], 128, std::size_t(960) * 540);
    std::memset(frame->data[2], 128, std::size_t(960) * 540);
    frame->pts = pts;
    frame->time_base = {1, 1000};
    return frame;
}

// The number of each picture of the file's video, in order, read from the
// middle of its luma.
std::vector<int> pictureNumbers(const std::string &file)
{
    std::vector<int> numbers;
    AVFormatContext *input = nullptr;
    if (avformat_open_input(&input, file.c_str(), nullptr, nullptr) < 0)
        return numbers;
    const int stream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec *codec = stream >= 0 ? avcodec_find_decoder(input->streams[stream]->codecpar->codec_id) : nullptr;
    AVCodecContext *decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *picture = av_frame_alloc();
    if (decoder && avcodec_parameters_to_context(decoder, input->streams[stream]->codecpar) >= 0
        && avcodec_open2(decoder, codec, nullptr) >= 0) {
        const auto drain = [&] {
            while (avcodec_receive_frame(decoder, picture) >= 0) {
                const int luma = picture->data[0][std::size_t(picture->height / 2) * picture->linesize[0]
                                                  + std::size_t(picture->width / 2)];
                numbers.push_back(int(std::lround((luma - 30) / 20.0)));
            }
        };
        while (av_read_frame(input, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0)
                drain();
            av_packet_unref(packet);
        }
        avcodec_send_packet(decoder, nullptr);
        drain();
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return numbers;
}

// Pictures in buffers that their pool lends again as soon as they are given
// back reach the file as they were pushed, a hole filled with the picture
// before it included: the encoders never see a buffer that was lent again.
TEST_F(AvSyncer, PooledPicturesReachTheFileAsPushedHolesFilledWithThePictureBefore)
{
    AVBufferPool *pool = av_buffer_pool_init(av_image_get_buffer_size(AV_PIX_FMT_YUV420P, 1920, 1080, 1), nullptr);
    SyncerHarness h(true, kOwnerFlags);
    const std::string file = path("pooled.mkv");
    PusherErrInfo_T err;
    const EncoderConfig config = smallConfig(1920, 1080);
    ASSERT_TRUE(h.syncer->addOutput(file, &config, &err, 0));
    const auto push = [&](int number, std::int64_t pts) {
        const int reads = h.clock.videoReads();
        h.syncer->pushVideoFrame(1, numberedPicture(pool, number, pts));
        ASSERT_TRUE(h.clock.waitVideoReads(reads + 1));
    };
    // Dropped by the intake's first second.
    h.syncer->pushVideoFrame(1, numberedPicture(pool, 9, kStart));
    for (int number : {0, 1, 2, 4, 5, 6, 8})
        push(number, framePts(number));
    h.syncer->removeOutput(file);
    av_buffer_pool_uninit(&pool);

    EXPECT_EQ(pictureNumbers(file), (std::vector<int>{0, 1, 2, 2, 4, 5, 6, 6, 8}));
}

TEST_F(AvSyncer, ARestartedSyncerFreesItsBuffersAgain)
{
    const auto heapInUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
    };
    // Start, stop, start, stop and destroy: what the pusher does after a
    // failed first push.
    const auto run = [&](int starts) {
        SyncerHarness h(false, kOwnerFlags);
        const EncoderConfig config = smallConfig();
        std::int64_t pts = kFirstKept;
        for (int i = 0; i < starts; ++i) {
            const std::string file = path("restart" + std::to_string(i) + ".mkv");
            PusherErrInfo_T err;
            ASSERT_TRUE(h.syncer->addOutput(file, &config, &err, 0));
            if (i == 0)
                h.video(kStart);
            for (int picture = 0; picture < 5; ++picture, pts += 33) {
                h.audio(pts);
                h.videoWritten(pts, picture);
            }
            h.syncer->removeOutput(file);
            EXPECT_GT(probePackets(file, "video").size(), 0u) << i;
        }
        EXPECT_EQ(h.tap.avLog().count("VXSyncer::stop 1"), starts);
    };
    run(1); // what the process sets up once
    const std::int64_t before = heapInUse();
    run(2);
    // The audio FIFO alone is 8 MB.
    EXPECT_LT(heapInUse() - before, 2'000'000);
}

TEST_F(AvSyncer, AVideoSendThreadThatEndsTellsEveryOutput)
{
    SyncerHarness h(false, kOwnerFlags);
    const std::string first = path("first.mkv");
    const std::string second = path("second.mkv");
    const EncoderConfig config = smallConfig();
    PusherErrInfo_T err;
    ASSERT_TRUE(h.syncer->addOutput(first, &config, &err, 0));
    start(h, second, config);
    // A picture without a size cannot be scaled: the send thread ends.
    AVFrame *empty = av_frame_alloc();
    empty->format = AV_PIX_FMT_YUV420P;
    empty->pts = framePts(1);
    empty->time_base = {1, 1000};
    h.syncer->pushVideoFrame(1, empty);
    // Every output is told under the syncer's locks, before a removal.
    ASSERT_TRUE(h.waitEvent(PUSHER_EVENT_VIDEO_WRITE_ERROR, 10s));
    EXPECT_EQ(h.tap.avLog().count("===videoSwscale failed"), 1);
    h.syncer->removeOutput(first);
    h.syncer->removeOutput(second);

    std::vector<std::string> told;
    for (const SyncerEvent &e : h.events()) {
        if (e.event != PUSHER_EVENT_VIDEO_WRITE_ERROR)
            continue;
        told.push_back(e.url);
        EXPECT_EQ(e.info.errType, 2);
        EXPECT_EQ(e.info.errCode, -1);
    }
    EXPECT_EQ(told, (std::vector<std::string>{first, second}));
}

TEST_F(AvSyncer, ASegmentThatCannotBeOpenedIsReportedAndEndsTheVideo)
{
    SyncerHarness h(true, kOwnerFlags);
    const std::string requested = path("missing/TAVRO-REC-20240101-101010.mp4");
    const EncoderConfig config = smallConfig();
    PusherErrInfo_T err;
    ASSERT_TRUE(h.syncer->addOutput(requested, &config, &err, 60));
    h.video(kStart);
    h.video(kFirstKept);
    ASSERT_TRUE(h.waitEvent(PUSHER_EVENT_SEGMENT_ERROR, 10s));
    // The audio goes on without a file to take it.
    for (int k = 0; k < 3; ++k)
        h.audio(kFirstKept + k * 1024 * 1000 / 48000);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (h.tap.avLog().count("[NO-ENC-DROP]") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GT(h.tap.avLog().count("[NO-ENC-DROP]"), 0);
    h.syncer->removeOutput(requested);

    std::vector<SyncerEvent> failures;
    for (const SyncerEvent &e : h.events()) {
        EXPECT_NE(e.event, PUSHER_EVENT_VIDEO_WRITE_ERROR) << "the segment reported itself";
        if (e.event == PUSHER_EVENT_SEGMENT_ERROR)
            failures.push_back(e);
    }
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].url.rfind(path("missing/TAVRO-REC-"), 0), 0u) << failures[0].url;
    EXPECT_EQ(failures[0].info.errType, 1);
    EXPECT_EQ(failures[0].info.errCode, AVERROR(ENOENT));
    EXPECT_EQ(h.tap.avLog().count("[SEGMENT] first encoder start failed ret="), 1);
    EXPECT_EQ(h.syncer->currentOutputPath(), "");
}

// --------------------------------------------------------------- audio

struct DriftCase
{
    double ppm;
    // Samples dropped per 1024-sample chunk.
    double perChunk;
};

class AvSyncerDrift : public AvSyncer, public ::testing::WithParamInterface<DriftCase>
{
};

TEST_P(AvSyncerDrift, DropsSamplesAtTheConfiguredRate)
{
    SyncerHarness h(true, kOwnerFlags);
    h.syncer->setAudioDropPpm(GetParam().ppm);
    const std::string file = path("drift.mkv");
    start(h, file, smallConfig());
    constexpr std::int64_t kFrames = 9000;
    for (std::int64_t k = 0; k < kFrames; ++k)
        h.audio(kFirstKept + k * 1024 * 1000 / 48000);
    h.syncer->removeOutput(file);

    // Every sample that went in was converted, dropped against the drift,
    // drained from a full FIFO, or is still in the FIFO at the end.
    const std::int64_t producedMs = h.loggedValue("===audioDuration:");
    const std::int64_t remainMs = h.loggedValue("fifoRemain=");
    const std::int64_t drainedBlocks = h.tap.avLog().count("========Audio dropped frame!");
    ASSERT_GT(producedMs, 0);
    const std::int64_t drops = kFrames * 1024 - (producedMs + remainMs) * 48;
    const double convertedChunks = static_cast<double>(producedMs * 48 - drainedBlocks * 1024) / 1024;
    // Millisecond figures: each is exact to 48 samples.
    EXPECT_NEAR(static_cast<double>(drops), GetParam().perChunk * convertedChunks, 100.0)
        << "converted chunks " << convertedChunks;
    EXPECT_EQ(h.tap.avLog().count("[VX-ADROP] applied=1 "), GetParam().ppm > 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, AvSyncerDrift,
                         ::testing::Values(DriftCase{0.0, 0.0}, DriftCase{100.0, 0.1024}, DriftCase{5000.0, 1.0}),
                         [](const ::testing::TestParamInfo<DriftCase> &info) {
                             return "Ppm" + std::to_string(static_cast<int>(info.param.ppm));
                         });

TEST_F(AvSyncer, AudioIntakeScreensEarlyLateAndDuplicateFramesAndFillsHoles)
{
    SyncerHarness h(true, kOwnerFlags);
    const std::string file = path("intake.mkv");
    start(h, file, smallConfig());
    const auto a = [&](std::int64_t offset) { h.audio(kFirstKept + offset); };
    h.audio(kFirstKept - 5); // before the first picture: dropped silently
    a(0);                     // the audio baseline
    a(43);                    // early by 22 ms: dropped, streak 1
    a(21);                    // on time: accepted, streak reset
    a(63);                    // 21 ms beyond the expected: accepted, a small hole
    a(41);                    // late and never accepted: a genuine loss
    a(21);                    // late, accepted before: a duplicate
    a(300);                   // 236 ms hole: filled
    a(2321);                  // 2000 ms hole: 1500 filled, 500 left
    a(2342);                  // the rest: filled
    a(2513);                  // a 149 ms hole: not filled
    a(2535);                  // a 150 ms hole: filled
    h.syncer->removeOutput(file);

    const LogCollector &log = h.tap.avLog();
    EXPECT_EQ(log.count("[REC-ALIGN] audio baseline=own first pts=" + std::to_string(kFirstKept)), 1);
    EXPECT_EQ(log.count("[FWD-JUMP] early frame dropped (suspected out-of-order dup), pts=" +
                        std::to_string(kFirstKept + 43) + ", originPre=" + std::to_string(kFirstKept) +
                        ", fwdGap=+22ms, streak=1"),
              1);
    EXPECT_EQ(log.count("[FWD-JUMP]"), 1);
    EXPECT_EQ(log.count("pushAudioFrame drop manually"), 2);
    EXPECT_EQ(log.count("[DUPRING] genuine late frame killed (not a dup): pts=" + std::to_string(kFirstKept + 41)), 1);
    EXPECT_EQ(log.count("[DUPRING]"), 1);
    EXPECT_EQ(log.count("MidGapFill: write silence fillMs:236, audioDelay:236"), 1);
    EXPECT_EQ(log.count("MidGapFill: write silence fillMs:1500, audioDelay:2000"), 1);
    EXPECT_EQ(log.count("[LEDGER_SYNC] CAP_UNDERFILL gap=2000ms, filled=1500ms, leak=500ms, capLeakTotal=500ms"), 1);
    EXPECT_EQ(log.count("MidGapFill: write silence fillMs:500, audioDelay:500"), 1);
    EXPECT_EQ(log.count("audioDelay:149, "), 1);
    EXPECT_EQ(log.count("MidGapFill: write silence fillMs:149"), 0);
    EXPECT_EQ(log.count("MidGapFill: write silence fillMs:150, audioDelay:150"), 1);
    EXPECT_EQ(log.count("MidGapFill:"), 4);
    // 236 + 1500 + 500 + 150 ms of silence.
    EXPECT_EQ(h.loggedValue("===silenceSamplesCnt_ count:"), (236 + 1500 + 500 + 150) * 48);
    EXPECT_EQ(h.loggedValue("===recvAudioFrames_ count:"), 8);
}

TEST_F(AvSyncer, SteadySmallHolesAreReconciledOnceAndXrunsFillTheirGap)
{
    SyncerHarness h(true, kOwnerFlags);
    const std::string file = path("wobble.mkv");
    start(h, file, smallConfig());
    // Every other frame comes 20 ms late; the 50th such hole is filled once.
    std::int64_t samples = 0;
    for (int i = 0; i < 100; ++i, samples += 1024)
        h.audio(kFirstKept + samples * 1000 / 48000 + (i % 2 ? 20 : 0));
    EXPECT_EQ(h.tap.avLog().count("[LEDGER_SYNC] WOBBLE_RECTIFY steady gap=20ms x50 frames, fill once to reconcile"),
              1);
    EXPECT_EQ(h.tap.avLog().count("WOBBLE_RECTIFY"), 1);

    // After an overrun the whole hole is filled, however long.
    h.syncer->notifyXrun();
    const std::int64_t resume = kFirstKept + samples * 1000 / 48000 + 20 + 3000;
    h.audio(resume);
    EXPECT_EQ(h.tap.avLog().count("xrun actual-gap fill: audioDelay:3000, "), 1);
    h.syncer->removeOutput(file);
    EXPECT_EQ(h.loggedValue("===silenceSamplesCnt_ count:"), (20 + 3000) * 48);
}

TEST_F(AvSyncer, MissingAudioIsFilledAtThePaceOfTheVideo)
{
    SyncerHarness h(true, kOwnerFlags);
    const std::string file = path("timeout.mkv");
    start(h, file, smallConfig());
    // Video goes on for three seconds, no audio comes.
    h.video(kFirstKept + 3000);
    h.clock.advanceMs(1500);
    ASSERT_TRUE(h.tap.avLog().waitFor("Audio addSender too late", 5s));
    ASSERT_TRUE(h.tap.avLog().waitFor("Write silence when over, after audioPtsOriginPre_:" +
                                          std::to_string(kFirstKept) + ", audioPtsWritePreEnd_:1000",
                                      5s));
    h.clock.advanceMs(1000);
    ASSERT_TRUE(h.tap.avLog().waitFor("audioPtsWritePreEnd_:2000", 5s));
    h.clock.advanceMs(1000);
    ASSERT_TRUE(h.tap.avLog().waitFor("audioPtsWritePreEnd_:3000", 5s));
    // Audio has caught up: a stalled video gets no more silence.
    h.clock.advanceMs(1500);
    ASSERT_TRUE(h.tap.avLog().waitFor("Timeout fill skipped (video also stalled): aBehindV=0ms", 5s));
    h.syncer->removeOutput(file);
    EXPECT_EQ(h.tap.avLog().count("Write silence when over, before"), 3);
    EXPECT_EQ(h.loggedValue("===silenceSamplesCnt_ count:"), 3000 * 48);
}

TEST_F(AvSyncer, LongMuteThenUnmuteKeepsAudioWithVideo)
{
    SyncerHarness h(true, kOwnerFlags);
    const std::string file = path("mute.mkv");
    start(h, file, smallConfig());
    std::int64_t samples = 0;
    const auto audioUntil = [&](std::int64_t base, std::int64_t endMs) {
        for (; samples * 1000 / 48000 < endMs; samples += 1024)
            h.audio(base + samples * 1000 / 48000);
    };
    for (int i = 1; i <= 30; ++i) {
        audioUntil(kFirstKept, i * 1000 / 30);
        h.videoWritten(kFirstKept + i * 1000 / 30, i);
    }
    h.syncer->setAudioEnabled(false);
    // A minute of video without audio, one picture a second.
    for (int s = 2; s <= 62; ++s)
        h.videoWritten(kFirstKept + s * 1000, s);
    h.syncer->setAudioEnabled(true);
    h.syncer->notifyXrun();
    const std::int64_t resume = 62'000;
    samples = resume * 48;
    for (int i = 1; i <= 30; ++i) {
        audioUntil(kFirstKept, resume + i * 1000 / 30);
        h.videoWritten(kFirstKept + resume + i * 1000 / 30, 100 + i);
    }
    h.syncer->removeOutput(file);

    // Audio written before the mute ends at 1002 ms (47 frames).
    EXPECT_EQ(h.tap.avLog().count("xrun actual-gap fill: audioDelay:60998, "), 1);
    EXPECT_EQ(h.loggedValue("===silenceSamplesCnt_ count:"), 60998 * 48);
    // The audio timeline (what the encoders were given, in samples) ends
    // with the video's 63 s.
    EXPECT_NEAR(static_cast<double>(h.loggedValue("===audioDuration:")), 63000.0, 60.0);
    const std::vector<ProbedPacket> video = probePackets(file, "video");
    ASSERT_FALSE(video.empty());
    EXPECT_NEAR(video.back().ptsTime, 63.0, 0.05);
}

} // namespace
