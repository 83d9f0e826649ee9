#pragma once

#include "app/code/controller/media/VXMediaInterface.h"

#include <QObject>
#include <QString>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

struct AVFrame;
struct video_data;

// --- engine-entry history ----------------------------------------------------
// When the engine last took a network camera's frame to draw it, and that
// frame's pts: written by the frame tap on the graphics thread, read without
// a lock by the canvas alignment and the preview. An entry whose wallMs is 0
// is being written (or empty) and is skipped.

struct ObsFrameEntry
{
    std::atomic<std::int64_t> wallMs{0};
    std::atomic<std::int64_t> ptsMs{0};
};

constexpr int kObsFrameEntryCount = 16;
extern ObsFrameEntry obsFrameEntries[kObsFrameEntryCount];
// The newest entry; the first record goes to entry 1.
extern std::atomic<std::uint32_t> obsFrameEntryIndex;
// The pts of the newest record; 0 or less before the first.
extern std::atomic<std::int64_t> lastObsFrameEntryPts;

void recordObsFrameEntry(std::int64_t wallMs, std::int64_t ptsMs);

// --- latency gauge ---------------------------------------------------------
// The smoothed latency of the network camera's stream (wall clock minus the
// frame's pts), fed by the network-stream capturer for every frame it
// receives. Only samples within 2000 ms of the last alive mark count; the
// reading goes stale 2000 ms after the last accepted sample.

void markLatencyGaugeAlive();
void feedLatencyGauge(std::int64_t latencyMs);
// The estimate in whole ms; false while there is none or it is stale.
bool readLatencyGauge(std::uint64_t *latencyMs);
std::int64_t latencyGaugeLastSample();
std::uint64_t latencyGaugeSnapCount();
std::uint64_t latencyGaugeClampCount();
// The estimate in ms times 1024; -1 before the first sample.
std::int64_t latencyGaugeEstimateQ10();

// Tests only: the engine-entry history and the gauge as a fresh process has
// them.
void resetCanvasPtsStateForTests();

// Where a canvas frame's pts came from; the bridge log prints the number.
enum class CanvasPtsMode : std::int32_t {
    Display = 0,
    Latency = 1,
    ComposeWallClock = 2,
};

// The composed canvas of the media engine as raw frames: taken on the
// engine's video thread, stamped with a wall-clock pts, copied once into the
// canvas frame pool (index 9999) and shared with every registered receiver.
// Also takes one-shot screenshots of the canvas.
//
// Lives on the media controller's thread: construction, start, stop,
// screenshot requests and receiver registration happen there; frames arrive
// on the engine's video thread.
class CanvasCapture : public QObject, public vx::VideoSourceInterface, public vx::StreamControllerInterface
{
    Q_OBJECT

public:
    static constexpr unsigned kPoolIndex = 9999;

    explicit CanvasCapture(QObject *parent = nullptr);
    ~CanvasCapture() override;

    // 0 or less takes the engine's output size at the next start.
    void setCaptureSize(int width, int height);

    void startWork() override;
    void stopWork() override;
    bool isWorking() const override;

    void setVideoEnabled(bool enabled) override;
    bool isVideoEnabled() override;

    void insertVideoSender(vx::FrameSenderHandle sender) override;
    void removeVideoSender(vx::FrameSenderHandle sender) override;

    // Arms a screenshot of the next canvas frame, starting an idle capture.
    // Empty arguments take the default folder, a time-stamped name and png.
    void requestScreenshot(const QString &saveDir, const QString &fileName, const QString &format);

    // Fills `out` as a header over the engine frame's planes, with the
    // frame's wall-clock pts in ms. Engine video thread, once per frame.
    void alignCanvasPts(const video_data *in, AVFrame *out);

    void log(const std::string &msg, int code);

signals:
    void screenshotFinished(QString path, bool suc);
    void sigVideoFrameComing(AVFrame *frame);

public slots:
    void onVideoFrameComing(AVFrame *frame);

private:
    friend struct CanvasCaptureTestAccess;

    static void rawVideoCallback(void *param, video_data *frame);
    void onRawVideo(video_data *frame);
    void saveScreenshot(const AVFrame *frame);
    // On this object's thread, after a capture that ran for a screenshot only.
    void stopAfterScreenshot();

    vx::FrameSenderSet videoSenders_;
    std::mutex sendersMutex_;
    std::atomic<bool> videoEnabled_{true};
    std::atomic<bool> working_{false};
    std::atomic<std::int32_t> width_{0};
    std::atomic<std::int32_t> height_{0};
    const AVPixelFormat pixelFormat_ = AV_PIX_FMT_YUV420P;
    std::mutex logMutex_;
    std::atomic<std::uint64_t> totalFrames_{0};
    std::atomic<bool> screenshotRequested_{false};
    // A second request may come while the video thread saves the first.
    std::mutex screenshotMutex_;
    QString screenshotDir_;
    QString screenshotName_;
    QString screenshotFormat_;
    std::int64_t lastPoolEmptyLogNs_ = 0;
    std::int32_t poolEmptyLogIntervalS_ = 5;
    std::atomic<std::uint64_t> poolEmptyTotal_{0};
    std::uint64_t poolEmptyAtLastLog_ = 0;
    // Pictures written into the pool past the caches; off, through them (the
    // benchmarks measure both ways).
    std::atomic<bool> streamedCopies_{true};

    // Alignment state: only the engine's video thread touches it, and
    // neither start nor stop resets it, so pts keep rising across restarts.
    std::int64_t lastSeenEntryPts_ = -1;
    std::int64_t entryAgeMs_ = -1;
    std::int64_t spikeRefPts_ = -1;
    std::int32_t spikeHold_ = 0;
    std::uint64_t spikeBlocked_ = 0;
    std::uint64_t spikeConfirmed_ = 0;
    std::int64_t lastSpikeLogMs_ = 0;
    std::int64_t entryChangedAtMs_ = -1;
    std::uint64_t displayFrames_ = 0;
    std::uint64_t latencyFrames_ = 0;
    std::int64_t lastDisplayPts_ = -1;
    std::int64_t lastDisplayAtMs_ = -1;
    std::uint64_t latencyAnchoredFrames_ = 0;
    std::uint64_t latencyGaugeFrames_ = 0;
    std::int64_t bridgeOffsetMs_ = 0;
    std::int64_t lastAlignedPts_ = 0;
    std::uint64_t bridgesBuilt_ = 0;
    std::uint64_t bridgePassThroughs_ = 0;
    std::int64_t lastBridgeLogMs_ = 0;
    std::int32_t ptsMode_ = -1;
    std::int32_t prevPtsMode_ = -1;
    bool spikeConfirmEvent_ = false;
    std::int64_t lastOutputPts_ = 0;
    bool onGaugeAxis_ = false;
    std::uint64_t alignedFrames_ = 0;
    std::uint64_t composeFallbackFrames_ = 0;
    std::uint64_t monoGuardHits_ = 0;
    std::uint64_t axisSwitches_ = 0;
};

// The canvas colours for an encoder: SMPTE 170M for the engine's 601 output
// and BT.709 otherwise, full range for a full-range output and limited
// otherwise. False, leaving both untouched, without engine video.
bool getOutputColorInfo(AVColorSpace *colorSpace, AVColorRange *colorRange);
