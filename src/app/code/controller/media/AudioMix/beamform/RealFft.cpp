/*
 * Wraps FFTW's single-precision real-to-complex and complex-to-real transforms in the packed
 * layout of the header. plansFor makes one plan pair per length under a mutex and caches it for
 * the whole process; each RealFft then runs those shared plans through the new-array execute calls
 * on its own buffers, which come from the same FFTW allocator as the planning buffers and so share
 * their alignment.
 */
#include "RealFft.h"

#include <fftw3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

namespace {

struct Plans
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

// Plans live for the rest of the process: a length once used is used again by
// every later run.
const Plans &plansFor(int size)
{
    static std::mutex mutex;
    static std::map<int, Plans> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = cache.find(size);
    if (found != cache.end())
        return found->second;
    float *real = fftwf_alloc_real(static_cast<std::size_t>(size));
    fftwf_complex *bins = fftwf_alloc_complex(static_cast<std::size_t>(size / 2 + 1));
    Plans plans;
    if (real && bins) {
        // FFTW_ESTIMATE plans without touching the arrays, so the temporary buffers can be freed
        // right after.
        plans.forward = fftwf_plan_dft_r2c_1d(size, real, bins, FFTW_ESTIMATE);
        plans.inverse = fftwf_plan_dft_c2r_1d(size, bins, real, FFTW_ESTIMATE);
    }
    fftwf_free(real);
    fftwf_free(bins);
    if (!plans.forward || !plans.inverse)
        throw std::runtime_error("RealFft: no plan for this length");
    return cache.emplace(size, plans).first->second;
}

} // namespace

RealFft::RealFft(int size)
    : size_(size)
{
    // Only a power of two has no bit in common with its predecessor: 8 & 7 is 0, while 12 & 11 is
    // 8.
    if (size < 2 || (size & (size - 1)) != 0)
        throw std::invalid_argument("RealFft: length must be a power of two");
    plans_ = &plansFor(size);
    real_ = fftwf_alloc_real(static_cast<std::size_t>(size));
    bins_ = reinterpret_cast<float *>(fftwf_alloc_complex(static_cast<std::size_t>(size / 2 + 1)));
    if (!real_ || !bins_) {
        fftwf_free(real_);
        fftwf_free(bins_);
        throw std::bad_alloc();
    }
}

RealFft::~RealFft()
{
    fftwf_free(real_);
    fftwf_free(bins_);
}

void RealFft::forward(const float *in, float *out)
{
    const int half = size_ / 2;
    // Copying the input first lets in and out be the same buffer.
    std::memcpy(real_, in, sizeof(float) * static_cast<std::size_t>(size_));
    fftwf_execute_dft_r2c(static_cast<const Plans *>(plans_)->forward, real_,
                          reinterpret_cast<fftwf_complex *>(bins_));
    // Unpacks the interleaved bins, e.g. for N = 8: out[0..4] get the real parts of bins 0 to 4
    // and out[5..7] the imaginary parts of bins 1 to 3.
    out[0] = bins_[0];
    out[half] = bins_[2 * half];
    for (int k = 1; k < half; ++k) {
        out[k] = bins_[2 * k];
        out[half + k] = bins_[2 * k + 1];
    }
}

void RealFft::inverse(const float *in, float *out)
{
    const int half = size_ / 2;
    bins_[0] = in[0];
    // Bins 0 and N/2 have no imaginary slot in the packed layout, so those parts are set to zero.
    bins_[1] = 0.0f;
    bins_[2 * half] = in[half];
    bins_[2 * half + 1] = 0.0f;
    for (int k = 1; k < half; ++k) {
        bins_[2 * k] = in[k];
        bins_[2 * k + 1] = in[half + k];
    }
    fftwf_execute_dft_c2r(static_cast<const Plans *>(plans_)->inverse, reinterpret_cast<fftwf_complex *>(bins_),
                          real_);
    // The result goes through real_, so out may alias in here as well.
    std::memcpy(out, real_, sizeof(float) * static_cast<std::size_t>(size_));
}
