/*
 * Gathers the latency tracker's stage windows, the first frame-injection pacer channel with
 * figures, the engine's tick, capture drops, decode time and audio sink delay into notifying
 * properties for the latency window. start() switches the tracker on and drives refresh() from a
 * one-second timer. Each refresh drains the tracker's and the pacer's windows, so every figure
 * covers the time since the previous refresh. resetPacerTotals() clears the running totals both at
 * their sources and in the shown properties.
 */
#include "LatencyStatusVM.h"

#include "LatencyTracker.h"
#include "app/code/model/device/ChangeNotify.h"
#include "app/code/obs_core/ObsInjectPacer.h"

#include <obs.h>

#include <QDebug>
#include <QTimer>
#include <QVariantMap>

#include <atomic>

namespace {

// Starts at -1, the "unknown" value; being atomic, any thread can read it through
// gpuPipelineLatencyMs().
std::atomic<std::int64_t> g_gpuLatencyMs{-1};

// Fixed notation with one decimal for the log lines: 12.345 becomes "12.3" and 7 becomes "7.0".
QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

std::int64_t gpuPipelineLatencyMs()
{
    return g_gpuLatencyMs.load(std::memory_order_relaxed);
}

// A function-local static, so the first call creates it exactly once even if calls race; it is
// never deleted.
LatencyStatusVM *LatencyStatusVM::getInstance()
{
    static LatencyStatusVM *instance = new LatencyStatusVM;
    return instance;
}

LatencyStatusVM::LatencyStatusVM()
{
    setNote(QString::fromUtf8("RIST 的 T1 锚在首帧到达时刻，不含 librist 缓冲与网络传输"));
}

void LatencyStatusVM::start()
{
    LatencyTracker &tracker = LatencyTracker::getInstance();
    tracker.setEnabled(true);
    tracker.installHooks();
    // The timer is created only on the first call, so calling start() again re-enables the tracker
    // without adding a second timer; its parent is this object, which owns it.
    if (!timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, &LatencyStatusVM::refresh);
        timer_->start(1000);
    }
    // Refreshing at once fills the window without waiting for the first tick.
    refresh();
}

// Order matters here: the end-to-end and audio setters run before the skew is computed, because
// the skew reads the members they have just set.
void LatencyStatusVM::refresh()
{
    LatencyTracker &tracker = LatencyTracker::getInstance();

    // Taking the stats also starts each stage's next window, so a row holds only the marks since
    // the previous call, about one second apart under the timer.
    const auto stages = tracker.takeStageStats();
    QVariantList rows;
    rows.reserve(LatencyTracker::kStageCount);
    for (const LatencyStageStats &stage : stages) {
        // One map per stage, in stage order; the unsigned frame count is cast to int.
        rows.append(QVariantMap{
            {QStringLiteral("name"), stage.name},         {QStringLiteral("active"), stage.active},
            {QStringLiteral("fps"), stage.fps},           {QStringLiteral("latMs"), stage.latMs},
            {QStringLiteral("segMs"), stage.segMs},       {QStringLiteral("gapAvgMs"), stage.gapAvgMs},
            {QStringLiteral("gapMinMs"), stage.gapMinMs}, {QStringLiteral("gapMaxMs"), stage.gapMaxMs},
            {QStringLiteral("frames"), static_cast<int>(stage.frames)},
        });
    }
    setRows(rows);

    // Reading a channel starts its next window: only the first channel with
    // statistics is read to the end.
    ObsInjectPacer &pacer = ObsInjectPacer::getInstance();
    // If no channel reports valid stats, pacerStats holds the last channel's invalid result, or a
    // default one when there are no channels; only the depth is then forced to -1.
    ObsInjectPacer::ChannelStats pacerStats;
    for (const std::uint32_t id : pacer.channelIds()) {
        pacerStats = pacer.channelStats(id);
        if (pacerStats.valid)
            break;
    }
    setPacerFeedMs(pacerStats.feedMs);
    setPacerDepth(pacerStats.valid ? pacerStats.depth : -1);
    setPacerUnderrun(pacerStats.underrunPerSec);
    setPacerOverrun(pacerStats.overrunPerSec);
    setPacerUnderrunTotal(static_cast<qlonglong>(pacerStats.underrunTotal));
    setPacerOverrunTotal(static_cast<qlonglong>(pacerStats.overrunTotal));
    if (pacerStats.valid) {
        qInfo().noquote() << QStringLiteral("[PACER] feedMs=%1 depth=%2 underrun/s=%3 overrun/s=%4")
                                     .arg(oneDecimal(pacerStats.feedMs))
                                     .arg(pacerStats.depth)
                                     .arg(pacerStats.underrunPerSec)
                                     .arg(pacerStats.overrunPerSec) +
                                 QStringLiteral(" totalUnderrun=%1 totalOverrun=%2")
                                     .arg(pacerStats.underrunTotal)
                                     .arg(pacerStats.overrunTotal);
    }

    // The engine's figures exist only while it runs.
    const bool engine = obs_initialized();
    // Example: an interval of 16,666,667 ns shows as about 16.67 ms; a zero interval or a stopped
    // engine shows 0.
    const std::uint64_t intervalNs = engine ? obs_get_frame_interval_ns() : 0;
    setObsTickFps(engine ? obs_get_active_fps() : 0.0);
    setObsTickIntervalMs(intervalNs ? static_cast<double>(intervalNs) / 1'000'000.0 : 0.0);

    const LatencyDropStats drops = tracker.takeCaptureDropStats();
    setCaptureDropPerSec(static_cast<int>(drops.perSecond));
    setCaptureDropTotal(drops.total);
    // The warning fires only in a period that actually lost frames, while the total keeps growing
    // until resetPacerTotals().
    if (drops.perSecond > 0) {
        qWarning().noquote() << QString::fromUtf8("[CAP-DROP] %1/s 累计=%2 —— 设备已出帧但被 ffmpeg 实时缓冲丢弃")
                                    .arg(drops.perSecond)
                                    .arg(drops.total);
    }

    // decodeMs() gives -1 while the stored decode time is negative.
    setDecodeMs(tracker.decodeMs());
    setGpuLatencyMs(static_cast<double>(gpuPipelineLatencyMs()));

    // The last stage is the one that reaches the screen, so its average age is the end-to-end
    // latency; 0 when it had no marks this window.
    const LatencyStageStats &screen = stages[LatencyTracker::kStageCount - 1];
    setEndToEndMs(screen.active ? screen.latMs : 0.0);

    const LatencyAudioStats audio = tracker.takeAudioSinkStats();
    // -1 marks an audio window without samples.
    setAudioMixMs(audio.valid ? audio.mixMs : -1.0);
    setAudioSinkMs(audio.valid ? audio.sinkMs : -1.0);
    setAudioTotalMs(audio.valid ? audio.totalMs : -1.0);

    // Skew is video latency minus audio latency. Example: video 120 ms and audio 60 ms give 60,
    // which is logged (at least 45); video 50 and audio 150 give -100, also logged (at most -90);
    // a skew of -50 is not logged.
    const bool skewValid = audio.valid && screen.active;
    const double skew = skewValid ? endToEndMs_ - audioTotalMs_ : 0.0;
    setAvSkewValid(skewValid);
    setAvSkewMs(skew);
    if (skewValid && (skew >= 45.0 || skew <= -90.0)) {
        qInfo().noquote() << QStringLiteral("[AV-SYNC] video=%1ms audio=%2ms (mix=%3 sink=%4) skew=%5ms")
                                 .arg(oneDecimal(endToEndMs_), oneDecimal(audioTotalMs_), oneDecimal(audioMixMs_),
                                      oneDecimal(audioSinkMs_), oneDecimal(skew));
    }
}

// Zeroes the shown totals at once instead of waiting for the next refresh; the per-second figures
// are left to that refresh.
void LatencyStatusVM::resetPacerTotals()
{
    ObsInjectPacer::getInstance().resetTotals();
    setPacerUnderrunTotal(0);
    setPacerOverrunTotal(0);
    LatencyTracker::getInstance().resetCaptureDrops();
    setCaptureDropTotal(0);
}

// Each setter hands its member, the new value and its change signal to assignAndNotify; refresh()
// calls every one of them except setNote on each tick.
void LatencyStatusVM::setRows(const QVariantList &value)
{
    assignAndNotify(this, rows_, value, &LatencyStatusVM::rowsChanged);
}

void LatencyStatusVM::setEndToEndMs(double value)
{
    assignAndNotify(this, endToEndMs_, value, &LatencyStatusVM::endToEndMsChanged);
}

void LatencyStatusVM::setPacerFeedMs(double value)
{
    assignAndNotify(this, pacerFeedMs_, value, &LatencyStatusVM::pacerFeedMsChanged);
}

void LatencyStatusVM::setPacerDepth(int value)
{
    assignAndNotify(this, pacerDepth_, value, &LatencyStatusVM::pacerDepthChanged);
}

void LatencyStatusVM::setPacerUnderrun(int value)
{
    assignAndNotify(this, pacerUnderrun_, value, &LatencyStatusVM::pacerUnderrunChanged);
}

void LatencyStatusVM::setPacerOverrun(int value)
{
    assignAndNotify(this, pacerOverrun_, value, &LatencyStatusVM::pacerOverrunChanged);
}

void LatencyStatusVM::setPacerUnderrunTotal(qlonglong value)
{
    assignAndNotify(this, pacerUnderrunTotal_, value, &LatencyStatusVM::pacerUnderrunTotalChanged);
}

void LatencyStatusVM::setPacerOverrunTotal(qlonglong value)
{
    assignAndNotify(this, pacerOverrunTotal_, value, &LatencyStatusVM::pacerOverrunTotalChanged);
}

void LatencyStatusVM::setObsTickFps(double value)
{
    assignAndNotify(this, obsTickFps_, value, &LatencyStatusVM::obsTickFpsChanged);
}

void LatencyStatusVM::setObsTickIntervalMs(double value)
{
    assignAndNotify(this, obsTickIntervalMs_, value, &LatencyStatusVM::obsTickIntervalMsChanged);
}

void LatencyStatusVM::setAudioMixMs(double value)
{
    assignAndNotify(this, audioMixMs_, value, &LatencyStatusVM::audioMixMsChanged);
}

void LatencyStatusVM::setAudioSinkMs(double value)
{
    assignAndNotify(this, audioSinkMs_, value, &LatencyStatusVM::audioSinkMsChanged);
}

void LatencyStatusVM::setAudioTotalMs(double value)
{
    assignAndNotify(this, audioTotalMs_, value, &LatencyStatusVM::audioTotalMsChanged);
}

void LatencyStatusVM::setAvSkewMs(double value)
{
    assignAndNotify(this, avSkewMs_, value, &LatencyStatusVM::avSkewMsChanged);
}

void LatencyStatusVM::setAvSkewValid(bool value)
{
    assignAndNotify(this, avSkewValid_, value, &LatencyStatusVM::avSkewValidChanged);
}

void LatencyStatusVM::setCaptureDropPerSec(int value)
{
    assignAndNotify(this, captureDropPerSec_, value, &LatencyStatusVM::captureDropPerSecChanged);
}

void LatencyStatusVM::setCaptureDropTotal(qlonglong value)
{
    assignAndNotify(this, captureDropTotal_, value, &LatencyStatusVM::captureDropTotalChanged);
}

void LatencyStatusVM::setDecodeMs(double value)
{
    assignAndNotify(this, decodeMs_, value, &LatencyStatusVM::decodeMsChanged);
}

void LatencyStatusVM::setGpuLatencyMs(double value)
{
    assignAndNotify(this, gpuLatencyMs_, value, &LatencyStatusVM::gpuLatencyMsChanged);
}

void LatencyStatusVM::setNote(const QString &value)
{
    assignAndNotify(this, note_, value, &LatencyStatusVM::noteChanged);
}
