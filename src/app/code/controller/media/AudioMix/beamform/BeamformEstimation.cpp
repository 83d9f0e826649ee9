// Candidate delays per line and frame by phase-transform cross-correlation
// against the reference line, and the thresholding of weak frames.

#include "Beamformer.h"
#include "RealFft.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace beamform {

DelayTables::DelayTables(const BeamformParams &params, MessageSink &sink)
    : params_(params)
    , sink_(sink)
{
}

// Negative counts become 0. half_ is the power of two at or above window_samples (1000 gives
// 1024), and the transforms use 2 * half_ points. Every cell starts with all delays 0, value 1 in
// slot 0 and 0 in the other slots.
void DelayTables::allocate(int channels, int frames)
{
    n_ = std::max(channels, 0);
    frames_ = std::max(frames, 0);
    slots_ = params_.nbest_amount;
    const double bits = std::ceil(std::log(static_cast<double>(params_.window_samples)) / std::log(2.0));
    half_ = static_cast<int>(std::pow(2.0, bits));
    const std::size_t cells = std::size_t(n_) * std::size_t(frames_);
    delays_.assign(cells * std::size_t(slots_), 0);
    values_.assign(cells * std::size_t(slots_), 0.0f);
    for (std::size_t cell = 0; cell < cells; ++cell)
        values_[cell * std::size_t(slots_)] = 1.0f;
    sel_.assign(cells, 0);
    sel2_.assign(cells, 0);
    chosen_.assign(cells, {0, 0});
    chosenValues_.assign(cells, {0.0f, 0.0f});
}

// In the neutral candidates, the slots after 0 carry max_delay_samples with value 0, which
// channelEmission scores as kFloorScore.
void DelayTables::setNeutral(int c, int f)
{
    std::int32_t *d = delays(c, f);
    float *v = values(c, f);
    for (int s = 0; s < slots_; ++s) {
        d[s] = s == 0 ? 0 : params_.max_delay_samples;
        v[s] = s == 0 ? 1.0f : 0.0f;
    }
}

namespace {

// The working buffers of a frame's estimation. Runs come from one thread
// after another; keeping the buffers for the thread's next frame and run
// spares the allocator and the page faults of 16384-point buffers per line,
// which cost far more than the transforms themselves. The results are the
// same as with fresh buffers: every buffer is fully written before it is
// read, and the time buffer's zero tail is never written.
struct FrameWorkspace
{
    // size and window are the keys for the cached transform and Hamming table; a change to either
    // rebuilds them.
    int size = 0;
    int window = 0;
    std::unique_ptr<RealFft> fft;
    std::vector<float> hamming;
    std::vector<float> time;
    // Holds one spectrum per line; the list grows but never shrinks.
    std::vector<std::vector<float>> spectra;
    std::vector<float> weighted;
    std::vector<float> correlation;
    std::vector<float> lags;
};

FrameWorkspace &frameWorkspace(int size, int window, int channels)
{
    thread_local FrameWorkspace work;
    // Rebuilding clears spectra, so the resize below recreates every spectrum at the new size.
    if (work.size != size || work.window != window) {
        work.size = size;
        work.window = window;
        work.fft = std::make_unique<RealFft>(size);
        work.hamming.resize(static_cast<std::size_t>(window));
        // Hamming window 0.54 - 0.46 cos(2πk / (window - 1)).
        for (int k = 0; k < window; ++k)
            work.hamming[std::size_t(k)] =
                static_cast<float>(0.54 - 0.46 * std::cos(k * 6.283185307 / static_cast<double>(window - 1)));
        // Only the first window entries of time are ever written, and window ≤ half_ = size / 2.
        // The zero tail pads each frame to at least twice its length, so the lags read from the
        // circular correlation do not wrap.
        work.time.assign(static_cast<std::size_t>(size), 0.0f);
        work.weighted.assign(static_cast<std::size_t>(size), 0.0f);
        work.correlation.assign(static_cast<std::size_t>(size), 0.0f);
        work.spectra.clear();
    }
    if (work.spectra.size() < std::size_t(channels))
        work.spectra.resize(std::size_t(channels), std::vector<float>(static_cast<std::size_t>(size)));
    return work;
}

} // namespace

// Index i of lags stands for delay i - maxDelay - 1, so lag 0 is at index maxDelay + 1. Peaks are
// strict local maxima over indices 1..2*maxDelay-2. If there are none, a single peak of value
// 0.0001 at index maxDelay, which is delay -1, is used.
bool pickNBest(const std::vector<float> &lags, int maxDelay, int count, std::int32_t *delays, float *values,
               const MessageSink &sink)
{
    struct Peak
    {
        float value;
        int index;
    };
    std::vector<Peak> peaks;
    for (int i = 1; i <= 2 * maxDelay - 2; ++i) {
        if (lags[std::size_t(i)] > lags[std::size_t(i - 1)] && lags[std::size_t(i)] > lags[std::size_t(i + 1)])
            peaks.push_back({lags[std::size_t(i)], i});
    }
    if (peaks.empty())
        peaks.push_back({0.0001f, maxDelay});

    int taken = 0;
    // Each slot takes the highest unused peak and marks it used with -1; a peak within 4 indices
    // of a delay already chosen is used up and skipped. Example with maxDelay 20: index 25 gives
    // delay 4, a next peak at 28 is dropped, and one at 10 becomes delay -11.
    for (int j = 0; j < count; ++j) {
        for (;;) {
            Peak *best = nullptr;
            for (Peak &peak : peaks) {
                if (peak.value > -1.0f && (!best || peak.value > best->value))
                    best = &peak;
            }
            // When the peaks run out, the slot repeats slot 0. For slot 0 itself this copies it
            // onto itself, and the break below ends the search with false.
            if (!best) {
                delays[j] = delays[0];
                values[j] = values[0];
                break;
            }
            const int e = best->index;
            bool tooClose = false;
            for (int k = 0; k < j; ++k) {
                const int chosen = delays[k] + maxDelay + 1;
                if (chosen > e - 5 && chosen < e + 5)
                    tooClose = true;
            }
            const float value = best->value;
            best->value = -1.0f;
            if (tooClose)
                continue;
            delays[j] = e - maxDelay - 1;
            values[j] = value;
            ++taken;
            break;
        }
        if (taken == 0)
            break;
    }
    // This is false only when slot 0 found no peak valued above -1.
    if (taken == 0) {
        sink.message(10, "ERROR: Maximum index not found\n");
        return false;
    }
    return true;
}

// Each line's Hamming-windowed samples become a 2*half_-point spectrum. Each non-reference line is
// then cross-correlated with the reference line under the phase transform, and its peaks become
// frame f's slots_ candidates. The function returns every line's slot 0 delay.
std::vector<std::int32_t> DelayTables::estimateFrameDelays(int f, const std::vector<std::vector<float>> &windows)
{
    const int window = params_.window_samples;
    const int size = 2 * half_;
    const int maxDelay = params_.max_delay_samples;
    const int reference = params_.reference_channel;
    FrameWorkspace &work = frameWorkspace(size, window, n_);
    RealFft &fft = *work.fft;
    const std::vector<float> &hamming = work.hamming;
    std::vector<std::vector<float>> &spectra = work.spectra;
    std::vector<float> &time = work.time;
    for (int c = 0; c < n_; ++c) {
        const std::vector<float> &samples = windows[std::size_t(c)];
        for (int k = 0; k < window; ++k)
            time[std::size_t(k)] = hamming[std::size_t(k)] * samples[std::size_t(k)];
        fft.forward(time.data(), spectra[std::size_t(c)].data());
    }

    std::vector<float> &weighted = work.weighted;
    std::vector<float> &correlation = work.correlation;
    std::vector<float> &lags = work.lags;
    lags.assign(static_cast<std::size_t>(2 * maxDelay + 1), 0.0f);
    const float scale = static_cast<float>(half_);
    for (int c = 0; c < n_; ++c) {
        // The reference line gets delay 0 in every slot, with value 1 in slot 0 and 0 in the rest.
        if (c == reference) {
            std::int32_t *d = delays(c, f);
            float *v = values(c, f);
            for (int s = 0; s < slots_; ++s) {
                d[s] = 0;
                v[s] = s == 0 ? 1.0f : 0.0f;
            }
            continue;
        }
        const float *x = spectra[std::size_t(c)].data();
        const float *r = spectra[std::size_t(reference)].data();
        // The packed spectrum is read with DC at 0 and Nyquist at half_, both real, and with bin
        // k's real and imaginary parts at k and half_ + k.
        for (int k : {0, half_}) {
            const float g = x[k] * r[k];
            float m = std::fabs(g);
            if (m == 0.0f)
                m = 1.0f;
            weighted[std::size_t(k)] = g / (scale * (m + m));
        }
        for (int k = 1; k < half_; ++k) {
            // re and im form X·conj(R). Dividing by the magnitude keeps only the phase, and the
            // result is also divided by 2 * half_. A zero magnitude is taken as 1, so that bin
            // stays 0.
            const float re = x[k] * r[k] + x[half_ + k] * r[half_ + k];
            const float im = r[k] * x[half_ + k] - x[k] * r[half_ + k];
            float m = std::sqrt(re * re + im * im);
            if (m == 0.0f)
                m = 1.0f;
            weighted[std::size_t(k)] = re / (scale * (m + m));
            weighted[std::size_t(half_ + k)] = im / (scale * (m + m));
        }
        fft.inverse(weighted.data(), correlation.data());
        // Lags 0..maxDelay-1 sit at the start of the correlation and lags -(maxDelay+1)..-1 at its
        // end; both are laid out in lags in delay order.
        for (int j = 0; j < maxDelay; ++j)
            lags[std::size_t(maxDelay + 1 + j)] = correlation[std::size_t(j)];
        for (int j = size - maxDelay - 1; j < size; ++j)
            lags[std::size_t(maxDelay + 1 + j - size)] = correlation[std::size_t(j)];
        // A frame without a usable peak (non-finite samples) takes the
        // neutral candidates, as a weak frame would.
        if (!pickNBest(lags, maxDelay, slots_, delays(c, f), values(c, f), sink_))
            setNeutral(c, f);
    }

    std::vector<std::int32_t> strongest(static_cast<std::size_t>(n_));
    for (int c = 0; c < n_; ++c) {
        strongest[std::size_t(c)] = delays(c, f)[0];
        if (sink_.accept(0))
            sink_.message(0, " %d (%.3f)\t", delays(c, f)[0], static_cast<double>(values(c, f)[0]));
    }
    return strongest;
}

void DelayTables::noiseThreshold()
{
    if (frames_ < 1 || n_ < 2)
        return;
    // Only mode 1 changes the tables; any other mode leaves them as they are.
    if (params_.noise_threshold_mode == 1)
        applyNoiseThreshold(computeNoiseThreshold());
}

// For each frame, sums the selected values of all lines, skipping any value of exactly 1.0, such
// as the reference line's slot 0 and a neutral frame's. The sums are sorted ascending, and the one
// at noisy_xcorr_percent of the frames is divided by n_ - 1 to give a per-line level. Example: 200
// frames at 10 percent take the 21st-smallest sum, and a percent of 100 or more takes the largest.
float DelayTables::computeNoiseThreshold()
{
    if (frames_ < 1 || n_ < 2)
        return 0.0f;
    std::vector<float> sums(static_cast<std::size_t>(frames_), 0.0f);
    for (int f = 0; f < frames_; ++f) {
        for (int c = 0; c < n_; ++c) {
            const float value = values(c, f)[sel(c, f)];
            if (value != 1.0f)
                sums[std::size_t(f)] += value;
        }
    }
    std::sort(sums.begin(), sums.end());
    auto idx = static_cast<int>(static_cast<float>(frames_) * params_.noisy_xcorr_percent / 100.0f);
    if (idx >= frames_)
        idx = frames_ - 1;
    return sums[std::size_t(idx)] / static_cast<float>(n_ - 1);
}

// A frame whose slot 0 value is below the threshold takes the previous frame's delays while its
// values stay unchanged; a weak first frame becomes neutral instead. Frames are visited in order,
// so a run of weak frames carries the last strong frame's delays forward. The negated test leaves
// NaN values alone.
void DelayTables::applyNoiseThreshold(float threshold)
{
    for (int c = 0; c < n_; ++c) {
        for (int f = 0; f < frames_; ++f) {
            if (!(threshold > values(c, f)[0]))
                continue;
            if (f == 0) {
                setNeutral(c, 0);
            } else {
                std::copy(delays(c, f - 1), delays(c, f - 1) + slots_, delays(c, f));
            }
        }
    }
}

} // namespace beamform
