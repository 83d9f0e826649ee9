#pragma once

// Start-up of a function-local singleton in two phases: the constructor
// builds the object alone, then `init` wires it to other singletons outside
// the static's own initialisation, so that what `init` reaches may call the
// singleton's getInstance again. A call from another thread while `init`
// runs waits for it; one from inside it on the same thread gets the object
// as it stands.
//
//     static Manager instance;
//     return twoPhaseInit(instance, [] { instance.initialize(); });
//
// Each call site (each lambda type) keeps its own state.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

template <typename T, typename Init>
T *twoPhaseInit(T &instance, Init init)
{
    enum class State { NotStarted, Running, Done };
    static std::atomic<bool> done{false};
    if (done.load(std::memory_order_acquire))
        return &instance;

    static std::mutex mutex;
    static std::condition_variable finished;
    static State state = State::NotStarted;
    static std::thread::id initThread;
    {
        std::unique_lock lock(mutex);
        if (state == State::Done)
            return &instance;
        if (state == State::Running) {
            if (initThread == std::this_thread::get_id())
                return &instance;
            finished.wait(lock, [] { return state == State::Done; });
            return &instance;
        }
        state = State::Running;
        initThread = std::this_thread::get_id();
    }
    init();
    {
        std::lock_guard lock(mutex);
        state = State::Done;
    }
    done.store(true, std::memory_order_release);
    finished.notify_all();
    return &instance;
}
