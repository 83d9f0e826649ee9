// Throughput of the device managers' task queue: tasks per second added from
// one or several producer threads and run on the queue's own thread.
#include "frameworks/qt/device/LineTaskObjet.h"

#include "BenchGoals.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

void BM_LineTaskThroughput(benchmark::State &state)
{
    const int producers = int(state.range(0));
    constexpr int kTasksPerIteration = 20000;
    const int perProducer = kTasksPerIteration / producers;
    const int total = perProducer * producers;
    // Far beyond any iteration's time: a queue that stops running tasks
    // ends the benchmark with an error instead of hanging it.
    constexpr auto kIterationDeadline = std::chrono::seconds(60);

    LineTaskObjet queue;
    for (auto _ : state) {
        int done = 0;
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([&] {
                for (int i = 0; i < perProducer; ++i)
                    queue.addTask([&done] { ++done; });
            });
        }
        // The queue's thread runs tasks while the producers are still adding.
        const auto deadline = std::chrono::steady_clock::now() + kIterationDeadline;
        while (done < total && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        for (auto &t : threads)
            t.join();
        QCoreApplication::sendPostedEvents(); // drain surplus run requests
        if (done < total) {
            state.SkipWithError("the queue did not run every task in time");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * total);
}

BENCHMARK(BM_LineTaskThroughput)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runWithCounterGoals(argc, argv, {});
}
