// A program that installs the crash handler and then fails on purpose:
//   <mode> <dump folder>
// modes: segv-thread, stack-overflow, stack-overflow-thread,
// stack-overflow-pool, abort, terminate, uncaught, alloc, two-threads,
// logger-crash (a thread fails inside the logger and keeps its lock), sigterm
// (runs an event loop until it is told to quit).
#include "app/code/tool/dump/CCrashHandler.h"
#include "app/code/tool/log/VXLogger.h"
#include "app/code/tool/thread/ThreadUtils.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

// Kept out of line and exported, so that the dump's backtrace can name them.
extern "C" {

__attribute__((noinline)) void crashProbeWriteThroughNull()
{
    volatile int *nowhere = nullptr;
    *nowhere = 1;
}

// Only the stack's end stops it.
volatile int recurseLimit = -1;

__attribute__((noinline)) int crashProbeRecurse(int depth)
{
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth == recurseLimit)
        return 0;
    return crashProbeRecurse(depth + 1) + frame[0];
}
}

namespace {

// What the dump must never contain: memory contents such as this token.
std::string secret;

int run(const char *mode, const char *folder)
{
    if (std::strcmp(mode, "segv-thread") == 0) {
        std::thread(crashProbeWriteThroughNull).join();
    } else if (std::strcmp(mode, "stack-overflow") == 0) {
        return crashProbeRecurse(0);
    } else if (std::strcmp(mode, "stack-overflow-thread") == 0) {
        // Started as the program starts its threads.
        std::thread([] {
            setCurrentThreadName("[Probe][worker]");
            crashProbeRecurse(0);
        }).join();
    } else if (std::strcmp(mode, "stack-overflow-pool") == 0) {
        // A task handed to Qt's global pool as the program hands its own.
        QThreadPool::globalInstance()->start(withThreadSignalStack([] { crashProbeRecurse(0); }));
        QThreadPool::globalInstance()->waitForDone(60000);
    } else if (std::strcmp(mode, "logger-crash") == 0) {
        LogInit(QString::fromLocal8Bit(folder), 0, QString());
        std::thread([] {
            // A file name that cannot be read fails the handler while it
            // holds its lock.
            QMessageLogger(reinterpret_cast<const char *>(8), 1, "probe").critical("probe");
        }).join();
    } else if (std::strcmp(mode, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(mode, "terminate") == 0) {
        std::terminate();
    } else if (std::strcmp(mode, "uncaught") == 0) {
        std::thread([] { throw std::runtime_error("probe"); }).join();
    } else if (std::strcmp(mode, "alloc") == 0) {
        volatile std::size_t huge = std::size_t(1) << 62;
        void *memory = ::operator new(huge);
        std::printf("allocated %p\n", memory);
    } else if (std::strcmp(mode, "two-threads") == 0) {
        pthread_barrier_t barrier;
        pthread_barrier_init(&barrier, nullptr, 2);
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back([&barrier] {
                pthread_barrier_wait(&barrier);
                crashProbeWriteThroughNull();
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    } else if (std::strcmp(mode, "sigterm") == 0) {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { std::printf("aboutToQuit\n"); });
        QTimer::singleShot(0, [] {
            std::printf("ready\n");
            std::fflush(stdout);
        });
        const int result = QCoreApplication::exec();
        std::printf("loop ended %d\n", result);
        return result;
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode);
        return 3;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <mode> <dump folder>\n", argv[0]);
        return 3;
    }
    QCoreApplication app(argc, argv);
    // Letters that no hexadecimal address can hold.
    secret = "TOKEN-" + std::string(argv[1]) + "-qzjwxv";
    CCrashHandler handler(QString::fromLocal8Bit(argv[2]));
    handler.installProcessHandlers();
    handler.installThreadHandlers();
    const int result = run(argv[1], argv[2]);
    std::fflush(stdout);
    return result;
}
