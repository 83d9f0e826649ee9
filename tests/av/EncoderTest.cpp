/*
 * Drives the video and audio encoder end to end. It writes generated frames to files in several
 * containers, or pushes them to local RTMP, TLS and silent servers, then checks the output with
 * ffprobe and the framework's log. Each test gets its own temporary directory, and encoders live
 * in inner scopes so their output is finished before it is probed. Other tests check which outputs
 * are accepted, the state rules for writes and stop, and deadlines and interrupts on stream
 * output. They also check that keys, tokens and user information are hidden in every log line and
 * by the redaction functions.
 */
#include "AvProbe.h"
#include "EncodeTestSupport.h"
#include "RtmpServer.h"
#include "UrlRedaction.h"
#include "VXEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace tavro::test::av;

class AvEncoder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only FFmpeg errors are logged by default; the push test raises the level itself.
        VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
        dir_ = tavro::test::makeTempDir("tavro-enc-");
    }
    void TearDown() override { tavro::test::removeTree(dir_); }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    // Encodes frames of video and the audio that goes with them, then stops.
    static void encode(VXEncoder &encoder, const EncoderConfig &config, int videoFrames)
    {
        // One audio frame holds 1024 samples at 48 kHz. 30 video frames at 30 fps give 30 * 48000
        // / 30 / 1024 = 46 audio frames, with the remainder dropped.
        const int audioFrames = videoFrames * 48000 / config.fps / 1024;
        for (int i = 0, a = 0; i < videoFrames; ++i) {
            AVFrame *frame = videoFrame(config.outWidth, config.outHeight, i, i, {1, config.fps});
            EXPECT_EQ(encoder.writeVideo(frame), 0);
            av_frame_free(&frame);
            // Audio is written while its start time is not later than the video frame's. After
            // frame 1 at 30 fps, the bound is 1 * 48000 = 48000, which admits audio frames 0 and 1
            // (0 and 30720).
            for (; a < audioFrames && a * 1024 * config.fps <= i * 48000; ++a) {
                AVFrame *audio = encoderAudioFrame(config.channels, 1024, static_cast<std::int64_t>(a) * 1024);
                EXPECT_EQ(encoder.writeAudio(audio), 0);
                av_frame_free(&audio);
            }
        }
        // Null frames flush both encoders before stop.
        EXPECT_EQ(encoder.writeVideo(nullptr), 0);
        EXPECT_EQ(encoder.writeAudio(nullptr), 0);
        encoder.stop();
    }

    std::string dir_;
};

struct ContainerCase
{
    const char *extension;
    // The format_name that ffprobe reports for the file, compared as a whole string.
    const char *formatName;
    // Whether the file must contain moof fragments and have moov as its second top-level box.
    bool fragmented;
};

class AvEncoderContainer : public AvEncoder, public ::testing::WithParamInterface<ContainerCase>
{
};

TEST_P(AvEncoderContainer, FollowsTheExtension)
{
    const ContainerCase &c = GetParam();
    const std::string file = path(std::string("out") + c.extension);
    const EncoderConfig config = smallConfig();
    {
        VXEncoder encoder;
        ASSERT_TRUE(encoder.init(file, config));
        EXPECT_FALSE(encoder.isStreamOutput());
        ASSERT_EQ(encoder.start(), 0);
        encode(encoder, config, 30);
    }
    const QJsonObject probed = probe(file);
    EXPECT_EQ(probed.value("format").toObject().value("format_name").toString().toStdString(), c.formatName);
    EXPECT_EQ(probeStream(probed, "video").value("codec_name").toString(), "h264");
    EXPECT_EQ(probeStream(probed, "audio").value("codec_name").toString(), "aac");
    EXPECT_EQ(probeStream(probed, "audio").value("channels").toInt(), 2);
    EXPECT_EQ(probePackets(file, "video").size(), 30u);
    if (c.fragmented) {
        const std::vector<std::string> boxes = topLevelBoxes(file);
        EXPECT_NE(std::find(boxes.begin(), boxes.end(), "moof"), boxes.end());
        // empty_moov: the header comes before any media.
        ASSERT_GE(boxes.size(), 3u);
        EXPECT_EQ(boxes[1], "moov");
    }
}

INSTANTIATE_TEST_SUITE_P(Extensions, AvEncoderContainer,
                         ::testing::Values(ContainerCase{".mp4", "mov,mp4,m4a,3gp,3g2,mj2", true},
                                           ContainerCase{".mov", "mov,mp4,m4a,3gp,3g2,mj2", true},
                                           ContainerCase{".mkv", "matroska,webm", false},
                                           ContainerCase{".flv", "flv", false}),
                         [](const ::testing::TestParamInfo<ContainerCase> &info) {
                             // Skipping the leading dot names the cases mp4, mov, mkv and flv.
                             return std::string(info.param.extension + 1);
                         });

TEST_F(AvEncoder, ColourDescriptionFollowsTheMatrixAndRange)
{
    struct Case
    {
        int space;
        int range;
        const char *probedSpace;
        const char *probedPrimaries;
        const char *probedRange;
    };
    // BT470BG is expected with smpte170m primaries and BT2020 NCL with bt709 primaries; the
    // transfer is the same in every case.
    const Case cases[] = {
        {AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, "bt470bg", "smpte170m", "tv"},
        {AVCOL_SPC_SMPTE170M, AVCOL_RANGE_JPEG, "smpte170m", "smpte170m", "pc"},
        {AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, "bt709", "bt709", "tv"},
        {AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_JPEG, "bt2020nc", "bt709", "pc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.probedSpace);
        // A fresh tap for each case keeps each count to that case's log.
        AvLogTap tap;
        EncoderConfig config = smallConfig();
        config.colorSpace = c.space;
        config.colorRange = c.range;
        const std::string file = path("colour" + std::to_string(c.space) + ".mkv");
        {
            VXEncoder encoder;
            ASSERT_TRUE(encoder.init(file, config));
            ASSERT_EQ(encoder.start(), 0);
            encode(encoder, config, 3);
        }
        const QJsonObject video = probeStream(probe(file), "video");
        EXPECT_EQ(video.value("color_space").toString().toStdString(), c.probedSpace);
        EXPECT_EQ(video.value("color_primaries").toString().toStdString(), c.probedPrimaries);
        EXPECT_EQ(video.value("color_transfer").toString().toStdString(), "iec61966-2-1");
        EXPECT_EQ(video.value("color_range").toString().toStdString(), c.probedRange);
        // The logged primaries number is 1 where ffprobe reports bt709 and 6 otherwise.
        const int primaries = std::string(c.probedPrimaries) == "bt709" ? 1 : 6;
        EXPECT_EQ(tap.avLog().count("Encoder color metadata: colorspace=" + std::to_string(c.space) +
                                    ", range=" + std::to_string(c.range) + ", primaries=" + std::to_string(primaries) +
                                    ", trc=13"),
                  1);
    }
}

TEST_F(AvEncoder, AacBitRateFollowsThePictureSize)
{
    const struct
    {
        int width;
        int height;
        int bitRate;
    } cases[] = {{2560, 1440, 192000}, {1440, 2560, 192000}, {1920, 1080, 128000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const EncoderConfig config = smallConfig(c.width, c.height);
        // FLV carries the encoder's configured rate in its metadata.
        const std::string file = path("rate" + std::to_string(c.width) + ".flv");
        {
            VXEncoder encoder;
            ASSERT_TRUE(encoder.init(file, config));
            ASSERT_EQ(encoder.start(), 0);
            // Two video frames at 30 fps give 2 * 48000 / 30 / 1024 = 3 audio frames.
            encode(encoder, config, 2);
        }
        EXPECT_EQ(probeStream(probe(file), "audio").value("bit_rate").toString().toInt(), c.bitRate);
    }
}

TEST_F(AvEncoder, WritesOutsideTheStartedStateAreRefused)
{
    AvLogTap tap;
    const EncoderConfig config = smallConfig();
    {
        VXEncoder encoder;
        ASSERT_TRUE(encoder.init(path("early.mkv"), config));
        // Not started: the frame is encoded, its packet cannot be written.
        AVFrame *frame = videoFrame(160, 120, 0, 0, {1, 30});
        EXPECT_EQ(encoder.writeVideo(frame), AVERROR_EXIT);
        av_frame_free(&frame);
        EXPECT_EQ(tap.avLog().count("error_api:writeVideo;"), 1);
        int audioResult = 0;
        // The loop stops at the first non-zero result, since the audio encoder may take several
        // frames before it produces a packet that has to be written.
        for (int i = 0; i < 4 && audioResult == 0; ++i) {
            AVFrame *audio = encoderAudioFrame(2, 1024, i * 1024);
            audioResult = encoder.writeAudio(audio);
            av_frame_free(&audio);
        }
        EXPECT_EQ(audioResult, AVERROR_EXIT);
        EXPECT_EQ(tap.avLog().count("error_api:writeAudio;"), 1);

        encoder.stop(); // before start: nothing
        EXPECT_EQ(tap.avLog().count("VXEncoder::stop 1"), 0);
        ASSERT_EQ(encoder.start(), 0);
        // A second stop after the first does nothing, so the stop line and the trailer line each
        // appear once.
        encoder.stop();
        encoder.stop();
        EXPECT_EQ(tap.avLog().count("VXEncoder::stop 1"), 1);
        EXPECT_EQ(tap.avLog().count("========After av_write_trailer, cost_ms:"), 1);

        // After stop, writes are refused again.
        frame = videoFrame(160, 120, 1, 1, {1, 30});
        EXPECT_EQ(encoder.writeVideo(frame), AVERROR_EXIT);
        av_frame_free(&frame);
    }
    const std::vector<std::string> audit = tap.avLog().matching("[ENC-AUDIT] url=");
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_NE(audit[0].find("writeErr=1"), std::string::npos) << audit[0];
    EXPECT_NE(audit[0].find("smp sendErr=0"), std::string::npos) << audit[0];

    // An encoder that never took audio writes no audit line.
    {
        VXEncoder silent;
        ASSERT_TRUE(silent.init(path("silent.mkv"), config));
    }
    EXPECT_EQ(tap.avLog().count("[ENC-AUDIT]"), 1);
}

TEST_F(AvEncoder, OnlyRtmpPushesAndLocalFilesAreOutputs)
{
    AvLogTap tap;
    const EncoderConfig config = smallConfig();
    // Seven addresses, each refused by init; the key in them must appear in no log line.
    for (const char *url : {"rtsp://127.0.0.1/live/SECRET1", "rtmpx://127.0.0.1/live/SECRET1",
                            "srt://127.0.0.1:9000?passphrase=SECRET1", "pipe:1", "tcp://127.0.0.1:9/a.flv",
                            "subfile,,0,10,,file:/etc/hostname", "rtmp:127.0.0.1/live/SECRET1"}) {
        SCOPED_TRACE(url);
        VXEncoder encoder;
        EXPECT_FALSE(encoder.init(url, config));
        encoder.release();
    }
    // Six of the seven are refused by name. The subfile one passes the name check and fails later,
    // when no muxer matches it.
    EXPECT_EQ(tap.avLog().count("Unsupported output url"), 6);
    for (const std::string &line : tap.allLines())
        EXPECT_EQ(line.find("SECRET1"), std::string::npos) << line;

    // The comma path passes the name check; the file-only protocol list
    // refuses it when the output is opened.
    VXEncoder subfile;
    // init may accept this name; if it does, start must fail.
    if (subfile.init("subfile,,0,10,,file:" + path("x.mkv"), config)) {
        EXPECT_LT(subfile.start(), 0);
    }

    VXEncoder push;
    // The scheme is matched regardless of case.
    ASSERT_TRUE(push.init("RTMPS://127.0.0.1/live/key", config));
    EXPECT_TRUE(push.isStreamOutput());

    VXEncoder unknown;
    EXPECT_FALSE(unknown.init(path("out.unknownext"), config));
    // The subfile name above and this one: no muxer for their names.
    EXPECT_EQ(tap.avLog().count("error_api:avformat_alloc_output_context2;"), 2);
}

TEST_F(AvEncoder, PushReachesTheRtmpServerAndTheKeyNeverReachesALog)
{
    tavro::test::RtmpServer server;
    ASSERT_TRUE(server.running()) << server.error();
    AvLogTap tap;
    const int level = av_log_get_level();
    // Debug level makes FFmpeg log its own connection lines, so those are captured and checked for
    // the key and token as well.
    av_log_set_level(AV_LOG_DEBUG);
    const std::string key = "SECRETKEY9";
    const std::string url = server.url(key) + "?token=SECRETTOKEN";
    EncoderConfig config = smallConfig();
    {
        VXEncoder encoder;
        ASSERT_TRUE(encoder.init(url, config));
        EXPECT_TRUE(encoder.isStreamOutput());
        ASSERT_EQ(encoder.start(), 0);
        encode(encoder, config, 60);
    }
    // Restored after the encoder's scope, once the push has finished.
    av_log_set_level(level);
    // Waiting for the server's disconnect lets the recording finish before it is probed.
    ASSERT_TRUE(server.waitForLog("disconnect", 10s)) << server.log();

    const QJsonObject probed = probe(server.recordPath(key));
    EXPECT_EQ(probeStream(probed, "video").value("codec_name").toString(), "h264");
    EXPECT_EQ(probeStream(probed, "video").value("profile").toString(), "Main");
    EXPECT_EQ(probeStream(probed, "audio").value("codec_name").toString(), "aac");
    // At least 55 of the 60 pushed video frames must be in the recording.
    EXPECT_GE(probePackets(server.recordPath(key), "video").size(), 55u);

    EXPECT_FALSE(tap.ffmpegLines().empty());
    // In the audit line, both the path key and the query are replaced by ***.
    EXPECT_EQ(tap.avLog().count("[ENC-AUDIT] url=rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live/***?***"),
              1);
    for (const std::string &line : tap.allLines()) {
        EXPECT_EQ(line.find("SECRETKEY9"), std::string::npos) << line;
        EXPECT_EQ(line.find("SECRETTOKEN"), std::string::npos) << line;
    }
}

TEST_F(AvEncoder, RtmpsPushChecksTheServerCertificate)
{
    tavro::test::TlsServer server;
    ASSERT_TRUE(server.running()) << server.error();
    AvLogTap tap;
    VXEncoder encoder;
    ASSERT_TRUE(encoder.init("rtmps://127.0.0.1:" + std::to_string(server.port()) + "/live/key", smallConfig()));
    // start must fail at avio_open against this TLS server, with that error logged exactly once.
    EXPECT_LT(encoder.start(), 0);
    EXPECT_EQ(tap.avLog().count("error_api:avio_open;"), 1);
}

TEST_F(AvEncoder, PushToAServerThatNeverAnswersEndsByItsDeadlineOrAnInterrupt)
{
    const struct
    {
        const char *what;
        std::chrono::milliseconds deadline;
        // When the open is interrupted: -1 never, 0 before it starts, 1 while
        // it waits for the server.
        int interrupt;
    } cases[] = {
        {"deadline", 400ms, -1},
        {"interrupted while opening", 60s, 1},
        {"interrupted before opening", 60s, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tavro::test::SilentServer server;
        ASSERT_TRUE(server.running());
        // The guard is built before the tap and the encoder, so it is destroyed after them and the
        // deadlines hold until the encoder is gone.
        const ShortDeadlines deadlines(c.deadline, 5s);
        AvLogTap tap;
        VXEncoder encoder;
        ASSERT_TRUE(encoder.init(server.url("SILENTKEY"), smallConfig()));
        if (c.interrupt == 0)
            encoder.interrupt();
        std::thread interrupter;
        if (c.interrupt == 1) {
            interrupter = std::thread([&] {
                // The interrupt is sent only once the server has seen a connection, so it lands
                // while the open is waiting for an answer.
                if (server.waitForConnections(1, 10s))
                    encoder.interrupt();
            });
        }
        const auto started = std::chrono::steady_clock::now();
        const int ret = encoder.start();
        const auto took = std::chrono::steady_clock::now() - started;
        // Joined before the checks, so the thread never outlives the encoder it uses.
        if (interrupter.joinable())
            interrupter.join();

        EXPECT_EQ(ret, AVERROR_EXIT);
        EXPECT_FALSE(encoder.isStarted());
        EXPECT_LT(took, 8s);
        // The text names 400 ms, so only the deadline case can match it; the key is shown as ***.
        const std::string line = "Stream output did not answer within 400 ms: rtmp://127.0.0.1:" +
                                 std::to_string(server.port()) + "/live/***";
        if (c.interrupt < 0) {
            // The open lasted at least as long as the 400 ms deadline.
            EXPECT_GE(took, c.deadline);
            EXPECT_EQ(tap.avLog().count(line), 1);
        } else {
            EXPECT_EQ(tap.avLog().count("did not answer"), 0) << "an interrupt is no deadline";
        }
        EXPECT_EQ(tap.avLog().count("error_api:avio_open;"), 1);
        for (const std::string &logged : tap.allLines())
            EXPECT_EQ(logged.find("SILENTKEY"), std::string::npos) << logged;
    }
}

TEST_F(AvEncoder, AWriteToAStalledServerEndsByItsDeadline)
{
    tavro::test::RtmpServer server;
    ASSERT_TRUE(server.running()) << server.error();
    // Opening may take up to 10 s, and each write gets 300 ms.
    const ShortDeadlines deadlines(10s, 300ms);
    // Lossless noise without a rate limit: the socket buffers fill fast.
    EncoderConfig config = smallConfig(640, 480, 30);
    config.crf = 1;
    config.maxrate = config.bitrate = config.bufsize = 0;
    VXEncoder encoder;
    ASSERT_TRUE(encoder.init(server.url("STALLED"), config));
    ASSERT_EQ(encoder.start(), 0);
    // The stall begins only after start, so the open is not the step that waits.
    server.stall();

    std::uint32_t noise = 12345;
    int ret = 0;
    auto longest = std::chrono::steady_clock::duration::zero();
    std::int64_t audioSamples = 0;
    // Up to 600 frames, 20 s at 30 fps, before the test gives up on the buffers filling.
    for (int i = 0; i < 600 && ret == 0; ++i) {
        AVFrame *frame = videoFrame(640, 480, i, i, {1, 30});
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? 480 : 240;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < frame->linesize[plane]; ++x)
                    frame->data[plane][y * frame->linesize[plane] + x] =
                        static_cast<std::uint8_t>((noise = noise * 1664525u + 1013904223u) >> 24);
        }
        // Every write is timed and the longest is kept; ret ends both loops at the first failure.
        const auto timed = [&](auto write) {
            const auto started = std::chrono::steady_clock::now();
            ret = write();
            longest = std::max(longest, std::chrono::steady_clock::now() - started);
        };
        timed([&] { return encoder.writeVideo(frame); });
        av_frame_free(&frame);
        // Audio alongside, or the muxer would hold the video back for it.
        for (; ret == 0 && audioSamples * 30 < (i + 1) * 48000; audioSamples += 1024) {
            AVFrame *audio = encoderAudioFrame(config.channels, 1024, audioSamples);
            timed([&] { return encoder.writeAudio(audio); });
            av_frame_free(&audio);
        }
    }
    EXPECT_EQ(ret, AVERROR_EXIT) << "the server's buffers never filled";
    // The write that found the server stalled waited about its deadline.
    EXPECT_GE(longest, 300ms);
    EXPECT_LT(longest, 5s);
    encoder.stop();
}

// With two or more path segments, the first is kept and the rest become ***. A single segment, a
// query and user information before @ are hidden too. Other schemes, empty paths, drive letters,
// colon-separated codes and times are left as they are.
TEST(AvUrlRedaction, HidesKeysQueriesAndUserInformation)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"rtmp://live.example.net/app/abc123", "rtmp://live.example.net/app/***"},
        {"RTMPS://live.example.net:443/app/abc/def?x=1", "RTMPS://live.example.net:443/app/***?***"},
        {"rtmp://user:pw@host/app/key", "rtmp://***@host/app/***"},
        {"rtmp://host/app?key=abc", "rtmp://host/***?***"},
        {"rtmp://host/app/", "rtmp://host/app/"},
        // One segment may be the key itself.
        {"rtmp://host/KEY1", "rtmp://host/***"},
        {"RTMPS://host:443/KEY1?x=1", "RTMPS://host:443/***?***"},
        {"a rtmp://h/KEY1 b", "a rtmp://h/*** b"},
        {"rtmp://host/", "rtmp://host/"},
        {"rtmp://host", "rtmp://host"},
        {"http://host/page", "http://host/page"},
        {"Opening 'rtmp://h/a/k1' for writing", "Opening 'rtmp://h/a/***' for writing"},
        {"a rtmp://h/a/k1 and rtmps://h/b/k2.", "a rtmp://h/a/*** and rtmps://h/b/***"},
        {"Cannot open connection tls://127.0.0.1:1935", "Cannot open connection tls://127.0.0.1:1935"},
        {"/home/user/Videos/TAVRO-REC-20240101-101010.mp4", "/home/user/Videos/TAVRO-REC-20240101-101010.mp4"},
        {"Proto = rtmp, path = /live/k1?t=2, app = live, fname = k1?t=2\n",
         "Proto = rtmp, path = ***, app = live, fname = ***\n"},
        {"Sending publish command for 'k1?t=2'\n", "Sending publish command for '***'\n"},
        // A scheme without the slashes, which FFmpeg takes all the same.
        {"rtmp:host/app/KEY1", "rtmp:host/app/***"},
        {"Pusher event, url:RTMPS:host:443/KEY1, event:3", "Pusher event, url:RTMPS:host:443/***, event:3"},
        {"rtmp:/host/app/KEY1", "rtmp:/host/***"},
        {"rtmp:user:1234@host/app/KEY1", "rtmp:***@host/app/***"},
        {"url:rtmp://h/a/KEY1 errCode:-32", "url:rtmp://h/a/*** errCode:-32"},
        {"url:rtmp:h/KEY1", "url:rtmp:h/***"},
        // No address: a drive, words and codes before a colon, times.
        {"C:/Users/me/Videos/rec.mp4", "C:/Users/me/Videos/rec.mp4"},
        {"error:0A000086:SSL routines::certificate verify failed",
         "error:0A000086:SSL routines::certificate verify failed"},
        {"errType:2 errCode:-32 at 10:20:30/1", "errType:2 errCode:-32 at 10:20:30/1"},
        {"", ""},
    };
    // The cases also check that text around an address is kept, including FFmpeg log lines that
    // print the path and the name separately.
    for (const auto &c : cases)
        EXPECT_EQ(redactStreamUrls(c.in), c.out) << c.in;
}

// redactStreamAddress takes its whole input as one address, with or without a scheme: everything
// after the kept segment becomes ***, spaces and nested URLs included.
TEST(AvUrlRedaction, AnAddressTypedWithoutItsSchemeIsHiddenLikeOneWithIt)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"rtmp://host/app/KEY1", "rtmp://host/app/***"},
        {"host/app/KEY1", "host/app/***"},
        {"host:1935/KEY1", "host:1935/***"},
        {"rtmp:host/KEY1", "rtmp:host/***"},
        {"user:pw@host/app/KEY1", "***@host/app/***"},
        {"host/app?key=KEY1", "host/***?***"},
        // One address, whatever it holds: a space or another URL ends nothing.
        {" host/app/KEY1 KEY2", " host/app/***"},
        {"host/app/KEY1?next=rtmp://h/a/KEY2", "host/app/***?***"},
        {"host", "host"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(redactStreamAddress(c.in), c.out) << c.in;
}

} // namespace
