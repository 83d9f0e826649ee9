#pragma once

// Delay-and-sum mixing of several time-aligned microphone lines into one mono
// line. Every line's delay against the first line (the reference) is
// estimated per analysis frame by phase-transform cross-correlation, a steady
// choice among each line's candidates is decoded across the frames, and the
// lines are added, each shifted by its chosen delay, with equal weights.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace beamform {

// One line: mono 32-bit float samples. A null record, or one without samples,
// reads as silence.
struct ChannelRecord
{
    const float *samples = nullptr;
    std::uint64_t count = 0;
};

struct BeamformParams;

// The input and output of one run, built by the caller.
class BeamformIo
{
public:
    BeamformIo(std::vector<const ChannelRecord *> channels, std::int32_t sampleRate, std::int32_t length);

    // Copies up to `count` samples of the channel from sample `from` on;
    // returns how many it copied.
    std::uint64_t read(int channel, float *destination, std::uint64_t from, std::uint64_t count) const;
    // Copies `count` floats into the output at `position`; -1 (and nothing
    // copied) when they do not fit.
    int write(std::int64_t position, const float *source, std::int64_t count);

    // Refreshes the channel count and the frame step from the records.
    void refresh(const BeamformParams &params);

    std::int32_t sampleRate() const { return sampleRate_; }
    std::int32_t samplesPerMs() const { return samplesPerMs_; }
    std::int32_t length() const { return length_; }
    std::int32_t channelCount() const { return channelCount_; }
    std::int32_t scrollSamples() const { return scrollSamples_; }
    const std::vector<float> &output() const { return output_; }

    void bind(const BeamformParams *params) { params_ = params; }
    const BeamformParams *params() const { return params_; }

private:
    std::vector<const ChannelRecord *> channels_;
    std::int32_t sampleRate_;
    std::int32_t samplesPerMs_;
    std::int32_t length_;
    std::int32_t channelCount_ = 0;
    std::int32_t scrollSamples_ = 0;
    std::vector<float> output_;
    const BeamformParams *params_ = nullptr;
};

// The fixed settings of every run.
struct BeamformParams
{
    std::int32_t scroll_size = 50;
    std::int32_t window_size = 100;
    std::int32_t window_samples = 0;
    std::int32_t max_delay_ms = 50;
    std::int32_t max_delay_samples = 0;
    std::int32_t nbest_amount = 4;
    std::int32_t reference_channel = 0;
    float nbest_trans_weight = 25.0f;
    float multi_trans_weight = 25.0f;
    float noisy_xcorr_percent = 10.0f;
    std::int32_t noise_threshold_mode = 1;
    std::int32_t do_optimum_delays = 1;
    std::int32_t decoding_method = 1;
    std::int32_t do_xcorr_reference = 1;
    std::int32_t do_indiv_channels = 0;
    std::int32_t write_output = 1;
};

// Diagnostics of the estimation and the decoding. Texts below the threshold
// are never even formatted; accepted ones go nowhere.
class MessageSink
{
public:
    bool accept(int level) const { return level >= threshold_; }
    void message(int level, const char *format, ...) const __attribute__((format(printf, 3, 4)));
    // How many texts were accepted (for tests).
    int accepted() const { return accepted_; }

private:
    int threshold_ = 1;
    mutable int accepted_ = 0;
};

// The candidate delays of every line and frame and the choice among them.
class DelayTables
{
public:
    DelayTables(const BeamformParams &params, MessageSink &sink);

    // Sizes the tables for n channels and F frames: delays all zero, values
    // 1.0 followed by zeros, selections and choices zero.
    void allocate(int channels, int frames);

    int channels() const { return n_; }
    int frames() const { return frames_; }
    // Half the transform length.
    int fftHalf() const { return half_; }
    int slotCount() const { return slots_; }
    const BeamformParams &params() const { return params_; }
    MessageSink &sink() const { return sink_; }

    std::int32_t *delays(int c, int f) { return &delays_[index(c, f)]; }
    const std::int32_t *delays(int c, int f) const { return &delays_[index(c, f)]; }
    float *values(int c, int f) { return &values_[index(c, f)]; }
    const float *values(int c, int f) const { return &values_[index(c, f)]; }
    std::int32_t &sel(int c, int f) { return sel_[std::size_t(c) * frames_ + f]; }
    std::int32_t &sel2(int c, int f) { return sel2_[std::size_t(c) * frames_ + f]; }
    std::pair<std::int32_t, std::int32_t> &chosen(int c, int f) { return chosen_[std::size_t(c) * frames_ + f]; }
    std::pair<float, float> &chosenValues(int c, int f) { return chosenValues_[std::size_t(c) * frames_ + f]; }

    // Estimation: fills the candidates of frame f from the window of every
    // channel; returns each channel's strongest delay.
    std::vector<std::int32_t> estimateFrameDelays(int f, const std::vector<std::vector<float>> &windows);
    void noiseThreshold();
    float computeNoiseThreshold();
    void applyNoiseThreshold(float threshold);

    // Decoding.
    void decodeDelays();
    void decodeTwoBest();
    void decodeChannelPaths();
    void reorderTwoBest();
    void decodeChannelGroup(int base, int size, int first);
    void finalizeDelays();

    std::vector<double> channelEmission(int c, int f) const;
    // Row-major: entry a * S + b is the score of moving from slot a to b.
    std::vector<double> channelTransition(int c, int f) const;
    std::vector<std::vector<std::int32_t>> groupStates(int base, int size, int first, int f);
    std::vector<double> groupEmission(int f, const std::vector<std::vector<std::int32_t>> &states) const;
    std::vector<double> groupTransition(int f, const std::vector<std::vector<std::int32_t>> &states) const;

    // Gives every slot of one channel and frame the neutral candidates: delay
    // 0 with value 1.0, then the largest delay with value 0.
    void setNeutral(int c, int f);

private:
    std::size_t index(int c, int f) const { return (std::size_t(c) * frames_ + f) * slots_; }

    const BeamformParams &params_;
    MessageSink &sink_;
    int n_ = 0;
    int frames_ = 0;
    int half_ = 0;
    int slots_ = 0;
    std::vector<std::int32_t> delays_;
    std::vector<float> values_;
    std::vector<std::int32_t> sel_;
    std::vector<std::int32_t> sel2_;
    std::vector<std::pair<std::int32_t, std::int32_t>> chosen_;
    std::vector<std::pair<float, float>> chosenValues_;
};

// Chooses up to `count` peaks of the lag vector (2H + 1 entries, entry i the
// correlation at lag i - H - 1), strongest first, at least 5 samples apart.
// False when not a single one could be taken (the slots are then untouched).
bool pickNBest(const std::vector<float> &lags, int maxDelay, int count, std::int32_t *delays, float *values,
               const MessageSink &sink);

// The sizes of the groups the joint decoding splits n lines into, in order:
// all of them up to five, otherwise groups of about equal size.
std::vector<int> channelGroups(int channels);

// Reads the analysis windows of the lines for a run.
class ChannelReader
{
public:
    static constexpr int kMaxChannels = 128;

    ChannelReader(const BeamformParams &params, DelayTables &tables, BeamformIo &io);

    // Takes the run's sizes from the io.
    void load();
    // Sizes the windows; returns the frame count.
    int prepare(BeamformParams &params);
    void processFrame(int f);
    void mixOutput();

    const std::vector<std::int64_t> &samplesRead() const { return samplesRead_; }

private:
    const BeamformParams &params_;
    DelayTables &tables_;
    BeamformIo &io_;
    std::int32_t n_ = 0;
    std::int32_t length_ = 0;
    std::int32_t sampleRate_ = 0;
    std::int32_t samplesPerMs_ = 0;
    std::int32_t scroll_ = 0;
    std::vector<std::vector<float>> windows_;
    std::vector<std::int64_t> samplesRead_;
};

// The delays lines 1 and 2 were mixed with in the last runs (at most 10
// each), for the whole process. Runs must not overlap.
std::array<std::vector<std::int32_t>, 2> &channelDelayHistory();

// One complete run over the io's lines into its output buffer.
void runBeamformer(BeamformIo &io);

} // namespace beamform
