#pragma once

#include <QString>

#include <cstdint>
#include <mutex>

struct SwrContext;

struct SRCDriftConfig
{
    // Label of every log line.
    QString name;
    // 1: fed with buffer depths ("BD"); anything else: timestamp errors ("TB").
    int mode = 0;
    int sampleRate = 48000;
    // Feed time, in milliseconds, between two evaluations.
    std::int64_t evalIntervalMs = 1000;
    // Dead band: a smoothed error of up to this many samples is left alone.
    int thresholdSamples = 0;
    // Share of the smoothed error corrected by one evaluation; 0 or less
    // only observes.
    double correctionGain = 0.0;
    // Cap of one correction, in millionths of the samples of one interval.
    double maxPpm = 200.0;
    // Weight of a new error in the smoothed error.
    double emaAlpha = 0.1;
    // Frames the watched buffer holds, for the headroom check; 0 switches it
    // off.
    double capacityFrames = 0.0;
};

// Keeps a stream from running ahead of or behind where it should be by
// nudging the rate of a libswresample converter (swr_set_compensation) in
// small capped steps. It owns neither the converter nor the buffer it
// watches; all times it is given are milliseconds on the feeder's own clock,
// of which it only takes differences.
//
// Every operation takes the compensator's own lock: an owner may feed it on
// one thread and reset or rebind it on another.
class SRCDriftCompensator
{
public:
    explicit SRCDriftCompensator(SRCDriftConfig config);

    SRCDriftCompensator(const SRCDriftCompensator &) = delete;
    SRCDriftCompensator &operator=(const SRCDriftCompensator &) = delete;

    // The converter corrections go to; null unbinds. A correction already set
    // stays with the converter it was set on.
    void setSwrContext(SwrContext *swr);
    // A positive error (ms) means the stream is short: the converter is asked
    // for more samples.
    void feedError(double errorMs, std::int64_t pts);
    void feedBufferDepth(double depthFrames, int targetFrames, double frameMs, std::int64_t pts);
    void feedTimestamps(std::int64_t pts, std::int64_t referencePts);
    // Starts the controller afresh; a correction in force runs out on the
    // converter by itself.
    void reset();

    bool compActive() const;
    int compSamples() const;
    // compSamples while a correction is in force, else 0: both under one
    // lock.
    int compensation() const;

    // Tests only: the lines told once per run are told again.
    static void resetRunLogForTests();

private:
    void feedErrorLocked(double errorMs, std::int64_t pts);
    void evaluate(std::int64_t pts, std::int64_t elapsed);
    void reportTrend(std::int64_t pts);
    QString modeTag() const;
    QString instanceText() const;

    mutable std::mutex mutex_;

    SRCDriftConfig config_;
    // Samples of one evaluation interval: the distance of every correction.
    int maxSamples_ = 0;
    // The largest correction of one evaluation, in samples.
    double capSamples_ = 0.0;

    SwrContext *swr_ = nullptr;
    std::int64_t lastEvalPts_ = -1;
    bool compActive_ = false;
    int compSamples_ = 0;
    QString lastAction_;
    std::int64_t lastActionLogPts_ = -1;
    double emaMs_ = 0.0;
    bool emaValid_ = false;
    bool headroomChecked_ = false;

    std::int64_t trendStartPts_ = -1;
    double trendStartEmaMs_ = 0.0;
    double lastEmaMs_ = 0.0;
    int trendEvalCount_ = 0;
    double trendPpmSum_ = 0.0;
    double lastTrendPpm_ = -1.0;

    std::uint64_t feedCount_ = 0;
    std::uint64_t nullSwrCount_ = 0;
    std::uint32_t evalCount_ = 0;
    std::uint32_t compensateCount_ = 0;
    std::uint32_t clampCount_ = 0;
    std::uint32_t decayCount_ = 0;
    std::uint32_t skipCount_ = 0;
    std::uint32_t resetCount_ = 0;
    std::uint32_t bindCount_ = 0;

    std::int64_t lastHeartbeatPts_ = -1;
};
