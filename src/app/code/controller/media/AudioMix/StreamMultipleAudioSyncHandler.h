#pragma once

#include "AudioMixTypes.h"
#include "FragmentedRingBuffer.h"
#include "SRCDriftCompensator.h"
#include "app/code/tool/container/ThreadSafeQueue.h"
#include "frameworks/qt/tool/MonotonicClock.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

struct AVFrame;
struct SwrContext;

// Brings the audio of up to sixteen microphone lines onto one 20 ms timeline
// and mixes them into one stream of 48 kHz stereo packed float.
//
// Frames enter on the caller's thread (addAudioData), are converted, stamped
// on the line's own running timestamp and cut into 20 ms chunks held in the
// line's ring buffer. Three threads of this object then run the timeline:
// the mix-in thread assembles one step per mix request (one chunk or
// silence per line), the mix-process thread mixes each step into a frame,
// and the mix-out thread hands the frames to the output callback.
//
// A reset of all lines (resetMixer) passes through the threads in turn: the
// mix-process thread drains the assembled steps, the mix-in thread drains
// the lines, and the next frame that arrives finishes it.
class StreamMultipleAudioSyncHandler
{
public:
    enum MixerType : int {
        GeneralMixer = 1,
        // Beamforming across the lines; chosen when a network line is among
        // two or more.
        AiMixer = 2,
    };

    enum ResetState : int {
        RstStateNone = 0,
        // A reset was asked for; the mix-process thread drains.
        RstStateMixProc = 1,
        // The mix-in thread drains.
        RstStateMicIn = 2,
        // The input path finishes the reset with the next frame.
        RstStateDone = 3,
    };

    // One 20 ms piece of one line, pointing into the line's ring buffer.
    struct AudioChunk
    {
        std::int32_t channels = 0;
        std::uint8_t *data = nullptr;
        std::int32_t size = 0;
        // On the line's timeline, in milliseconds.
        std::int64_t pts = 0;
        std::uint64_t reserved = 0;
        // The ring's generation the bytes were cut in: bytes of an earlier
        // generation are gone with the reset and are never discarded again.
        std::uint32_t ringEpoch = 0;
    };

    // One line's contribution to one mixer step.
    struct LineData
    {
        // The slot, or -1 when the line took no part in the step.
        std::int32_t lineIndex = -1;
        std::int32_t channels = 0;
        // A chunk's bytes, the silence buffer, or null.
        std::uint8_t *data = nullptr;
        std::int32_t size = 0;
        std::int64_t pts = 0;
        AVRational timeBase{1, 1000};
        std::uint32_t ringEpoch = 0;
    };

    static constexpr int kMaxLines = 16;
    // The beamforming mixer takes the lowest slots up to this many.
    static constexpr int kAiMixerMaxChannels = 8;
    // Tests only: the next beamforming run is the process's first again.
    static void resetBeamformRunsForTests();

    // The lines' contributions to one step.
    struct LineDataSet
    {
        std::array<LineData, kMaxLines> lines;
        // Queued for or being mixed: the mix-in thread does not fill it.
        std::atomic<bool> busy{false};
    };

    // The state of one slot.
    struct AudioLine
    {
        vx::ThreadSafeQueue<AudioChunk *> dataQueue;
        SwrContext *swrCtx = nullptr;
        int inFormat = 0;
        int inSampleRate = 0;
        std::uint64_t inChannelMask = 0;
        AVFrame *convertedFrame = nullptr;
        std::int32_t convertedLinesize = 0;
        // Samples per channel the converted frame's buffer holds.
        int convertedCapacity = 0;
        AVRational timeBase{1, 1000};
        // The timestamp the next chunk gets; 0: not anchored.
        std::int64_t linePts = 0;
        std::int64_t lastDelta = 0;
        bool ready = false;
        std::int64_t lastPts = 0;
        std::uint32_t discontinuityCount = 0;
        std::int64_t ptsOffset = 0;
        bool ptsOffsetValid = false;
        std::atomic<AudioLineType> type{UsbAudioLine};
        bool reanchorAfterXrun = false;
        std::unique_ptr<SRCDriftCompensator> compensator;
        std::uint32_t feedSkipCount = 0;
        std::int64_t lastFeedSkipLogMs = 0;
        // Guards the ring's generation together with discards and resets of
        // the ring.
        std::mutex ringMutex;
        std::uint32_t ringEpoch = 0;
    };

    StreamMultipleAudioSyncHandler();
    ~StreamMultipleAudioSyncHandler();

    StreamMultipleAudioSyncHandler(const StreamMultipleAudioSyncHandler &) = delete;
    StreamMultipleAudioSyncHandler &operator=(const StreamMultipleAudioSyncHandler &) = delete;

    int getSampleFormat() const { return sampleFormat_; }
    int getSampleRate() const { return sampleRate_; }
    std::uint64_t getChannelLayout() const { return channelMask_; }

    // Runs on the mix-out thread for every output frame, which is freed when
    // it returns.
    void setOutputCallback(std::function<int(AVFrame *)> callback);
    // Whether the output still fills up to its start mark.
    void setOutputBufferingFn(std::function<bool()> fn);
    // How many frames the output holds.
    void setOutputBufferedFn(std::function<unsigned()> fn);
    int startMixer();
    // Stops and joins the threads and frees the lines; the object takes
    // nothing afterwards.
    void stopMixer();

    int addAudioLine(std::uint64_t lineId, AudioLineType type);
    void delAudioLine(std::uint64_t lineId);
    bool hasAudioLine(std::uint64_t lineId);
    void setSingleLine(std::uint64_t lineId);
    void updateMixerType();
    void resetBufferDepth();

    // 0 when the frame was taken, -1 when it was dropped. The frame stays
    // the caller's; a network line's frame gets its timestamp mapped in
    // place.
    int addAudioData(std::uint64_t lineId, AVFrame *frame);
    void requestMix();
    void notifyXrun(XrunType type);
    void resetMixer();
    void resetLine(std::uint32_t slot);

    int getMixerType() const { return mixerType_.load(); }
    int getUsbReadyFrameNum() const { return usbSafety_.load() + 1; }
    int getNetReadyFrameNum() const { return netSafety_.load() + 1; }
    int getPtsThreshold(AudioLineType type) const { return type == NetworkAudioLine ? 600 : 400; }
    // The ready line with the most chunks queued; all bits set for none.
    std::uint32_t mostQueuedLine();

    // Sums the lines sample by sample, without gain or clipping.
    std::uint32_t generalMixerProc(float *out, float *in[], std::uint32_t lineCount, std::uint32_t channels,
                                   std::uint32_t samples);
    std::uint32_t aiMixerProc(float *out, float *in[], std::uint32_t lineCount, std::uint32_t channels,
                              std::uint32_t samples);
    void pushOutputFrame(const std::uint8_t *data, int samples, std::int64_t pts, AVRational timeBase);

    // Diagnostics.
    std::int64_t getMixerPts() const { return mixerPts_.load(); }
    bool isMixerStarted() const { return mixerStarted_.load(); }
    int getResetState() const { return resetState_.load(); }
    int getUsbSafety() const { return usbSafety_.load(); }
    int getNetSafety() const { return netSafety_.load(); }
    std::uint32_t ringUsedBytes(std::uint32_t slot) const;
    std::int64_t getLinePts(std::uint32_t slot) const;
    std::size_t queuedChunks(std::uint32_t slot) const;
    std::size_t freeChunks() const;
    std::size_t pendingRequests() const { return requestQueue_.size(); }
    std::size_t outputQueued() const { return outFrameQueue_.size(); }
    std::size_t chunkPoolSize() const { return chunkStorage_.size(); }

private:
    friend struct StreamMultipleAudioSyncHandlerTestAccess;

    static constexpr int kLineDataSets = 34;

    struct LineDiagnostics
    {
        int evicted = 0;
        VXElapsedTimer evictTimer;
        int overflowCount = 0;
        VXElapsedTimer overflowTimer;
        std::int64_t realMs = 0;
        std::int64_t silenceMs = 0;
        std::int64_t emptyMs = 0;
        std::int64_t tooLateMs = 0;
        std::int64_t tagErrSum = 0;
        std::int64_t tagErrCount = 0;
        int tooLatePerSec = 0;
        VXElapsedTimer tooLateTimer;
    };

    void mixInTask();
    void mixProcTask();
    void mixOutTask();
    void mixInProc();
    void mixDataProc();
    void assembleLine(int slot, std::int64_t mixerPts, AVRational timeBase, LineData &out, bool &hasData);
    void handleAllEmpty();
    void writeLedger();
    void releaseSetFrames(LineDataSet *set, bool warn);

    // Callers hold lineStateMutex_ and activeLinesMutex_.
    void resetMixerInternal(int slot);
    void finishReset();

    std::uint16_t activeMask() const { return activeMask_.load(std::memory_order_acquire); }
    bool slotActiveLocked(int slot) const { return activeLines_.count(static_cast<std::uint32_t>(slot)) != 0; }
    void setSlotActiveLocked(std::uint32_t slot, bool active);

    AudioChunk *acquireChunk();
    void releaseChunk(AudioChunk *chunk);
    // Releases the oldest handed-out frame of the slot's ring for bytes of
    // the given generation: 1 done, 0 nothing to do (an earlier generation,
    // or nothing held), -1 the ring refused.
    int discardFrame(int slot, std::uint32_t epoch, std::uint32_t size);
    void resetRing(int slot);
    // Takes the oldest chunk of the line and releases its frame, as room is
    // made for new audio; false when the line holds none.
    bool evictOldestChunk(int slot);
    // The line's queue length with the chunk in it.
    std::size_t pushChunk(int slot, AudioChunk *chunk);
    // The line's reused frame's samples, with room for at least `samples`
    // per channel; null when that room cannot be had.
    std::uint8_t *convertedData(AudioLine &line, int samples);
    void noteEvictions(int slot, int evicted);
    void dropAllChunks(int slot);
    static void freeFrame(AVFrame *frame);
    // Whether a rate-limited line may be written now; restarts the timer
    // when it may.
    static bool logDue(VXElapsedTimer &timer, qint64 intervalMs);

    std::thread mixInThread_;
    std::thread mixProcThread_;
    std::thread mixOutThread_;

    // Line state (everything of AudioLine but its queue and its ring) is
    // changed by the input path and by the line operations and resets, one
    // at a time. Lock order: lineStateMutex_, lineMapMutex_,
    // activeLinesMutex_, then a queue, a ring or the chunk pool.
    mutable std::mutex lineStateMutex_;
    mutable std::mutex activeLinesMutex_;
    std::set<std::uint32_t> activeLines_;
    // The active slots as a bit mask, for the threads' walks.
    std::atomic<std::uint16_t> activeMask_{0};
    // Changed under lineStateMutex_ and lineMapMutex_ both, so either one
    // keeps it still for a reader.
    mutable std::mutex lineMapMutex_;
    std::unordered_map<std::uint64_t, std::uint32_t> lineIdToIndex_;
    std::mutex outputMutex_;
    std::function<int(AVFrame *)> outputCallback_;

    const int sampleFormat_;
    const int sampleRate_ = 48000;
    const int channels_ = 2;
    const std::uint64_t channelMask_ = 3;
    const int frameMs_ = 20;
    const int frameSamples_;
    const int frameBytes_;
    std::atomic<AVRational> mixerTimeBase_{AVRational{1, 1000}};
    std::atomic<std::int64_t> mixerPts_{0};
    std::atomic<bool> running_{true};
    std::atomic<int> maxLines_{kMaxLines};
    std::vector<std::uint8_t> silence_;

    std::array<std::unique_ptr<AudioLine>, kMaxLines> lines_;
    std::array<std::unique_ptr<FragmentedRingBuffer>, kMaxLines> rings_;
    std::array<LineDataSet, kLineDataSets> lineDataSets_;
    int curLineDataSet_ = 0;

    std::atomic<bool> mixerStarted_{false};
    std::atomic<bool> xrunPending_{false};
    std::atomic<bool> markDiscontinuity_{false};
    std::atomic<std::int32_t> refLine_{-1};

    vx::ThreadSafeQueue<bool> requestQueue_;
    vx::ThreadSafeQueue<LineDataSet *> lineDataQueue_;
    vx::ThreadSafeQueue<AVFrame *> outFrameQueue_;

    std::vector<float> mixBuffer_;

    std::atomic<std::int32_t> resetState_{RstStateNone};
    std::atomic<std::int32_t> usbSafety_{1};
    std::atomic<std::int32_t> netSafety_{4};
    std::atomic<bool> streamOnReset_{false};
    std::atomic<std::int32_t> xrunCount_{0};
    std::atomic<std::int32_t> networkLineCount_{0};
    std::atomic<std::int32_t> lineCount_{0};
    std::atomic<std::int32_t> mixerType_{GeneralMixer};

    // Called without a lock; the holders only keep them swappable.
    std::mutex outputFnMutex_;
    std::shared_ptr<const std::function<bool()>> outputBufferingFn_;
    std::shared_ptr<const std::function<unsigned()>> outputBufferedFn_;

    std::vector<AudioChunk> chunkStorage_;
    std::vector<AudioChunk *> freeChunks_;
    mutable std::mutex chunkPoolMutex_;

    // Beamforming state, guarded by beamformMutex_: the mix-process thread
    // uses it while it mixes, a change of mixer clears it.
    std::mutex beamformMutex_;
    std::array<std::vector<float>, kMaxLines> monoAccum_;
    std::int32_t accumBlocks_ = 0;
    std::vector<float> aiPending_;
    std::int32_t aiPendingLen_ = 0;
    std::int32_t aiPendingPos_ = 0;
    std::array<std::vector<float>, kMaxLines> history_;
    bool fadeInPending_ = true;
    // Scratch of the beamforming runs: the lines with their context, and
    // the run's output.
    std::vector<std::vector<float>> aiExtended_;
    std::vector<float> aiBlock_;

    std::atomic<bool> released_{false};

    // Rate limits of the log lines; the input path's under
    // lineStateMutex_, the rest the mix-in thread's own.
    std::array<LineDiagnostics, kMaxLines> diag_;
    std::int64_t trimmedTotal_ = 0;
    VXElapsedTimer trimTimer_;
    VXElapsedTimer ledgerTimer_;
    int allEmptyCount_ = 0;
    VXElapsedTimer allEmptyTimer_;
    int allEmptyRetry_ = 0;
};
