/*
 * Runs one delay-and-sum pass. BeamformIo wraps the caller's channel records and the output
 * buffer. ChannelReader cuts every line into windows of window_samples, one every scroll samples,
 * and hands each frame's windows to DelayTables; after the decoding it mixes the lines, each
 * shifted by its chosen delay, into the output. runBeamformer fixes the order of calls: refresh
 * before load, because load copies the channel count and frame step that refresh computes; prepare
 * before allocate, because the frame count comes from prepare; and all frames before the decoding
 * and the mix.
 */
#include "Beamformer.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace beamform {

BeamformIo::BeamformIo(std::vector<const ChannelRecord *> channels, std::int32_t sampleRate, std::int32_t length)
    : channels_(std::move(channels))
    , sampleRate_(sampleRate)
    , samplesPerMs_(sampleRate / 1000)
    , length_(std::max<std::int32_t>(length, 0))
    , output_(static_cast<std::size_t>(length_), 0.0f)
{
}

std::uint64_t BeamformIo::read(int channel, float *destination, std::uint64_t from, std::uint64_t count) const
{
    if (channel < 0 || static_cast<std::size_t>(channel) >= channels_.size())
        return 0;
    const ChannelRecord *record = channels_[static_cast<std::size_t>(channel)];
    if (!record || !record->samples || from >= record->count)
        return 0;
    // The check above guarantees from < count, so the subtraction cannot wrap; past the copied
    // samples the destination keeps whatever it held.
    const std::uint64_t copied = std::min(count, record->count - from);
    std::memcpy(destination, record->samples + from, sizeof(float) * copied);
    return copied;
}

int BeamformIo::write(std::int64_t position, const float *source, std::int64_t count)
{
    // All or nothing: a block that would run past the output's end is refused whole.
    if (position < 0 || count < 0 || position + count > length_)
        return -1;
    std::memcpy(output_.data() + position, source, sizeof(float) * static_cast<std::size_t>(count));
    return static_cast<int>(count);
}

void BeamformIo::refresh(const BeamformParams &params)
{
    channelCount_ = static_cast<std::int32_t>(channels_.size());
    // The frame step in samples, e.g. 50 ms at 16 samples per ms gives 800.
    scrollSamples_ = params.scroll_size * samplesPerMs_;
}

void MessageSink::message(int level, const char *format, ...) const
{
    if (!accept(level))
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ++accepted_;
    std::fflush(stdout);
}

ChannelReader::ChannelReader(const BeamformParams &params, DelayTables &tables, BeamformIo &io)
    : params_(params)
    , tables_(tables)
    , io_(io)
{
}

void ChannelReader::load()
{
    length_ = io_.length();
    sampleRate_ = io_.sampleRate();
    samplesPerMs_ = io_.samplesPerMs();
    n_ = std::min(io_.channelCount(), kMaxChannels);
    scroll_ = io_.scrollSamples();
}

int ChannelReader::prepare(BeamformParams &params)
{
    params.window_samples = params.window_size * samplesPerMs_;
    windows_.assign(static_cast<std::size_t>(n_), std::vector<float>(static_cast<std::size_t>(params.window_samples)));
    samplesRead_.assign(static_cast<std::size_t>(n_), 0);
    if (scroll_ <= 0)
        return 0;
    // E.g. 16000 samples, a 1600-sample window and an 800-sample step give (16000 - 1600) / 800 =
    // 18 frames; a line shorter than one window yields a negative quotient, which the max turns
    // into 0.
    const float frames = static_cast<float>(length_ - params.window_samples) / static_cast<float>(scroll_);
    return std::max(0, static_cast<int>(frames));
}

void ChannelReader::processFrame(int f)
{
    // Frame f's window starts f steps in, e.g. frame 3 at 2400 with an 800-sample step.
    const auto start = static_cast<std::uint64_t>(static_cast<float>(scroll_) * static_cast<float>(f));
    for (int c = 0; c < n_; ++c)
        io_.read(c, windows_[static_cast<std::size_t>(c)].data(), start,
                 static_cast<std::uint64_t>(params_.window_samples));
    tables_.estimateFrameDelays(f, windows_);
}

void ChannelReader::mixOutput()
{
    if (tables_.frames() < 1 || n_ < 1)
        return;
    // Only this many samples are mixed: twice one window plus one step, e.g. 2 * (1600 + 800) =
    // 4800.
    const int block = 2 * (params_.window_samples + scroll_);
    // Kept for the thread's next run, as the estimation's buffers are: a
    // fresh block per run costs page faults, not arithmetic.
    thread_local std::vector<float> buffer;
    thread_local std::vector<float> accumulator;
    buffer.assign(static_cast<std::size_t>(block), 0.0f);
    accumulator.assign(static_cast<std::size_t>(block), 0.0f);
    auto &history = channelDelayHistory();
    // Equal weights, e.g. 0.25 for each of four lines.
    const float weight = 1.0f / static_cast<float>(n_);

    // Each line is read and added in turn; the sum of every sample still
    // runs over the lines in order.
    for (int c = 0; c < n_; ++c) {
        // The delay is taken from frame 0's choice for the line.
        std::int32_t delay = tables_.chosen(c, 0).first;
        if (c == 1 || c == 2) {
            // A small delay is as likely jitter as a real offset: lines 1 and
            // 2 follow the median of their recent clear delays instead.
            std::vector<std::int32_t> &h = history[static_cast<std::size_t>(c - 1)];
            // Delays of -5 to 5 are not recorded; the history keeps at most the 10 newest,
            // dropping the oldest first.
            if (std::abs(delay) > 5) {
                if (h.size() >= 10)
                    h.erase(h.begin());
                h.push_back(delay);
            }
            if (h.empty()) {
                delay = 0;
            } else {
                std::vector<std::int32_t> sorted = h;
                std::sort(sorted.begin(), sorted.end());
                // For an even count this picks the upper middle, e.g. sorted {-8, 6, 7, 9} gives
                // 7.
                delay = sorted[sorted.size() / 2];
            }
        }
        std::int64_t pos = delay;
        int lead = 0;
        if (pos < 0) {
            // A negative delay shifts the line later: its first samples land lead entries into the
            // block, and lead is capped so at least one entry is left for reading.
            lead = static_cast<int>(std::min<std::int64_t>(-pos, block - 1));
            // The buffer is shared by all lines, so the lead must be cleared of the previous
            // line's samples.
            std::fill(buffer.begin(), buffer.begin() + lead, 0.0f);
            pos = 0;
        }
        // A delay at or past the line's length makes count zero or negative, and the line then
        // adds nothing.
        const std::int64_t count = std::min<std::int64_t>(length_ - pos, block - lead);
        const std::int64_t got =
            count >= 1 ? static_cast<std::int64_t>(io_.read(c, buffer.data() + lead, static_cast<std::uint64_t>(pos),
                                                            static_cast<std::uint64_t>(count)))
                       : 0;
        samplesRead_[static_cast<std::size_t>(c)] = got;
        // Only the entries this line filled are added; anything beyond still holds an earlier
        // line's data.
        const std::int64_t end = std::min<std::int64_t>(got + lead, block);
        for (std::int64_t k = 0; k < end; ++k)
            accumulator[static_cast<std::size_t>(k)] += weight * buffer[static_cast<std::size_t>(k)];
    }
    // The output length is the reference line's count of samples read, and write takes it only
    // when it fits the output.
    io_.write(0, accumulator.data(), samplesRead_[static_cast<std::size_t>(params_.reference_channel)]);
}

std::array<std::vector<std::int32_t>, 2> &channelDelayHistory()
{
    static std::array<std::vector<std::int32_t>, 2> history;
    return history;
}

void runBeamformer(BeamformIo &io)
{
    BeamformParams params;
    io.bind(&params);
    MessageSink sink;
    DelayTables tables(params, sink);
    ChannelReader reader(params, tables, io);

    io.refresh(params);
    reader.load();
    params.max_delay_samples =
        static_cast<std::int32_t>(static_cast<float>(io.samplesPerMs() * params.max_delay_ms));
    const int frames = reader.prepare(params);
    tables.allocate(std::min(io.channelCount(), ChannelReader::kMaxChannels), frames);
    params.reference_channel = 0;

    for (int f = 0; f < frames; ++f) {
        const auto start = static_cast<std::int64_t>(static_cast<float>(io.scrollSamples()) * static_cast<float>(f));
        // Stops before a frame whose window would reach the end of the line.
        if (start + params.window_samples >= io.length())
            break;
        reader.processFrame(f);
    }
    if (params.do_optimum_delays == 1) {
        tables.noiseThreshold();
        if (params.decoding_method == 1)
            tables.decodeDelays();
    }
    tables.finalizeDelays();
    if (params.write_output == 1)
        reader.mixOutput();
    // params lives on this stack frame, so the io must not keep pointing at it after the run.
    io.bind(nullptr);
}

} // namespace beamform
