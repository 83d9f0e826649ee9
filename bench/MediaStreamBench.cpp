// 1080p frame-pool frames, wrapped as media-graph frames, handed from a
// producer to one consumer thread through a vx::Stream, next to the same
// frames through a bare std::deque guarded by a mutex and a condition
// variable. Each batch sends the pool's 16 frames and waits until the
// consumer has given them all back, so neither queue ever drops and the
// producer never waits for the pool: both measure the hand-over.
//
// The producer runs on one processor and both consumers on another, as a
// hand-over from one core to the next: left to the scheduler, a consumer
// woken on its producer's core takes its frames two to four times faster than
// one on another core, and which of the two a path gets held for a whole run,
// so the ratio came out near 0.25x or 2.5x by placement alone.
//
// The two take turns in rounds, each side's block a run of batches timed in
// wall time (the hand-over spans the producer's and the consumer's threads
// and the waits between them), in an order that rotates, and the median of
// the rounds' ratios is judged.
#include "FramePoolManager.h"
#include "app/code/controller/media/VXFrame.h"
#include "app/code/tool/container/VXStream.h"

#include "BenchGoals.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kPoolIndex = 2;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kBatch = FramePoolManager::kCapacity;
// Batches in one side's block, and rounds of the two sides.
constexpr int kBatchesPerBlock = 128;
constexpr int kRounds = 151;

// The processors of the producer and of the consumers; -1 where the
// process may run on one processor only.
int g_producerCpu = -1;
int g_consumerCpu = -1;

bool pinCallingThread(int cpu)
{
    if (cpu < 0)
        return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
}

// The first two processors the process may run on.
void choosePlacement()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return;
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    }
    if (cpus.size() == 2) {
        g_producerCpu = cpus[0];
        g_consumerCpu = cpus[1];
    }
}

vx::FramePtr pooledFrame()
{
    FramePoolManager *pool = FramePoolManager::getInstance();
    AVFrame *av = nullptr;
    // Every frame of the previous batch is back before the next one starts.
    while (!(av = pool->getFrame(kPoolIndex, kWidth, kHeight)))
        std::this_thread::yield();
    auto frame = std::make_shared<vx::Frame>(vx::FrameType::Video);
    frame->index = kPoolIndex;
    frame->frame = av;
    frame->pooled = true;
    return frame;
}

// What a consumer does with each frame, the same on both sides: look at it,
// give it back to the pool, count it and tell the producer when the batch is
// through.
class Delivery
{
public:
    // Runs on the consumer's thread.
    void consume(vx::FramePtr &&frame)
    {
        if (!pinned_) {
            pinned_ = true;
            pinCallingThread(g_consumerCpu);
        }
        vx::FramePtr held = std::move(frame);
        touched_.fetch_add(held->frame->data[0][0], std::memory_order_relaxed);
        held.reset();
        if (delivered_.fetch_add(1) + 1 == expected_.load()) {
            std::lock_guard<std::mutex> lock(mutex_);
            done_.notify_one();
        }
    }
    void expect(std::int64_t more) { expected_ += more; }
    // False when the consumer did not give them back in time.
    bool waitForAll()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return done_.wait_for(lock, std::chrono::seconds(10),
                              [this] { return delivered_.load() >= expected_.load(); });
    }

private:
    std::atomic<std::int64_t> delivered_{0};
    std::atomic<std::int64_t> expected_{0};
    std::atomic<std::uint64_t> touched_{0};
    bool pinned_ = false;
    std::mutex mutex_;
    std::condition_variable done_;
};

class StreamPath
{
public:
    StreamPath()
    {
        stream_->start([this](vx::FramePtr &&frame) { delivery.consume(std::move(frame)); });
    }
    ~StreamPath() { stream_->stop(); }
    void send(vx::FramePtr frame) { stream_->send(frame); }

    Delivery delivery;

private:
    std::shared_ptr<vx::Stream<vx::FramePtr>> stream_ = std::make_shared<vx::Stream<vx::FramePtr>>();
};

class BarePath
{
public:
    BarePath()
        : consumer_([this] {
            for (;;) {
                vx::FramePtr frame;
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                    if (queue_.empty())
                        return;
                    frame = std::move(queue_.front());
                    queue_.pop_front();
                }
                delivery.consume(std::move(frame));
            }
        })
    {
    }
    ~BarePath()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_one();
        consumer_.join();
    }
    void send(vx::FramePtr frame)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(frame));
        }
        ready_.notify_one();
    }

    Delivery delivery;

private:
    std::deque<vx::FramePtr> queue_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool stopping_ = false;
    std::thread consumer_;
};

// One side's block: its batches, in wall time (s).
template <typename Path>
double timeBlock(Path &path)
{
    const auto start = std::chrono::steady_clock::now();
    for (int batch = 0; batch < kBatchesPerBlock; ++batch) {
        path.delivery.expect(kBatch);
        for (int i = 0; i < kBatch; ++i)
            path.send(pooledFrame());
        if (!path.delivery.waitForAll())
            return -1.0;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// Goal: the stream at least 80 % of the bare queue's frame rate.
int main()
{
    bench::Goals goals;
    choosePlacement();
    if (!pinCallingThread(g_producerCpu))
        g_producerCpu = g_consumerCpu = -1;
    StreamPath stream;
    BarePath bare;
    const std::vector<bench::TimedBlock> sides{[&] { return timeBlock(stream); }, [&] { return timeBlock(bare); }};
    // Warms the pool, the caches and both consumer threads first.
    const bool warm = !bench::inTurns(sides, 5).empty();
    const std::vector<std::vector<double>> times = warm ? bench::inTurns(sides, kRounds) : std::vector<std::vector<double>>{};
    if (times.empty()) {
        goals.failed("a batch of frames was not given back in time");
        return goals.finish();
    }
    const double frames = double(kBatchesPerBlock) * kBatch;
    const double streamFps = frames / bench::median(times[0]);
    const double bareFps = frames / bench::median(times[1]);
    // Frames per second of the stream over the bare queue's: the bare
    // queue's time over the stream's.
    const double ratio = bench::medianRatio(times[1], times[0]);
    if (g_producerCpu < 0)
        std::printf("threads left where the scheduler puts them: no two processors to hold them on\n");
    else
        std::printf("producer on processor %d, consumers on processor %d\n", g_producerCpu, g_consumerCpu);
    std::printf("%d frames per block, medians of %d rounds: media-graph stream %.0f frames per second, bare queue "
                "%.0f, ratio %.3f\n",
                int(frames), kRounds, streamFps, bareFps, ratio);
    goals.atLeast("media-graph stream / bare queue, frames per second", ratio, 0.8);
    return goals.finish();
}
