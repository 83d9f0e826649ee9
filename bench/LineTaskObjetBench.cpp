// Throughput of the device managers' task queue: tasks per second added from
// one or several producer threads and run on the queue's own thread.
#include "frameworks/qt/device/LineTaskObjet.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

void BM_LineTaskThroughput(benchmark::State &state)
{
    const int producers = int(state.range(0));
    constexpr int kTasksPerIteration = 20000;
    const int perProducer = kTasksPerIteration / producers;
    const int total = perProducer * producers;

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
        while (done < total)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        for (auto &t : threads)
            t.join();
        QCoreApplication::sendPostedEvents(); // drain surplus run requests
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * total);
}

BENCHMARK(BM_LineTaskThroughput)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
