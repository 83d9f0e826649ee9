#pragma once

// The one way into an object for the callbacks it hands to other threads.
// A callback enters before it touches the object; the object closes the
// gate first thing in its teardown, which waits for the calls in flight and
// turns every later call away. Callbacks hold the gate by shared pointer, so
// one that outlives the object still finds the gate, closed.

#include <condition_variable>
#include <mutex>

class UsbCallbackGate
{
public:
    // Held for the length of one call; false when the gate was closed.
    class Pass
    {
    public:
        Pass(Pass &&other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;
        Pass &operator=(Pass &&) = delete;
        ~Pass();

        explicit operator bool() const { return gate_ != nullptr; }

    private:
        friend class UsbCallbackGate;
        explicit Pass(UsbCallbackGate *gate) : gate_(gate) {}
        UsbCallbackGate *gate_;
    };

    [[nodiscard]] Pass enter();
    // Turns later calls away and returns once the calls in flight have left.
    // Must not be called from inside a pass.
    void close();

private:
    void leave();

    std::mutex mutex_;
    std::condition_variable left_;
    int inFlight_ = 0;
    bool closed_ = false;
};
