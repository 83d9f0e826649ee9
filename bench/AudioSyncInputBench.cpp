// The synchroniser's input path: 20 ms frames of 32-bit stereo at 48 kHz on
// four lines through addAudioData (conversion to packed float, timestamps,
// the ring buffer, chunking), next to a bare swr_convert of the same frames
// into packed float written into stores as large as the lines' rings, frame
// after frame around each line's store as the path writes its ring (the
// judged floor: the rings' memory leaves the cache between a line's
// frames), and into one buffer that never leaves the core's cache (printed).
// Rounds of the three take turns inside one run and each is timed in
// processor time of the calling thread; the median of the rounds' ratios is
// judged. After each round of the input path (untimed) the mixer's threads
// take one step per frame fed, so every round finds the lines as a running
// mixer leaves them: no chunk evicted, no request dropped.
#include "app/code/controller/media/AudioMix/StreamMultipleAudioSyncHandler.h"

#include "BenchGoals.h"

#include <benchmark/benchmark.h>

#include <QtGlobal>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int kLines = 4;
constexpr int kSamples = 960;
// Frames per line and round; with the depth four lines get, a line never
// builds up a surplus that would ask for extra steps.
constexpr int kFramesPerRound = 2;
// Two seconds of 20 ms frames: what each line's ring holds.
constexpr int kStoreFrames = 100;
// Rounds of the three sides.
constexpr int kRounds = 6000;

AVFrame *s32Frame(int seed)
{
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_S32;
    frame->sample_rate = 48000;
    frame->nb_samples = kSamples;
    frame->time_base = AVRational{1, 1000};
    av_channel_layout_from_mask(&frame->ch_layout, AV_CH_LAYOUT_STEREO);
    av_frame_get_buffer(frame, 0);
    auto *samples = reinterpret_cast<std::int32_t *>(frame->data[0]);
    std::uint32_t state = 0x9e3779b9u * static_cast<std::uint32_t>(seed + 1);
    for (int i = 0; i < kSamples * 2; ++i) {
        state = state * 1664525u + 1013904223u;
        samples[i] = static_cast<std::int32_t>(state) / 4;
    }
    return frame;
}

std::atomic<std::int64_t> g_logLines{0};

// Log lines are counted, not written: the terminal is no part of the path.
void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{
    ++g_logLines;
}

class InputPath
{
public:
    InputPath()
    {
        for (int line = 0; line < kLines; ++line)
            handler_.addAudioLine(line + 1, UsbAudioLine);
        handler_.resetBufferDepth();
        handler_.setOutputBufferingFn([] { return false; });
        handler_.setOutputBufferedFn([] { return 0u; });
        handler_.setOutputCallback([](AVFrame *) { return 0; });
        handler_.startMixer();
    }

    // Enough frames for the lines to start the timeline.
    bool prime(const std::array<AVFrame *, kLines> &frames)
    {
        for (int i = 0; i < handler_.getUsbReadyFrameNum(); ++i)
            feedAll(frames);
        return drain();
    }

    double timedRound(const std::array<AVFrame *, kLines> &frames)
    {
        const double start = bench::threadSeconds();
        for (int i = 0; i < kFramesPerRound; ++i)
            feedAll(frames);
        return bench::threadSeconds() - start;
    }

    // One step per frame fed takes every chunk fed.
    bool settle()
    {
        for (int i = 0; i < kFramesPerRound; ++i)
            handler_.requestMix();
        return drain();
    }

private:
    // A line that was behind the timeline (while it started) is caught up
    // by further steps, which drop its late chunks; the next frames then
    // carry on where the timeline stands.
    bool drain()
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            while (std::chrono::steady_clock::now() < deadline) {
                bool empty = true;
                // Every chunk taken, and its bytes released from the ring by
                // the mix: the mixer's threads are done with the step.
                for (int line = 0; line < kLines; ++line)
                    empty = empty && handler_.queuedChunks(line) == 0 && handler_.ringUsedBytes(line) == 0;
                if (empty) {
                    // Frames stamped where each line stands: its drift
                    // compensator has nothing to correct.
                    for (int line = 0; line < kLines; ++line)
                        pts_[line] = handler_.getLinePts(static_cast<std::uint32_t>(line));
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            handler_.requestMix();
        }
        return false;
    }

    void feedAll(const std::array<AVFrame *, kLines> &frames)
    {
        for (int line = 0; line < kLines; ++line) {
            frames[line]->pts = pts_[line];
            handler_.addAudioData(line + 1, frames[line]);
            pts_[line] += 20;
        }
    }

    StreamMultipleAudioSyncHandler handler_;
    std::array<std::int64_t, kLines> pts_{1000, 1000, 1000, 1000};
};

// Converts every frame into one buffer that stays in the core's cache, or,
// with storeFrames, each line's frames one after another around a store of
// that many frames, as the lines' rings hold them.
class BarePath
{
public:
    explicit BarePath(int storeFrames = 1)
        : storeFrames_(storeFrames)
        , out_(static_cast<std::size_t>(kSamples) * 2 * static_cast<std::size_t>(storeFrames) * kLines + 64)
    {
        for (SwrContext *&swr : swr_) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, 48000, &stereo, AV_SAMPLE_FMT_S32, 48000, 0,
                                nullptr);
            swr_init(swr);
        }
    }
    ~BarePath()
    {
        for (SwrContext *&swr : swr_)
            swr_free(&swr);
    }

    double timedRound(const std::array<AVFrame *, kLines> &frames)
    {
        const double start = bench::threadSeconds();
        for (int i = 0; i < kFramesPerRound; ++i) {
            for (int line = 0; line < kLines; ++line) {
                const std::size_t frameAt =
                    static_cast<std::size_t>(line) * static_cast<std::size_t>(storeFrames_) + next_[line];
                std::uint8_t *out[] = {reinterpret_cast<std::uint8_t *>(out_.data() + frameAt * kSamples * 2)};
                next_[line] = (next_[line] + 1) % static_cast<std::size_t>(storeFrames_);
                const int converted =
                    swr_convert(swr_[line], out, kSamples + 32,
                                const_cast<const std::uint8_t **>(frames[line]->extended_data), kSamples);
                benchmark::DoNotOptimize(converted);
                benchmark::DoNotOptimize(out_.data());
            }
        }
        return bench::threadSeconds() - start;
    }

private:
    std::array<SwrContext *, kLines> swr_{};
    int storeFrames_ = 1;
    std::vector<float> out_;
    std::array<std::size_t, kLines> next_{};
};

} // namespace

// Goal: the input path at most 1.5 times the bare conversion into stores as
// large as the lines' rings, written round as the path writes its rings:
// what the path does beyond that (timestamps, the drift compensator, the
// chunks, the locks, the hand-over to the mixer) is the path's own. The
// conversion into one buffer that never leaves the core's cache is printed
// beside it.
int main()
{
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    bench::Goals goals;
    std::array<AVFrame *, kLines> frames{};
    for (int line = 0; line < kLines; ++line)
        frames[line] = s32Frame(line);
    {
        InputPath input;
        BarePath bare;
        BarePath store(kStoreFrames);
        bool settled = input.prime(frames);
        const std::vector<bench::TimedBlock> sides{
            [&] {
                const double time = input.timedRound(frames);
                // Untimed: the mixer takes the round's chunks.
                settled = settled && input.settle();
                return settled ? time : -1.0;
            },
            [&] { return bare.timedRound(frames); }, [&] { return store.timedRound(frames); }};
        // Each store written round twice before the rounds count.
        if (settled)
            bench::inTurns(sides, 2 * kStoreFrames / kFramesPerRound);
        const std::int64_t linesBefore = g_logLines.load();
        const std::vector<std::vector<double>> times = settled ? bench::inTurns(sides, kRounds)
                                                                : std::vector<std::vector<double>>{};
        if (times.empty()) {
            goals.failed("synchroniser input path: the mixer did not take its steps");
        } else {
            const double frameCount = kFramesPerRound * kLines;
            std::printf("medians of %d rounds of %d frames per side, processor time per frame: input path %.2f us, "
                        "bare conversion into the ring-sized stores %.2f us, into one cached buffer %.2f us; "
                        "log lines per frame %.4f\n",
                        kRounds, kFramesPerRound * kLines, bench::median(times[0]) / frameCount * 1e6,
                        bench::median(times[2]) / frameCount * 1e6, bench::median(times[1]) / frameCount * 1e6,
                        double(g_logLines.load() - linesBefore) / (frameCount * kRounds));
            std::printf("reference: the input path is %.2fx the bare conversion into one cached buffer; the "
                        "conversion into the ring-sized stores is %.2fx it\n",
                        bench::medianRatio(times[0], times[1]), bench::medianRatio(times[2], times[1]));
            goals.atMost("synchroniser input path / bare conversion into stores of the rings' size",
                         bench::medianRatio(times[0], times[2]), 1.5);
        }
    }
    for (AVFrame *&frame : frames)
        av_frame_free(&frame);
    qInstallMessageHandler(previous);
    return goals.finish();
}
