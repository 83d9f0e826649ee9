// 1080p frame-pool frames, wrapped as media-graph frames, handed from a
// producer to one consumer thread through a vx::Stream, next to the same
// frames through a bare std::deque guarded by a mutex and a condition
// variable. Rounds through the two alternate inside one run, so a busy
// machine slows both alike; the counters give frames per second of each and
// their ratio. Each round sends the pool's 16 frames and waits until the
// consumer has given them all back, so neither queue ever drops and the
// producer never waits for the pool: both measure the hand-over.
#include "FramePoolManager.h"
#include "app/code/controller/media/VXFrame.h"
#include "app/code/tool/container/VXStream.h"

#include "BenchGoals.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr unsigned kPoolIndex = 2;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRound = FramePoolManager::kCapacity;

vx::FramePtr pooledFrame()
{
    FramePoolManager *pool = FramePoolManager::getInstance();
    AVFrame *av = nullptr;
    // Every frame of the previous round is back before the next one starts.
    while (!(av = pool->getFrame(kPoolIndex, kWidth, kHeight)))
        std::this_thread::yield();
    auto frame = std::make_shared<vx::Frame>(vx::FrameType::Video);
    frame->index = kPoolIndex;
    frame->frame = av;
    frame->pooled = true;
    return frame;
}

// What a consumer does with each frame, the same on both sides: look at it,
// give it back to the pool, count it and tell the producer when the round is
// through.
class Delivery
{
public:
    void consume(vx::FramePtr &&frame)
    {
        vx::FramePtr held = std::move(frame);
        touched_.fetch_add(held->frame->data[0][0], std::memory_order_relaxed);
        held.reset();
        if (delivered_.fetch_add(1) + 1 == expected_.load()) {
            std::lock_guard<std::mutex> lock(mutex_);
            done_.notify_one();
        }
    }
    void expect(std::int64_t more) { expected_ += more; }
    void waitForAll()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return delivered_.load() >= expected_.load(); });
    }

private:
    std::atomic<std::int64_t> delivered_{0};
    std::atomic<std::int64_t> expected_{0};
    std::atomic<std::uint64_t> touched_{0};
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

template <typename Path>
std::chrono::nanoseconds timeRound(Path &path)
{
    const auto start = std::chrono::steady_clock::now();
    path.delivery.expect(kRound);
    for (int i = 0; i < kRound; ++i)
        path.send(pooledFrame());
    path.delivery.waitForAll();
    return std::chrono::steady_clock::now() - start;
}

void BM_FramesThroughStreamAndBareQueue(benchmark::State &state)
{
    StreamPath stream;
    BarePath bare;
    std::chrono::nanoseconds streamTime{0};
    std::chrono::nanoseconds bareTime{0};
    bool streamFirst = true;
    for (auto _ : state) {
        if (streamFirst) {
            streamTime += timeRound(stream);
            bareTime += timeRound(bare);
        } else {
            bareTime += timeRound(bare);
            streamTime += timeRound(stream);
        }
        streamFirst = !streamFirst;
    }
    const double frames = static_cast<double>(state.iterations()) * kRound;
    const double streamFps = frames / std::chrono::duration<double>(streamTime).count();
    const double bareFps = frames / std::chrono::duration<double>(bareTime).count();
    state.counters["stream_fps"] = streamFps;
    state.counters["bare_fps"] = bareFps;
    state.counters["stream_to_bare"] = streamFps / bareFps;
    state.SetItemsProcessed(state.iterations() * kRound * 2);
}

BENCHMARK(BM_FramesThroughStreamAndBareQueue)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

// Goal: the stream at least 80 % of the bare queue's frame rate.
int main(int argc, char **argv)
{
    return bench::runWithCounterGoals(argc, argv,
                                      {{"BM_FramesThroughStreamAndBareQueue", "stream_to_bare",
                                        "media-graph stream / bare queue, frames per second", 0.8, true}});
}
