// The synchroniser's input path: 20 ms frames of 32-bit stereo at 48 kHz on
// four lines through addAudioData (conversion to packed float, timestamps,
// the ring buffer, chunking), next to a bare swr_convert of the same frames
// into packed float, and to the same conversion into stores as large as the
// lines' rings (printed, not judged: the memory the rings are written to
// leaves the cache between a line's frames, the bare buffer never does).
// Rounds of the three take turns inside one run and each is timed in
// processor time of the calling thread, so a busy machine slows all alike.
// Between rounds (untimed) the mixer's threads take one step per
// frame fed, so every round finds the lines as a running mixer leaves them:
// no chunk evicted, no request dropped.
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
#include <ctime>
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

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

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
        const double start = threadSeconds();
        for (int i = 0; i < kFramesPerRound; ++i)
            feedAll(frames);
        return threadSeconds() - start;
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
                for (int line = 0; line < kLines; ++line)
                    empty = empty && handler_.queuedChunks(line) == 0;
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
        const double start = threadSeconds();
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
        return threadSeconds() - start;
    }

private:
    std::array<SwrContext *, kLines> swr_{};
    int storeFrames_ = 1;
    std::vector<float> out_;
    std::array<std::size_t, kLines> next_{};
};

void BM_InputPathAgainstBareConversion(benchmark::State &state)
{
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    std::array<AVFrame *, kLines> frames{};
    for (int line = 0; line < kLines; ++line)
        frames[line] = s32Frame(line);
    {
        InputPath input;
        BarePath bare;
        BarePath store(kStoreFrames);
        if (!input.prime(frames)) {
            state.SkipWithError("the mixer did not take its steps");
        } else {
            const std::int64_t linesBefore = g_logLines.load();
            double inputTime = 0.0;
            double bareTime = 0.0;
            double storeTime = 0.0;
            const std::array<std::function<void()>, 3> sides{
                [&] { inputTime += input.timedRound(frames); }, [&] { bareTime += bare.timedRound(frames); },
                [&] { storeTime += store.timedRound(frames); }};
            std::size_t first = 0;
            for (auto _ : state) {
                for (std::size_t i = 0; i < sides.size(); ++i)
                    sides[(first + i) % sides.size()]();
                first = (first + 1) % sides.size();
                state.PauseTiming();
                const bool settled = input.settle();
                state.ResumeTiming();
                if (!settled) {
                    state.SkipWithError("the mixer did not take its steps");
                    break;
                }
            }
            const double perRound = static_cast<double>(state.iterations()) * kFramesPerRound * kLines;
            state.counters["input_us_per_frame"] = inputTime / perRound * 1e6;
            state.counters["bare_us_per_frame"] = bareTime / perRound * 1e6;
            state.counters["input_to_bare"] = bareTime > 0.0 ? inputTime / bareTime : 0.0;
            state.counters["store_to_bare"] = bareTime > 0.0 ? storeTime / bareTime : 0.0;
            state.counters["input_to_store"] = storeTime > 0.0 ? inputTime / storeTime : 0.0;
            state.counters["log_lines_per_frame"] =
                static_cast<double>(g_logLines.load() - linesBefore) / perRound;
            state.SetItemsProcessed(state.iterations() * kFramesPerRound * kLines);
        }
    }
    for (AVFrame *&frame : frames)
        av_frame_free(&frame);
    qInstallMessageHandler(previous);
}

BENCHMARK(BM_InputPathAgainstBareConversion)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

// Goal: the input path at most 1.5 times the bare conversion. Its ratio to
// the conversion into line-sized stores is printed beside it: what holding
// the lines' audio costs before any of the path's own work.
int main(int argc, char **argv)
{
    bench::Goals goals;
    const bench::BenchmarkResults results = bench::runBenchmarks(argc, argv, goals);
    const char *name = "BM_InputPathAgainstBareConversion";
    if (const double *ratio = bench::counterOf(results, name, "input_to_bare"))
        goals.atMost("synchroniser input path / bare conversion", *ratio, 1.5);
    const double *store = bench::counterOf(results, name, "store_to_bare");
    const double *inputToStore = bench::counterOf(results, name, "input_to_store");
    if (store && inputToStore) {
        std::printf("reference: the bare conversion into stores as large as the lines' rings is %.2fx the "
                    "bare conversion; the input path is %.2fx it\n",
                    *store, *inputToStore);
        std::fflush(stdout);
    }
    return goals.finish();
}
