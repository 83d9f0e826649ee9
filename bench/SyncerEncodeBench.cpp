// 300 pictures of 1080p30 testsrc2 (with a 440 Hz tone) encoded through the
// synchroniser into a fragmented MP4, next to the ffmpeg command line doing
// the same: the same encoder, preset, tuning, profile, threads, rate control
// (crf, rate, maximum rate, buffer), GOP, colour tags, AAC audio at the same
// rate and channels, and the same fragmented container. Both sides make
// their pictures as they go, the next picture while the encoder works on the
// one before (the command line reads each input on a thread of its own);
// the synchroniser is handed a picture once it has encoded the one before,
// so that its queue never drops one.
//
// The sides take turns in rounds, each side's block one whole encode from
// opening its input to closing its file, timed in wall time (the work spans
// the synchroniser's threads, the encoder's threads and, for the command
// line, a child process), and the median of the rounds' ratios is judged.
#include "VXFFmpegHelper.h"
#include "VXSyncer.h"
#include "ffmpeg_compat.h"

#include "BenchGoals.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kFrames = 300;
constexpr int kCrf = 23;
constexpr std::uint64_t kMaxrate = 8'000'000;
constexpr std::uint64_t kBufsize = 16'000'000;

// Rounds of the two sides, after one that warms the caches, the loaded
// libraries and the disk.
constexpr int kRounds = 9;

// A private folder for the two outputs, removed when the program ends.
struct OutputDir
{
    OutputDir()
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/tavro-bench-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~OutputDir()
    {
        std::error_code error;
        if (!path.empty())
            std::filesystem::remove_all(path, error);
    }
    std::string path;
};

std::string outputDir()
{
    static const OutputDir dir;
    return dir.path;
}

// testsrc2 pictures from FFmpeg's lavfi input, decoded to YUV420P.
class TestSource
{
public:
    TestSource()
    {
        const AVInputFormat *lavfi = av_find_input_format("lavfi");
        const std::string graph = "testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                  ":rate=" + std::to_string(kFps) + ",format=yuv420p";
        if (!lavfi || avformat_open_input(&input_, graph.c_str(), lavfi, nullptr) < 0 ||
            avformat_find_stream_info(input_, nullptr) < 0)
            return;
        const AVCodec *codec = avcodec_find_decoder(input_->streams[0]->codecpar->codec_id);
        decoder_ = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder_, input_->streams[0]->codecpar);
        ok_ = avcodec_open2(decoder_, codec, nullptr) >= 0;
        packet_ = av_packet_alloc();
    }
    ~TestSource()
    {
        av_packet_free(&packet_);
        avcodec_free_context(&decoder_);
        avformat_close_input(&input_);
    }
    bool ok() const { return ok_; }
    AVFrame *next()
    {
        AVFrame *frame = av_frame_alloc();
        while (av_read_frame(input_, packet_) >= 0) {
            const int sent = avcodec_send_packet(decoder_, packet_);
            av_packet_unref(packet_);
            if (sent >= 0 && avcodec_receive_frame(decoder_, frame) >= 0)
                return frame;
        }
        av_frame_free(&frame);
        return nullptr;
    }

private:
    AVFormatContext *input_ = nullptr;
    AVCodecContext *decoder_ = nullptr;
    AVPacket *packet_ = nullptr;
    bool ok_ = false;
};

AVFrame *toneFrame(std::int64_t firstSample, std::int64_t ptsMs)
{
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_S32;
    frame->sample_rate = 48000;
    av_channel_layout_default(&frame->ch_layout, 2);
    frame->nb_samples = 1024;
    av_frame_get_buffer(frame, 0);
    auto *data = reinterpret_cast<std::int32_t *>(frame->data[0]);
    for (int i = 0; i < 1024; ++i) {
        const auto value = static_cast<std::int32_t>(
            2.0e8 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(firstSample + i) / 48000.0));
        data[2 * i] = value;
        data[2 * i + 1] = value;
    }
    frame->pts = ptsMs;
    return frame;
}

// The synchroniser's steady clock, counting the video send thread's reads:
// one after each batch, so a pushed picture has been encoded when it comes.
class BatchCounter
{
public:
    std::int64_t read()
    {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        if (std::string(name).rfind("[VXSyncer][vide", 0) == 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++batches_;
            changed_.notify_all();
        }
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int batches()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return batches_;
    }
    // False when the encoder did not get there in time.
    bool waitFor(int count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return batches_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int batches_ = 0;
};

// One encode through the synchroniser; its wall time (s), or a negative
// value when it could not run.
double syncerEncode()
{
    const auto start = std::chrono::steady_clock::now();
    TestSource source;
    if (!source.ok())
        return -1;
    const std::string path = outputDir() + "/syncer.mp4";
    std::filesystem::remove(path);
    EncoderConfig config;
    config.inWidth = config.outWidth = kWidth;
    config.inHeight = config.outHeight = kHeight;
    config.fps = kFps;
    config.crf = kCrf;
    config.maxrate = config.bitrate = kMaxrate;
    config.bufsize = kBufsize;
    config.channels = 2;

    BatchCounter counter;
    auto syncer = std::make_shared<VXSyncer>(true, 6, std::string());
    syncer->setSteadyClock([&counter] { return counter.read(); });
    PusherErrInfo_T err;
    if (!syncer->addOutput(path, &config, &err, 0))
        return -1;
    // The first picture opens the one-second start-up drop; encoded
    // pictures start one second later.
    constexpr std::int64_t kBase = 1'000'000;
    AVFrame *opener = source.next();
    if (!opener) {
        syncer->removeOutput(path);
        return -1;
    }
    opener->pts = kBase;
    opener->time_base = {1, 1000};
    syncer->pushVideoFrame(1, opener);
    std::int64_t samples = 0;
    int pushed = 0;
    AVFrame *picture = source.next();
    for (; picture && pushed < kFrames; ++pushed) {
        const std::int64_t pts = kBase + 1000 + (std::int64_t{pushed} * 1000 + kFps / 2) / kFps;
        picture->pts = pts;
        picture->time_base = {1, 1000};
        for (; kBase + 1000 + samples * 1000 / 48000 <= pts; samples += 1024)
            syncer->pushAudioFrame(toneFrame(samples, kBase + 1000 + samples * 1000 / 48000));
        const int batches = counter.batches();
        syncer->pushVideoFrame(1, picture);
        picture = pushed + 1 < kFrames ? source.next() : nullptr;
        if (!counter.waitFor(batches + 1))
            break;
    }
    av_frame_free(&picture);
    syncer->removeOutput(path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return pushed == kFrames ? seconds : -1;
}

// The same encode by the ffmpeg command line; its wall time (s), or a
// negative value when it failed.
double commandLineEncode()
{
    const std::string path = outputDir() + "/cli.mp4";
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" +
        std::to_string(kHeight) + ":rate=" + std::to_string(kFps) +
        ",format=yuv420p -f lavfi -i sine=frequency=440:sample_rate=48000 -frames:v " + std::to_string(kFrames) +
        " -c:v libx264 -coder 1 -preset ultrafast -tune zerolatency -profile:v high -crf " + std::to_string(kCrf) +
        " -b:v " + std::to_string(kMaxrate) + " -maxrate " + std::to_string(kMaxrate) + " -bufsize " +
        std::to_string(kBufsize) + " -g " + std::to_string(kFps) +
        " -flags +global_header -color_primaries bt709 -color_trc iec61966-2-1" +
        " -colorspace bt709 -color_range tv -c:a aac -b:a 128k -ac 2 -shortest" +
        " -movflags frag_keyframe+empty_moov " + path;
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// Goal: the synchroniser at least 90 % of the command line's rate.
int main()
{
    VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
    bench::Goals goals;
    if (outputDir().empty()) {
        goals.failed("no folder for the outputs");
        return goals.finish();
    }
    const std::vector<bench::TimedBlock> sides{syncerEncode, commandLineEncode};
    bench::inTurns(sides, 1);
    const std::vector<std::vector<double>> times = bench::inTurns(sides, kRounds);
    if (times.empty()) {
        goals.failed("an encode failed (lavfi testsrc2, the output, or the ffmpeg command line)");
        return goals.finish();
    }
    const double syncerFps = kFrames / bench::median(times[0]);
    const double commandLineFps = kFrames / bench::median(times[1]);
    // Frames per second of the synchroniser over the command line's: the
    // command line's time over the synchroniser's.
    const double ratio = bench::medianRatio(times[1], times[0]);
    std::printf("medians of %d rounds: syncer %.1f fps, ffmpeg command line %.1f fps, ratio %.3f\n", kRounds,
                syncerFps, commandLineFps, ratio);
    goals.atLeast("synchroniser / ffmpeg command line, frames per second", ratio, 0.9);
    return goals.finish();
}
