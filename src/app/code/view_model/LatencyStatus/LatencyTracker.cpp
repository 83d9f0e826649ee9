/*
 * Measures, from several threads, how old each frame is as it passes a fixed list of pipeline
 * stages, along with the audio sink's delay, a capture drop count and the last decode time. A
 * frame's key is its wall-clock time in ms, so mark() takes its age as now minus the key, and
 * finds the time since the previous stage by looking the key up in that stage's ring of recent
 * marks. Marks add to per-stage window sums under each stage's own mutex; the take functions turn
 * sums into averages and start the next window, so the reader sets the window length. Stage marks
 * and audio samples are ignored while disabled; drops and decode times are always kept.
 */
#include "LatencyTracker.h"

#include "frameworks/av/VXFFmpegHelper.h"
#include "frameworks/qt/tool/WallClock.h"

#include <algorithm>

// Constant-initialised, so the hooks and getInstance() can reach it before any dynamic
// initialisation runs.
constinit LatencyTracker LatencyTracker::instance_;

namespace {

bool validStage(int stage)
{
    // Unsigned, so a negative stage is out of range too.
    return static_cast<unsigned>(stage) < static_cast<unsigned>(LatencyTracker::kStageCount);
}

} // namespace

LatencyTracker &LatencyTracker::getInstance()
{
    return instance_;
}

void LatencyTracker::mark(int stage, std::int64_t key)
{
    // A key must be positive; 0 is what resetForTests() writes into empty ring slots.
    if (!enabled_.load(std::memory_order_relaxed) || !validStage(stage) || key <= 0)
        return;
    const std::int64_t now = vx::wallclock::nowMs();
    // Example: a key of 10,000 marked at 10,040 gives an age of 40 ms; if the previous stage
    // stored 25 ms for that key, this stage took 15 ms.
    const double age = static_cast<double>(now - key);

    // The previous stage's lock is released before this stage's is taken:
    // no two locks are ever held together, so there is no order to keep.
    bool haveSeg = false;
    double seg = 0.0;
    if (stage > 0) {
        const Stage &previous = stages_[static_cast<std::size_t>(stage - 1)];
        std::lock_guard lock(previous.mutex);
        // The whole ring is searched, so the duration is found only while the previous stage's
        // mark for this key has not been overwritten by kRingSize newer ones.
        for (int slot = 0; slot < kRingSize; ++slot) {
            if (previous.keys[static_cast<std::size_t>(slot)] == key) {
                seg = age - previous.ages[static_cast<std::size_t>(slot)];
                haveSeg = true;
                break;
            }
        }
    }

    Stage &record = stages_[static_cast<std::size_t>(stage)];
    std::lock_guard lock(record.mutex);
    if (haveSeg) {
        record.segTotal += seg;
        ++record.segCount;
    }
    // The ring overwrites its oldest slot; head always points at the next slot to write.
    record.keys[static_cast<std::size_t>(record.head)] = key;
    record.ages[static_cast<std::size_t>(record.head)] = age;
    record.head = (record.head + 1) % kRingSize;
    if (record.windowStartMs == 0)
        record.windowStartMs = now;
    record.ageTotal += age;
    ++record.markCount;
    // Gaps are wall-clock intervals between consecutive marks of this stage; lastMarkMs survives a
    // new window, so a window's first mark can also add a gap.
    if (record.lastMarkMs != 0) {
        const double gap = static_cast<double>(now - record.lastMarkMs);
        record.gapTotal += gap;
        // 0 stands for "no interval yet", so a stored 0 is replaced.
        if (record.gapMin == 0.0 || gap < record.gapMin)
            record.gapMin = gap;
        if (gap > record.gapMax)
            record.gapMax = gap;
    }
    record.lastMarkMs = now;
}

void LatencyTracker::recordAudioSink(std::int64_t producedMs, double bufferedMs)
{
    if (!enabled_.load(std::memory_order_relaxed) || producedMs <= 0)
        return;
    const std::int64_t now = vx::wallclock::nowMs();
    std::lock_guard lock(audioMutex_);
    if (audioWindowStartMs_ == 0)
        audioWindowStartMs_ = now;
    audioBufferedTotal_ += bufferedMs;
    ++audioCount_;
    // The mix time is how long ago the sample was produced; the buffered time is summed separately
    // as the sink's delay.
    audioAgeTotal_ += static_cast<double>(now - producedMs);
    if (audioLastMs_ != 0) {
        const double gap = static_cast<double>(now - audioLastMs_);
        audioGapTotal_ += gap;
        audioGapMax_ = std::max(audioGapMax_, gap);
    }
    audioLastMs_ = now;
}

void LatencyTracker::countCaptureDrop()
{
    // Lock-free, so the capture path pays one atomic increment; counted even while the tracker is
    // disabled.
    captureDrops_.fetch_add(1, std::memory_order_relaxed);
}

void LatencyTracker::setEnabled(bool enabled)
{
    enabled_.store(enabled, std::memory_order_relaxed);
}

bool LatencyTracker::isEnabled() const
{
    return enabled_.load(std::memory_order_relaxed);
}

void LatencyTracker::installHooks()
{
    ::setDecodeTimeHook(&LatencyTracker::onDecodeTime);
    ::setLatencyStageHook(&LatencyTracker::onStageEvent);
}

void LatencyTracker::onStageEvent(int kind, std::int64_t keyMs)
{
    // Maps event kinds to the first three stages: kind 2 to stage 0, kind 0 to stage 1, any other
    // kind to stage 2.
    const int stage = kind == 2 ? 0 : kind == 0 ? 1 : 2;
    instance_.mark(stage, keyMs);
}

void LatencyTracker::onDecodeTime(std::int64_t us)
{
    instance_.lastDecodeUs_.store(us, std::memory_order_relaxed);
}

double LatencyTracker::decodeMs() const
{
    const std::int64_t us = lastDecodeUs_.load(std::memory_order_relaxed);
    // Example: 2,500 us gives 2.5 ms; a negative stored value, as after resetForTests(), gives -1.
    return us < 0 ? -1.0 : static_cast<double>(us) / 1000.0;
}

std::array<LatencyStageStats, LatencyTracker::kStageCount> LatencyTracker::takeStageStats()
{
    std::array<LatencyStageStats, kStageCount> result;
    const std::int64_t now = vx::wallclock::nowMs();
    for (int index = 0; index < kStageCount; ++index) {
        Stage &record = stages_[static_cast<std::size_t>(index)];
        LatencyStageStats &out = result[static_cast<std::size_t>(index)];
        out.name = stageName(index);
        std::lock_guard lock(record.mutex);
        const std::int64_t elapsed = now - record.windowStartMs;
        // A stage is active only with at least one mark, a started window and time elapsed.
        // Example: 30 marks over 1,000 ms give 30 fps.
        if (record.markCount > 0 && record.windowStartMs > 0 && elapsed > 0) {
            out.active = true;
            out.frames = record.markCount;
            out.fps = record.markCount * 1000.0 / static_cast<double>(elapsed);
            out.latMs = record.ageTotal / record.markCount;
            out.segMs = record.segCount > 0 ? record.segTotal / record.segCount : 0.0;
            // Gaps need two marks; with fewer, the gap fields keep their default values.
            if (record.markCount >= 2) {
                out.gapAvgMs = record.gapTotal / (record.markCount - 1);
                out.gapMinMs = record.gapMin;
                out.gapMaxMs = record.gapMax;
            }
        }
        // The rings and the last mark carry over, so the next window's
        // stage durations and first interval can refer to this one's marks.
        record.startWindow(now);
    }
    return result;
}

LatencyAudioStats LatencyTracker::takeAudioSinkStats()
{
    LatencyAudioStats out;
    std::lock_guard lock(audioMutex_);
    const std::int64_t now = vx::wallclock::nowMs();
    const std::int64_t elapsed = now - audioWindowStartMs_;
    if (audioCount_ > 0 && audioWindowStartMs_ > 0 && elapsed > 0) {
        out.valid = true;
        out.samplesPerSec = audioCount_ * 1000.0 / static_cast<double>(elapsed);
        out.mixMs = audioAgeTotal_ / audioCount_;
        out.sinkMs = audioBufferedTotal_ / audioCount_;
        // Example: 20 ms since production plus 40 ms buffered gives a total of 60 ms.
        out.totalMs = out.mixMs + out.sinkMs;
        if (audioCount_ >= 2) {
            out.gapAvgMs = audioGapTotal_ / (audioCount_ - 1);
            out.gapMaxMs = audioGapMax_;
        }
    }
    // The window restarts even when nothing was recorded, so an idle period never folds into the
    // next figures.
    startAudioWindowLocked(now);
    return out;
}

// Callers hold audioMutex_. audioLastMs_ is kept, so the first sample of the next window still
// yields a gap.
void LatencyTracker::startAudioWindowLocked(std::int64_t startMs)
{
    audioCount_ = 0;
    audioAgeTotal_ = 0.0;
    audioBufferedTotal_ = 0.0;
    audioGapTotal_ = 0.0;
    audioGapMax_ = 0.0;
    audioWindowStartMs_ = startMs;
}

LatencyDropStats LatencyTracker::takeCaptureDropStats()
{
    LatencyDropStats out;
    const std::int64_t drops = captureDrops_.load(std::memory_order_relaxed);
    const std::int64_t now = vx::wallclock::nowMs();
    std::lock_guard lock(dropMutex_);
    out.total = drops;
    // Needs an earlier read, so the first call only sets the baseline. Integer maths: 3 drops over
    // 1,500 ms give 3,000 / 1,500 = 2 per second.
    if (lastDropReadMs_ > 0 && now - lastDropReadMs_ > 0)
        out.perSecond = (drops - dropsAtLastRead_) * 1000 / (now - lastDropReadMs_);
    dropsAtLastRead_ = drops;
    lastDropReadMs_ = now;
    return out;
}

void LatencyTracker::resetCaptureDrops()
{
    const std::int64_t now = vx::wallclock::nowMs();
    std::lock_guard lock(dropMutex_);
    captureDrops_.store(0, std::memory_order_relaxed);
    dropsAtLastRead_ = 0;
    // Setting the read time to now rather than 0 makes the next rate count from this reset instead
    // of being skipped.
    lastDropReadMs_ = now;
}

void LatencyTracker::resetForTests()
{
    // Disabling first stops new marks and audio samples while the state is being cleared.
    setEnabled(false);
    for (Stage &record : stages_) {
        std::lock_guard lock(record.mutex);
        record.keys.fill(0);
        record.ages.fill(0.0);
        record.head = 0;
        record.lastMarkMs = 0;
        record.startWindow(0);
    }
    {
        std::lock_guard lock(audioMutex_);
        audioLastMs_ = 0;
        startAudioWindowLocked(0);
    }
    {
        std::lock_guard lock(dropMutex_);
        captureDrops_.store(0, std::memory_order_relaxed);
        dropsAtLastRead_ = 0;
        lastDropReadMs_ = 0;
    }
    lastDecodeUs_.store(-1, std::memory_order_relaxed);
}

QString LatencyTracker::stageName(int index)
{
    static const char *const kNames[kStageCount] = {
        "T0 采集到达",   "T1a 解码完成", "T1b 转换完成", "T2 入队列",   "T3 出队列",
        "T4 特效完成",   "T5 注入 OBS",  "T5b OBS 出队", "T6a 渲染入口", "T6b 纹理缩放",
        "T6 共享拷贝",   "T7 Qt 提交",   "T8 上屏",
    };
    return validStage(index) ? QString::fromUtf8(kNames[index]) : QStringLiteral("?");
}

std::uint32_t LatencyTracker::markCount(int stage) const
{
    if (!validStage(stage))
        return 0;
    const Stage &record = stages_[static_cast<std::size_t>(stage)];
    std::lock_guard lock(record.mutex);
    // The count since the current window began; 0 for an invalid stage.
    return record.markCount;
}

std::int64_t LatencyTracker::lastKey(int stage) const
{
    if (!validStage(stage))
        return 0;
    const Stage &record = stages_[static_cast<std::size_t>(stage)];
    std::lock_guard lock(record.mutex);
    // The slot just before head; adding kRingSize first keeps the index non-negative when head is
    // 0.
    return record.keys[static_cast<std::size_t>((record.head + kRingSize - 1) % kRingSize)];
}
