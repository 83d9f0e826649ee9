#pragma once

#include <cstddef>

// A real FFT of a power-of-two length N in the packed "half-complex" layout
// the delay estimation works in: entry k (0 to N/2) holds the real part of
// bin k, entry N/2 + k (1 to N/2 - 1) the imaginary part of bin k; bins 0 and
// N/2 are real. The inverse is unscaled: it returns N times the true inverse.
//
// Plans are made once per length for the whole process (the planner is not
// thread-safe) and executed on this object's own aligned scratch buffers, so
// any number of objects may run at once on different threads.
class RealFft
{
public:
    explicit RealFft(int size);
    ~RealFft();

    RealFft(const RealFft &) = delete;
    RealFft &operator=(const RealFft &) = delete;

    int size() const { return size_; }
    // `in` and `out` hold size() floats each and may be the same buffer.
    void forward(const float *in, float *out);
    void inverse(const float *in, float *out);

private:
    int size_;
    const void *plans_;
    float *real_;
    // size() / 2 + 1 interleaved complex bins.
    float *bins_;
};
