// 300 pictures of 1080p30 video and 10 s of mixed audio recorded to a file
// through VXMediaRecorder (its two input streams and consumer threads in
// front of a synchroniser), next to the same frames pushed straight into a
// VXSyncer with the same settings, in the same run. Both sides get the frames
// in real time, as the canvas and the mixer deliver them, so the measure is
// the processor time each path spends on the recording (all threads of the
// process, from the start of the recording until its file is closed).
//
// The two take turns in rounds, one recording each, in an order that
// rotates, and the median of the rounds' ratios recorder / direct is judged.
#include "FrameUtils.h"
#include "VXFFmpegHelper.h"
#include "VXSyncer.h"
#include "app/code/controller/media/VXFrame.h"
#include "app/code/controller/media/VXMediaRecorder.h"
#include "ffmpeg_compat.h"

#include "BenchGoals.h"

#include <QString>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kFrames = 300;
constexpr int kAudioFrames = 500; // 10 s of 20 ms frames
constexpr int kSamples = 960;
constexpr unsigned kCanvasIndex = 9999;

std::string outputDir()
{
    static const std::string dir = [] {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/tavro-bench-XXXXXX";
        return ::mkdtemp(pattern.data()) ? pattern : std::string();
    }();
    return dir;
}

struct RemoveOutputDir
{
    ~RemoveOutputDir()
    {
        std::error_code error;
        if (!outputDir().empty())
            std::filesystem::remove_all(outputDir(), error);
    }
} g_removeOutputDir;

// Rounds of one recording each way.
constexpr int kRounds = 7;

EncoderConfig config()
{
    EncoderConfig config;
    config.inWidth = config.outWidth = kWidth;
    config.inHeight = config.outHeight = kHeight;
    config.fps = kFps;
    config.crf = 23;
    config.maxrate = config.bitrate = 8'000'000;
    config.bufsize = 16'000'000;
    config.channels = 2;
    return config;
}

// Thirty different pictures, made once and shown in turn: a moving gradient.
const std::vector<AVFrame *> &pictures()
{
    static const std::vector<AVFrame *> made = [] {
        std::vector<AVFrame *> frames;
        for (int i = 0; i < kFps; ++i) {
            AVFrame *frame = allocVideoFrame(kWidth, kHeight, AV_PIX_FMT_YUV420P);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    frame->data[0][y * frame->linesize[0] + x] = static_cast<std::uint8_t>(x / 8 + y / 4 + i * 8);
            for (int plane = 1; plane < 3; ++plane)
                for (int y = 0; y < kHeight / 2; ++y)
                    std::memset(frame->data[plane] + y * frame->linesize[plane], 96 + 64 * (plane - 1) + i,
                                kWidth / 2);
            frames.push_back(frame);
        }
        return frames;
    }();
    return made;
}

// A picture as the canvas hands it on: a copy with its own block, pts in ms.
AVFrame *canvasPicture(int i, std::int64_t ptsMs)
{
    AVFrame *frame = cloneVideoFrame(pictures()[static_cast<std::size_t>(i % kFps)]);
    frame->pts = ptsMs;
    frame->time_base = AVRational{1, 1000};
    return frame;
}

// 20 ms of mixed audio: S32 stereo at 48 kHz with a 440 Hz tone.
AVFrame *mixedAudio(int i, std::int64_t ptsMs)
{
    AVFrame *tone = av_frame_alloc();
    tone->format = AV_SAMPLE_FMT_S32;
    tone->sample_rate = 48000;
    av_channel_layout_default(&tone->ch_layout, 2);
    tone->nb_samples = kSamples;
    av_frame_get_buffer(tone, 0);
    auto *data = reinterpret_cast<std::int32_t *>(tone->data[0]);
    for (int s = 0; s < kSamples; ++s) {
        const double t = static_cast<double>(std::int64_t{i} * kSamples + s) / 48000.0;
        const auto value = static_cast<std::int32_t>(2.0e8 * std::sin(2.0 * M_PI * 440.0 * t));
        data[2 * s] = value;
        data[2 * s + 1] = value;
    }
    tone->pts = ptsMs;
    tone->time_base = AVRational{1, 1000};
    AVFrame *frame = cloneAudioFrame(tone);
    av_frame_free(&tone);
    return frame;
}

void freeOwnBlock(AVFrame *frame)
{
    av_freep(&frame->data[0]);
    av_frame_free(&frame);
}

// Hands out the pictures and the audio frames at their real-time moments, in
// pts order, from the calling thread.
void deliverInRealTime(const std::function<void(int, std::int64_t)> &picture,
                       const std::function<void(int, std::int64_t)> &audio)
{
    const std::int64_t base =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const auto begin = std::chrono::steady_clock::now();
    int v = 0;
    int a = 0;
    while (v < kFrames || a < kAudioFrames) {
        const std::int64_t videoAt = v < kFrames ? (std::int64_t{v} * 1000 + kFps / 2) / kFps : INT64_MAX;
        const std::int64_t audioAt = a < kAudioFrames ? std::int64_t{a} * 20 : INT64_MAX;
        const std::int64_t at = std::min(videoAt, audioAt);
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(at));
        if (videoAt <= audioAt)
            picture(v++, base + at);
        else
            audio(a++, base + at);
    }
}

// One recording straight into a synchroniser; processor seconds, or a
// negative value when the output could not be opened.
double recordDirect()
{
    const std::string path = outputDir() + "/direct.mp4";
    const EncoderConfig settings = config();
    const double cpu0 = bench::processSeconds();
    auto syncer = std::make_shared<VXSyncer>(true, 6, std::string());
    syncer->setAudioDropPpm(0.0);
    PusherErrInfo_T err;
    if (!syncer->addOutput(path, &settings, &err, 0))
        return -1.0;
    deliverInRealTime(
        [&](int i, std::int64_t pts) {
            AVFrame *frame = canvasPicture(i, pts);
            syncer->pushVideoFrame(static_cast<int>(kCanvasIndex), av_frame_clone(frame));
            freeOwnBlock(frame);
        },
        [&](int i, std::int64_t pts) {
            AVFrame *frame = mixedAudio(i, pts);
            syncer->pushAudioFrame(av_frame_clone(frame));
            freeOwnBlock(frame);
        });
    syncer->removeOutput(path);
    return bench::processSeconds() - cpu0;
}

// The same recording through the recorder's two input streams.
double recordThroughRecorder()
{
    const std::string path = outputDir() + "/recorder.mp4";
    const double cpu0 = bench::processSeconds();
    VXMediaRecorder recorder;
    recorder.setPath(QString::fromStdString(path));
    recorder.setEncodeParam(config());
    bool started = false;
    QObject::connect(
        &recorder, &VXMediaRecorder::sigStartResp, &recorder, [&started](bool ok, int) { started = ok; },
        Qt::DirectConnection);
    recorder.startWork(0);
    if (!started)
        return -1.0;
    const vx::FrameSenderHandle video = recorder.getVideoReceiver();
    const vx::FrameSenderHandle audio = recorder.getAudioReceiver();
    deliverInRealTime(
        [&](int i, std::int64_t pts) {
            auto frame = std::make_shared<vx::Frame>(vx::FrameType::Video);
            frame->index = kCanvasIndex;
            frame->frame = canvasPicture(i, pts);
            frame->pts = pts;
            if (const auto sender = video.lock())
                sender->send(frame);
        },
        [&](int i, std::int64_t pts) {
            auto frame = std::make_shared<vx::Frame>(vx::FrameType::Audio);
            frame->frame = mixedAudio(i, pts);
            frame->ownsSamples = true;
            frame->pts = pts;
            if (const auto sender = audio.lock())
                sender->send(frame);
        });
    // Lets the consumers hand on what is queued before the stop drops it.
    for (int wait = 0; wait < 100; ++wait) {
        const auto v = video.lock();
        const auto a = audio.lock();
        if ((!v || v->empty()) && (!a || a->empty()))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    recorder.stopWork();
    return bench::processSeconds() - cpu0;
}

} // namespace

// Goal: the recorder within 1.05 times the direct path.
int main()
{
    VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
    // The per-picture progress lines are not part of the measure.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    pictures();
    bench::Goals goals;
    const std::vector<std::vector<double>> times = bench::inTurns({recordDirect, recordThroughRecorder}, kRounds);
    if (times.empty()) {
        goals.failed("the output could not be opened");
        return goals.finish();
    }
    const double direct = bench::median(times[0]);
    const double recorder = bench::median(times[1]);
    const double ratio = bench::medianRatio(times[1], times[0]);
    std::printf("processor time, medians of %d rounds: recorder %.2f s, direct synchroniser %.2f s, ratio %.3f\n",
                kRounds, recorder, direct, ratio);
    goals.atMost("recorder / direct synchroniser, processor time", ratio, 1.05);
    return goals.finish();
}
