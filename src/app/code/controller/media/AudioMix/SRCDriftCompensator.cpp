/*
 * Turns timing errors into small rate corrections on a libswresample converter. Each feed, whether
 * a raw error, a buffer depth or a pair of timestamps, becomes milliseconds and is smoothed by an
 * exponential average under the compensator's lock. The first smoothed value after construction or
 * reset only starts the clock. Once an evaluation interval of feed time has passed, evaluate turns
 * the average into a capped swr_set_compensation call, a halving decay, or nothing, and
 * reportTrend sums up each minute of feed time. While no converter is bound, feeds are counted and
 * logged but change nothing else.
 */
#include "SRCDriftCompensator.h"

#include <QDebug>

extern "C" {
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Process-wide: the first feed of any compensator and the first feed without
// a converter are told once per run.
std::atomic<bool> g_firstFeedLogged{false};
std::atomic<bool> g_nullSwrReported{false};

// Spacing, in feed-time milliseconds, of repeated logging: an unchanged action is logged again at
// most this often, the heartbeat comes at this interval, and the trend comes once per window.
constexpr std::int64_t kActionLogIntervalMs = 5000;
constexpr std::int64_t kHeartbeatIntervalMs = 5000;
constexpr std::int64_t kTrendWindowMs = 60000;
// A trend that moves by more than this (ppm) from the previous minute is
// worth a word.
constexpr double kTrendChangePpm = 200.0;
// A correction smaller than this (samples) is cancelled, not halved.
constexpr int kDecayFloorSamples = 10;

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString num(long long value)
{
    return QString::number(value);
}

QString hexAddress(const void *address)
{
    return QString::number(reinterpret_cast<quintptr>(address), 16);
}

} // namespace

void SRCDriftCompensator::resetRunLogForTests()
{
    g_firstFeedLogged.store(false);
    g_nullSwrReported.store(false);
}

// Out-of-range settings get fixed fallbacks before anything is derived from them. A gain of 0 or
// less is kept and only warned about, because evaluate reads it as observe-only.
SRCDriftCompensator::SRCDriftCompensator(SRCDriftConfig config) : config_(std::move(config))
{
    const QString &name = config_.name;
    if (config_.sampleRate <= 0) {
        qWarning().noquote()
            << QStringLiteral("[SRC_DRIFT][%1] invalid sampleRate=%2, forcing 48000").arg(name, num(config_.sampleRate));
        config_.sampleRate = 48000;
    }
    if (config_.evalIntervalMs <= 0) {
        qWarning().noquote() << QStringLiteral("[SRC_DRIFT][%1] invalid evalIntervalMs=%2, forcing 1000")
                                    .arg(name, num(config_.evalIntervalMs));
        config_.evalIntervalMs = 1000;
    }
    if (config_.emaAlpha <= 0.0 || config_.emaAlpha > 1.0) {
        qWarning().noquote() << QStringLiteral("[SRC_DRIFT][%1] invalid emaAlpha=%2 (must be in (0,1]), forcing 0.1")
                                    .arg(name, fixed(config_.emaAlpha, 3));
        config_.emaAlpha = 0.1;
    }
    if (config_.correctionGain <= 0.0) {
        qWarning().noquote() << QStringLiteral("[SRC_DRIFT][%1] correctionGain=%2 ≤ 0, compensator in observe-only mode")
                                    .arg(name, fixed(config_.correctionGain, 3));
    }
    if (config_.maxPpm < 0.0) {
        qWarning().noquote()
            << QStringLiteral("[SRC_DRIFT][%1] invalid maxPpm=%2, forcing 200").arg(name, fixed(config_.maxPpm, 1));
        config_.maxPpm = 200.0;
    }
    if (config_.thresholdSamples < 0) {
        qWarning().noquote() << QStringLiteral("[SRC_DRIFT][%1] invalid thresholdSamples=%2, forcing 0")
                                    .arg(name, num(config_.thresholdSamples));
        config_.thresholdSamples = 0;
    }

    // The multiplication is done in 64 bits before dividing: 48000 Hz and 1000 ms give 48000
    // samples. The cap is that count times maxPpm in millionths, e.g. 48000 × 200 / 1e6 = 9.6
    // samples, or 240 at 5000 ppm.
    maxSamples_ = static_cast<int>(static_cast<std::int64_t>(config_.sampleRate) * config_.evalIntervalMs / 1000);
    capSamples_ = maxSamples_ * config_.maxPpm / 1000000.0;

    // A dead band far wider than what corrections can move lets the buffer
    // run away before anything is done.
    const double capacity = (config_.maxPpm > 0.0 && maxSamples_ > 0) ? capSamples_ : double(maxSamples_);
    // The comparison uses the cap when one applies, else the whole interval; with a cap of 9.6
    // samples, any threshold above 480 is reported.
    if (capacity > 0.0 && config_.thresholdSamples > 50.0 * capacity) {
        qWarning().noquote() << QStringLiteral("[SRC_DRIFT][%1] thresholdSamples=%2 >> 50×maxSamples=%3, dead zone far "
                                               "exceeds correction capacity → OVERRUN risk")
                                    .arg(name, num(config_.thresholdSamples), fixed(capacity, 1));
    }

    qInfo().noquote() << QStringLiteral(
                             "[SRC_HB][%1] created inst=%2 mode=%3 sr=%4 evalMs=%5 thrSmpl=%6 gain=%7 maxPpm=%8 ema=%9")
                             .arg(name, instanceText(), modeTag(), num(config_.sampleRate), num(config_.evalIntervalMs),
                                  num(config_.thresholdSamples), fixed(config_.correctionGain, 2),
                                  fixed(config_.maxPpm, 0), fixed(config_.emaAlpha, 3));
}

QString SRCDriftCompensator::modeTag() const
{
    return config_.mode == 1 ? QStringLiteral("BD") : QStringLiteral("TB");
}

QString SRCDriftCompensator::instanceText() const
{
    return hexAddress(this);
}

void SRCDriftCompensator::setSwrContext(SwrContext *swr)
{
    std::lock_guard<std::mutex> lock(mutex_);
    swr_ = swr;
    ++bindCount_;
    qInfo().noquote() << QStringLiteral("[SRC_HB][%1] bind inst=%2 swr=%3 binds=%4 feedsSoFar=%5")
                             .arg(config_.name, instanceText(), hexAddress(swr), num(bindCount_), num(feedCount_));
}

bool SRCDriftCompensator::compActive() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return compActive_;
}

int SRCDriftCompensator::compSamples() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return compSamples_;
}

int SRCDriftCompensator::compensation() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return compActive_ ? compSamples_ : 0;
}

// The next bound feed sees lastEvalPts_ at -1 and restarts both the evaluation clock and the trend
// window. Nothing is sent to the converter, and the heartbeat clock, the counters and the trend
// sums are kept.
void SRCDriftCompensator::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++resetCount_;
    emaMs_ = 0.0;
    emaValid_ = false;
    headroomChecked_ = false;
    compActive_ = false;
    compSamples_ = 0;
    lastAction_.clear();
    lastEvalPts_ = -1;
    lastActionLogPts_ = -1;
}

// Milliseconds ahead of the reference count as a positive error: pts 1020 against reference 1000
// gives +20 ms.
void SRCDriftCompensator::feedTimestamps(std::int64_t pts, std::int64_t referencePts)
{
    std::lock_guard<std::mutex> lock(mutex_);
    feedErrorLocked(static_cast<double>(pts - referencePts), pts);
}

void SRCDriftCompensator::feedBufferDepth(double depthFrames, int targetFrames, double frameMs, std::int64_t pts)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // This check runs once per construction or reset, on the first feed with a known capacity and
    // frame length. Headroom is the room above the target, in samples: capacity 10, target 4 and
    // 20 ms frames at 48000 Hz give 6 × 20 × 48 = 5760.
    if (!headroomChecked_ && config_.capacityFrames > 0.0 && frameMs > 0.0) {
        headroomChecked_ = true;
        const double headroom = (config_.capacityFrames - targetFrames) * frameMs * config_.sampleRate / 1000.0;
        if (headroom > 0.0 && config_.thresholdSamples >= headroom) {
            qWarning().noquote()
                << QStringLiteral("[SRC_DRIFT][%1] HEADROOM WARNING: thresholdSamples=%2 >= headroomSamples=%3 "
                                  "(capacity=%4 target=%5 frameMs=%6ms) — dead zone covers full headroom, SRC cannot "
                                  "prevent overflow!")
                       .arg(config_.name, num(config_.thresholdSamples), fixed(headroom, 1),
                            fixed(config_.capacityFrames, 1), num(targetFrames), fixed(frameMs, 1));
        }
    }
    // Below the target the error is positive and the converter is asked for
    // more samples.
    feedErrorLocked((targetFrames - depthFrames) * frameMs, pts);
}

void SRCDriftCompensator::feedError(double errorMs, std::int64_t pts)
{
    std::lock_guard<std::mutex> lock(mutex_);
    feedErrorLocked(errorMs, pts);
}

// Every public feed calls this with mutex_ held.
void SRCDriftCompensator::feedErrorLocked(double errorMs, std::int64_t pts)
{
    ++feedCount_;
    if (!swr_)
        ++nullSwrCount_;

    // The heartbeat fires on the first feed, then after every 5000 ms of feed time. A pts that
    // goes backwards holds it back until pts passes the last heartbeat by the interval.
    if (lastHeartbeatPts_ < 0 || pts - lastHeartbeatPts_ >= kHeartbeatIntervalMs) {
        lastHeartbeatPts_ = pts;
        qInfo().noquote()
            << QStringLiteral("[SRC_HB][%1] inst=%2 swr=%3 feeds=%4 nullSwr=%5 err=%6ms ema=%7ms evals=%8 comp=%9 "
                              "clamp=%10 decay=%11 skip=%12 binds=%13 resets=%14 active=%15 compSmpl=%16 pts=%17")
                   .arg(config_.name, instanceText(), swr_ ? QStringLiteral("ok") : QStringLiteral("NULL"),
                        num(static_cast<long long>(feedCount_)), num(static_cast<long long>(nullSwrCount_)),
                        fixed(errorMs, 2), fixed(emaValid_ ? emaMs_ : 0.0, 2), num(evalCount_),
                        num(compensateCount_), num(clampCount_), num(decayCount_), num(skipCount_), num(bindCount_),
                        num(resetCount_), num(compActive_ ? 1 : 0), num(compSamples_), num(pts));
    }

    // Read before it is swapped: a swap on every feed would claim the flag's
    // cache line from every other line's thread each time.
    if (!g_firstFeedLogged.load(std::memory_order_relaxed) && !g_firstFeedLogged.exchange(true)) {
        qInfo().noquote() << QStringLiteral("[SRC_DIAG][%1] feedError first call: errorMs=%2 pts=%3 swr=%4")
                                 .arg(config_.name, fixed(errorMs, 2), num(pts),
                                      swr_ ? QStringLiteral("valid") : QStringLiteral("NULL"));
    }

    // Without a converter, the smoothed error, the evaluation clock and the trend window are all
    // left as they are.
    if (!swr_) {
        if (!g_nullSwrReported.load(std::memory_order_relaxed) && !g_nullSwrReported.exchange(true)) {
            qWarning().noquote()
                << QStringLiteral("[SRC_DIAG][%1] feedError early-return: swr_ is NULL, compensator inert!")
                       .arg(config_.name);
        }
        return;
    }

    // The first error seeds the average, and each later one moves it by emaAlpha of the gap: alpha
    // 0.1, an average of 10 ms and a new error of 20 ms give 11 ms.
    if (!emaValid_) {
        emaMs_ = errorMs;
        emaValid_ = true;
    } else {
        emaMs_ += config_.emaAlpha * (errorMs - emaMs_);
    }
    lastEmaMs_ = emaMs_;

    if (lastEvalPts_ < 0) {
        // The first error since construction or reset only starts the clock.
        lastEvalPts_ = pts;
        trendStartPts_ = pts;
        trendStartEmaMs_ = emaMs_;
        return;
    }

    // lastEvalPts_ becomes the pts of the feed that evaluated. With feeds 20 ms apart and a 1000
    // ms interval, that is every fiftieth feed.
    const std::int64_t elapsed = pts - lastEvalPts_;
    if (elapsed >= config_.evalIntervalMs)
        evaluate(pts, elapsed);
    reportTrend(pts);
}

void SRCDriftCompensator::evaluate(std::int64_t pts, std::int64_t elapsed)
{
    // 10 ms at 48000 Hz is 480 samples. Over 1000 ms the same 10 ms is 10000 ppm, a figure used
    // only in logs and the trend average.
    const double level = config_.sampleRate * emaMs_ / 1000.0;
    const double ppm = elapsed > 0 ? std::fabs(emaMs_) * 1000000.0 / static_cast<double>(elapsed) : 0.0;

    QString action;
    // Outside the dead band, each evaluation sets a new correction with the sign of the level.
    // With gain 0.3 and a cap of 240, a level of 480 wants 144 and gives COMPENSATE with delta
    // 144, while a level of 1000 wants 300 and gives CLAMP with delta 240. The delta is spread
    // over a distance of maxSamples_ samples.
    if (std::fabs(level) > config_.thresholdSamples) {
        // Without a positive gain the converter is only held at its nominal
        // rate.
        const double want = config_.correctionGain > 0.0 ? level * config_.correctionGain : 0.0;
        const int delta = static_cast<int>(std::lround(std::copysign(std::min(capSamples_, std::fabs(want)), want)));
        if (std::fabs(want) > capSamples_) {
            action = QStringLiteral("CLAMP");
            ++clampCount_;
        } else {
            action = QStringLiteral("COMPENSATE");
            ++compensateCount_;
        }
        swr_set_compensation(swr_, delta, maxSamples_);
        compActive_ = true;
        compSamples_ = delta;
    } else if (compActive_) {
        const int half = compSamples_ / 2;
        if (std::abs(half) >= kDecayFloorSamples) {
            swr_set_compensation(swr_, half, maxSamples_);
            compSamples_ = half;
            action = QStringLiteral("DECAY");
        } else {
            swr_set_compensation(swr_, 0, 1);
            compActive_ = false;
            compSamples_ = 0;
            action = QStringLiteral("DECAY_DONE");
        }
        ++decayCount_;
    } else {
        action = QStringLiteral("skip");
        ++skipCount_;
    }
    ++evalCount_;

    // skip is never logged. Any other action is logged when it differs from the last logged one,
    // or once 5000 ms of feed time have passed since that log.
    if (action != QLatin1String("skip")
        && (action != lastAction_ || pts - lastActionLogPts_ >= kActionLogIntervalMs)) {
        lastAction_ = action;
        lastActionLogPts_ = pts;
        qInfo().noquote() << QStringLiteral(
                                 "[SRC_DRIFT][%1][%2] level=%3ms (%4smpl) ppm=%5 action=%6 gain=%7 comp=%8")
                                 .arg(config_.name, modeTag(), fixed(emaMs_, 2), num(std::llround(level)),
                                      fixed(ppm, 1), action, fixed(config_.correctionGain, 2), num(compSamples_));
    }

    ++trendEvalCount_;
    trendPpmSum_ += ppm;
    lastEvalPts_ = pts;
}

// A report comes on the first feed at least 60000 ms into the window. The minute figure is how far
// the smoothed error moved over the window: 12 ms over 60000 ms is 200 ppm.
void SRCDriftCompensator::reportTrend(std::int64_t pts)
{
    if (trendStartPts_ < 0 || pts - trendStartPts_ < kTrendWindowMs)
        return;
    const double minutePpm =
        std::fabs(lastEmaMs_ - trendStartEmaMs_) * 1000000.0 / static_cast<double>(pts - trendStartPts_);
    const double average = trendEvalCount_ > 0 ? trendPpmSum_ / trendEvalCount_ : 0.0;
    QString trend = QStringLiteral("stable");
    // The first window has no earlier figure to compare with and always reads stable. Later
    // windows read WORSENING or improving when the figure moved more than 200 ppm from the
    // previous window.
    if (lastTrendPpm_ >= 0.0) {
        const double change = minutePpm - lastTrendPpm_;
        if (change > kTrendChangePpm)
            trend = QStringLiteral("WORSENING");
        else if (change < -kTrendChangePpm)
            trend = QStringLiteral("improving");
    }
    qInfo().noquote() << QStringLiteral(
                             "[SRC_DRIFT_TREND][%1] 1min_ppm=%2 avg1s_ppm=%3 drift=%4ms evalCount=%5 trend=%6")
                             .arg(config_.name, fixed(minutePpm, 1), fixed(average, 1),
                                  fixed(lastEmaMs_ - trendStartEmaMs_, 2), num(trendEvalCount_), trend);

    lastTrendPpm_ = minutePpm;
    trendStartEmaMs_ = lastEmaMs_;
    trendEvalCount_ = 0;
    trendPpmSum_ = 0.0;
    trendStartPts_ = pts;
}
