#include "ThreadUtils.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace {
constexpr size_t kMaxNameBytes = 15;
// Room for the crash handler: it records the failure and takes a backtrace.
constexpr size_t kSignalStackBytes = 256 * 1024;

// The stack this file gave the thread; switched off before it is freed, at
// the thread's end.
struct ThreadSignalStack
{
    std::unique_ptr<char[]> memory;

    ~ThreadSignalStack()
    {
        if (!memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
};

thread_local ThreadSignalStack t_signalStack;

bool isUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
} // namespace

void setCurrentThreadName(const char *name)
{
    installThreadSignalStack();
    if (!name || !*name)
        return;
    char truncated[kMaxNameBytes + 1] = {};
    size_t length = strnlen(name, kMaxNameBytes + 1);
    if (length > kMaxNameBytes) {
        length = kMaxNameBytes;
        // Never leave half a character at the end.
        while (length > 0 && isUtf8Continuation(name[length]))
            --length;
    }
    std::memcpy(truncated, name, length);
    if (length == 0)
        return;
    pthread_setname_np(pthread_self(), truncated);
}

void installThreadSignalStack()
{
    if (t_signalStack.memory)
        return; // pool threads come here with every task
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return; // ours from an earlier call, or one a runtime gave the thread
    std::unique_ptr<char[]> memory(new (std::nothrow) char[kSignalStackBytes]);
    if (!memory)
        return;
    stack_t stack{};
    stack.ss_sp = memory.get();
    stack.ss_size = kSignalStackBytes;
    if (sigaltstack(&stack, nullptr) == 0)
        t_signalStack.memory = std::move(memory);
}

bool runWithDeadline(const char *threadName, std::function<void()> work, std::chrono::steady_clock::time_point until,
                     std::function<void()> late)
{
    struct Run
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        bool abandoned = false;
    };
    auto run = std::make_shared<Run>();
    std::thread worker([run, name = std::string(threadName ? threadName : ""), work = std::move(work),
                        late = std::move(late)] {
        setCurrentThreadName(name.c_str());
        work();
        std::unique_lock lock(run->mutex);
        run->done = true;
        run->ended.notify_all();
        const bool abandoned = run->abandoned;
        lock.unlock();
        if (abandoned && late)
            late();
    });
    std::unique_lock lock(run->mutex);
    if (run->ended.wait_until(lock, until, [&] { return run->done; })) {
        lock.unlock();
        worker.join();
        return true;
    }
    run->abandoned = true;
    lock.unlock();
    worker.detach();
    return false;
}

