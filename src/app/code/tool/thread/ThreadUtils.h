#pragma once

#include <chrono>
#include <functional>
#include <utility>

// Gives the calling thread an alternate signal stack of its own, unless it
// has one already, so that the crash handler still runs and writes a dump
// after a stack overflow in that thread. The stack is released when the
// thread ends.
void installThreadSignalStack();

// A task for a thread pool, given the alternate signal stack of the pool
// thread that runs it: a pool has no hook at the start of its threads.
template <typename Task>
auto withThreadSignalStack(Task task)
{
    return [task = std::move(task)](auto &&...args) mutable -> decltype(auto) {
        installThreadSignalStack();
        return task(std::forward<decltype(args)>(args)...);
    };
}

// Names the calling thread for debuggers, crash dumps and the system's
// thread list. The system keeps at most 15 bytes of the UTF-8 name; a longer
// name is cut at a character boundary. A null or empty name leaves the name.
// Convention: area and job in brackets, such as "[USB][refreshThreadFunc]".
// Every thread the program starts calls this first thing, so it also gives
// the thread its alternate signal stack (installThreadSignalStack).
void setCurrentThreadName(const char *name);

// Runs `work` on a thread of its own, named `threadName`, and waits for it
// until `until`. True when it ended in time; its thread is joined. False
// when it did not: the thread is left to finish on its own (or with the
// process), so `work` must hold nothing that goes before it does; `late`,
// when given, then runs on that thread once `work` has ended.
bool runWithDeadline(const char *threadName, std::function<void()> work, std::chrono::steady_clock::time_point until,
                     std::function<void()> late = {});

