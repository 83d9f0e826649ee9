#pragma once

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

// One stage's figures over a statistics window; all zero and inactive when
// the stage saw no mark in it.
struct LatencyStageStats
{
    QString name;
    double fps = 0.0;
    double latMs = 0.0;
    double segMs = 0.0;
    double gapAvgMs = 0.0;
    double gapMinMs = 0.0;
    double gapMaxMs = 0.0;
    std::uint32_t frames = 0;
    bool active = false;

    bool operator==(const LatencyStageStats &) const = default;
};

struct LatencyAudioStats
{
    bool valid = false;
    double samplesPerSec = 0.0;
    double mixMs = 0.0;
    double sinkMs = 0.0;
    double totalMs = 0.0;
    double gapAvgMs = 0.0;
    double gapMaxMs = 0.0;
};

struct LatencyDropStats
{
    std::int64_t perSecond = 0;
    std::int64_t total = 0;
};

// Time stamps of a camera frame's road through the program, stage by stage.
// A frame is known by its key: its pts in wall-clock milliseconds
// (vx::wallclock), the same at every stage. Recording is off until
// setEnabled(true); while off every recording call is one flag test.
//
// The one instance lives in constant-initialised static storage, so code
// that marks during static initialisation or after main returned still
// finds it intact.
class LatencyTracker
{
public:
    static constexpr int kStageCount = 13;
    static constexpr int kRingSize = 64;

    static LatencyTracker &getInstance();

    // Records that the frame with `key` reached `stage` (0 to 12). Ignored
    // while disabled, for another stage and for a key of 0 or less. Any
    // thread.
    void mark(int stage, std::int64_t key);

    // One sample of the monitor output: when the audio being queued was
    // produced (ms on the tracker's clock) and the audio buffered ahead of
    // the speaker then (ms). Any thread.
    void recordAudioSink(std::int64_t producedMs, double bufferedMs);

    // One frame dropped by the capture input; counts also while disabled.
    void countCaptureDrop();

    void setEnabled(bool enabled);
    bool isEnabled() const;

    // Registers the capture framework's decode-time and stage hooks.
    void installHooks();
    static void onStageEvent(int kind, std::int64_t keyMs);
    static void onDecodeTime(std::int64_t us);

    // The last reported decode time in ms; -1 before any report.
    double decodeMs() const;

    // Read and restart the statistics windows (the GUI thread, once a
    // second).
    std::array<LatencyStageStats, kStageCount> takeStageStats();
    LatencyAudioStats takeAudioSinkStats();
    LatencyDropStats takeCaptureDropStats();
    void resetCaptureDrops();

    static QString stageName(int index);

    // Marks of the stage's current window; 0 for another stage.
    std::uint32_t markCount(int stage) const;
    // The key of the stage's newest mark; 0 before the first.
    std::int64_t lastKey(int stage) const;

    // Back to the initial state (disabled, no marks, no decode time, no
    // drops), for tests that share one process. No thread may mark now.
    void resetForTests();

private:
    constexpr LatencyTracker() = default;

    struct Stage
    {
        mutable std::mutex mutex;
        std::array<std::int64_t, kRingSize> keys{};
        std::array<double, kRingSize> ages{};
        int head = 0;
        double segTotal = 0.0;
        std::uint32_t segCount = 0;
        std::uint32_t markCount = 0;
        double ageTotal = 0.0;
        double gapTotal = 0.0;
        double gapMin = 0.0;
        double gapMax = 0.0;
        std::int64_t lastMarkMs = 0;
        std::int64_t windowStartMs = 0;

        // Clears the window's sums; the ring and the last mark stay.
        void startWindow(std::int64_t startMs)
        {
            segTotal = 0.0;
            segCount = 0;
            markCount = 0;
            ageTotal = 0.0;
            gapTotal = 0.0;
            gapMin = 0.0;
            gapMax = 0.0;
            windowStartMs = startMs;
        }
    };

    std::array<Stage, kStageCount> stages_{};

    // Clears the sound window's sums; audioMutex_ held.
    void startAudioWindowLocked(std::int64_t startMs);

    std::mutex audioMutex_;
    std::uint32_t audioCount_ = 0;
    double audioAgeTotal_ = 0.0;
    double audioBufferedTotal_ = 0.0;
    double audioGapTotal_ = 0.0;
    double audioGapMax_ = 0.0;
    std::int64_t audioLastMs_ = 0;
    std::int64_t audioWindowStartMs_ = 0;

    std::atomic<std::int64_t> captureDrops_{0};
    std::mutex dropMutex_;
    std::int64_t dropsAtLastRead_ = 0;
    std::int64_t lastDropReadMs_ = 0;

    // Written by capture threads, read by the GUI thread: relaxed atomics,
    // still a single load on the hot path.
    std::atomic<std::int64_t> lastDecodeUs_{-1};
    std::atomic<bool> enabled_{false};

    static LatencyTracker instance_;
};
