// The mix cycle: the three worker threads that turn the lines' chunks into
// output frames.

#include "StreamMultipleAudioSyncHandler.h"

#include "app/code/tool/thread/ThreadUtils.h"
#include "app/code/controller/media/AudioMix/beamform/Beamformer.h"

#include <QDebug>
#include <QString>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

constexpr int kAllEmptyRetries = 10;
// The beamforming mixer's output trails its input; its frames are stamped
// back by this much.
constexpr std::int64_t kAiMixerLatencyMs = 80;
// The beamforming mixer runs on five steps (100 ms) at a time.
constexpr std::int32_t kAiMixerBlocks = 5;
constexpr std::size_t kAiMixerMinContext = 960;
constexpr std::size_t kAiMixerMaxExtLength = 12000;
constexpr float kAiMixerZeroThreshold = 1e-7f;
constexpr qint64 kAiMixerSlowRunMs = 100;
constexpr std::size_t kAiMixerFadeInPairs = 480;

// Beamforming runs of the process, for the log.
std::atomic<std::int64_t> beamformRuns{0};

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

void StreamMultipleAudioSyncHandler::resetBeamformRunsForTests()
{
    beamformRuns.store(0);
}

// Runs on its own thread; the name helps tell the three mixer workers apart in thread listings and
// logs, and the call returns only after mixInProc's loop ends.
void StreamMultipleAudioSyncHandler::mixInTask()
{
    setCurrentThreadName("[AV][mixer mixInTask]");
    qDebug().noquote() << "mixInTask start!!!";
    mixInProc();
    qDebug().noquote() << "mixInTask over!!!";
}

// Thread body for mixDataProc, the middle stage between the assembled line sets and the output
// frame queue.
void StreamMultipleAudioSyncHandler::mixProcTask()
{
    setCurrentThreadName("[AV][mixer mixProcTask]");
    qDebug().noquote() << "mixProcTask start!!!";
    mixDataProc();
    qDebug().noquote() << "mixProcTask over!!!";
}

// Delivers mixed frames to the output callback, one at a time, until running_ turns false.
void StreamMultipleAudioSyncHandler::mixOutTask()
{
    setCurrentThreadName("[AV][mixer mixOutTask]");
    qDebug().noquote() << "mixOutTask start!!!";
    while (running_.load()) {
        // pop can hand back a null frame, for example when the queue is woken without data; such
        // wake-ups are skipped.
        AVFrame *frame = outFrameQueue_.pop();
        if (!frame)
            continue;
        // While any reset phase is in progress, finished frames are freed instead of delivered, so
        // no pre-reset audio reaches the callback.
        if (resetState_.load() != RstStateNone) {
            freeFrame(frame);
            continue;
        }
        // exchange reads and clears the flag in one step, so only the first frame after a
        // discontinuity request carries opaque == 1; every other frame gets null.
        frame->opaque = markDiscontinuity_.exchange(false) ? reinterpret_cast<void *>(1) : nullptr;
        {
            // The lock keeps the callback from being swapped while it runs. The frame is freed
            // right after the call, so the callback must copy anything it keeps.
            std::lock_guard<std::mutex> lock(outputMutex_);
            if (outputCallback_)
                outputCallback_(frame);
        }
        freeFrame(frame);
    }
    qDebug().noquote() << "mixOutTask over!!!";
}

// Produces one line set per pull request and takes the second turn in the reset handshake:
// mixDataProc moves MixProc to MicIn, this loop moves MicIn to Done, and both then idle until the
// state changes again.
void StreamMultipleAudioSyncHandler::mixInProc()
{
    while (running_.load()) {
        const int state = resetState_.load();
        if (state == RstStateMicIn) {
            qDebug().noquote() << "RstStateMicIn";
            // Pulls made before the reset are dropped so that no step runs on a stale request.
            requestQueue_.clear();
            const std::uint16_t mask = activeMask();
            for (int slot = 0; slot < kMaxLines; ++slot) {
                if (mask & (1u << slot))
                    dropAllChunks(slot);
            }
            int expected = RstStateMicIn;
            // Compare-exchange instead of store, so a state written meanwhile by another thread is
            // not overwritten.
            resetState_.compare_exchange_strong(expected, RstStateDone);
            continue;
        }
        if (state == RstStateMixProc || state == RstStateDone) {
            sleepMs(1);
            continue;
        }

        // Blocks until a request or a wake-up arrives. Each request that survives the checks below
        // advances the timeline by one step.
        requestQueue_.pop();
        if (!running_.load())
            break;
        const std::uint16_t mask = activeMask();
        // The request is consumed without a step when no line is active or the mixer has not
        // started, so mixerPts_ stays put.
        if (mask == 0 || !mixerStarted_.load())
            continue;

        // Pull gate: an output that holds enough waits, unless a line piles
        // up.
        std::shared_ptr<const std::function<unsigned()>> bufferedFn;
        {
            std::lock_guard<std::mutex> lock(outputFnMutex_);
            bufferedFn = outputBufferedFn_;
        }
        // With no buffered-count function installed, queued is 0 and the gate below never holds a
        // step back.
        const unsigned queued = bufferedFn && *bufferedFn ? (*bufferedFn)() : 0u;
        bool surplus = false;
        for (int slot = 0; slot < kMaxLines && !surplus; ++slot) {
            if (!(mask & (1u << slot)))
                continue;
            const AudioLine &line = *lines_[slot];
            // USB lines and all other line types use separate safety depths.
            const int safety = line.type.load() != UsbAudioLine ? netSafety_.load() : usbSafety_.load();
            // A line piles up when it holds more than safety + 1 chunks; with a safety of 3, five
            // queued chunks count as surplus.
            surplus = line.dataQueue.size() > static_cast<std::size_t>(safety + 1);
        }
        // Skips the step while the output still holds two or more frames, unless a line needs
        // draining.
        if (queued >= 2 && !surplus)
            continue;

        // One step of the timeline.
        const std::int64_t mixerPts = mixerPts_.load();
        const AVRational timeBase = mixerTimeBase_.load();
        // The current set is filled in place; busy marks it as taken until releaseSetFrames
        // returns its bytes.
        LineDataSet &set = lineDataSets_[curLineDataSet_];
        bool hasData = false;
        for (int slot = 0; slot < kMaxLines; ++slot) {
            LineData &entry = set.lines[slot];
            // Each entry is cleared first, so nothing from the set's earlier use lingers in slots
            // that are inactive this step.
            entry = LineData{};
            if (mask & (1u << slot))
                assembleLine(slot, mixerPts, timeBase, entry, hasData);
        }
        // The timeline is not advanced when no line gave data or silence, so the retry asks for
        // the same pts again.
        if (!hasData) {
            handleAllEmpty();
            continue;
        }
        allEmptyRetry_ = 0;
        // Advances by one step in the mixer's time base; a 20 ms step at a 1/48000 time base adds
        // 960.
        mixerPts_.fetch_add(av_rescale_q(frameMs_, AVRational{1, 1000}, timeBase));
        for (int slot = 0; slot < kMaxLines; ++slot) {
            if (!(mask & (1u << slot)))
                continue;
            const LineData &entry = set.lines[slot];
            LineDiagnostics &d = diag_[slot];
            // Pointer identity with silence_ is how inserted silence is told apart from real audio
            // in the counters.
            if (entry.data == silence_.data())
                d.silenceMs += frameMs_;
            else if (entry.data && entry.size > 0)
                d.realMs += frameMs_;
            else
                d.emptyMs += frameMs_;
        }
        if (logDue(ledgerTimer_, 2000))
            writeLedger();

        set.busy.store(true);
        // If the queue drops an older set to make room, that set's ring bytes are discarded
        // quietly and its busy flag cleared.
        lineDataQueue_.push(&set, [this](LineDataSet *dropped) { releaseSetFrames(dropped, false); });
        // The next set that is neither queued nor being mixed; there are
        // more sets than the queue and the two threads can hold.
        for (int i = 1; i <= kLineDataSets; ++i) {
            // Searches forward from the current set; if every set is busy, curLineDataSet_ stays
            // as it is.
            const int next = (curLineDataSet_ + i) % kLineDataSets;
            if (!lineDataSets_[next].busy.load()) {
                curLineDataSet_ = next;
                break;
            }
        }
    }
}

// Fills one slot's entry for the step at mixerPts. It drops chunks that are too late until it
// finds one in the window, or it inserts silence when the line is early. hasData turns true once
// the line yields anything.
void StreamMultipleAudioSyncHandler::assembleLine(int slot, std::int64_t mixerPts, AVRational timeBase,
                                                  LineData &entry, bool &hasData)
{
    AudioLine &line = *lines_[slot];
    LineDiagnostics &d = diag_[slot];
    const std::int64_t m = mixerPts;
    const std::int64_t f = frameMs_;
    entry.lineIndex = slot;
    entry.channels = channels_;
    entry.timeBase = timeBase;
    entry.pts = m;
    bool afterDrop = false;
    for (;;) {
        AudioChunk *chunk = nullptr;
        // Only a head stamped at or before m leaves the queue. When the head is later than m, it
        // stays queued and chunk comes back set but not popped.
        const bool popped = line.dataQueue.popIf(chunk, [m](AudioChunk *head) { return head && head->pts <= m; });
        if (!popped) {
            // After a late drop, an early head leaves the entry empty rather than silent, and the
            // step counts it as empty.
            if (chunk && !afterDrop) {
                // Early: the line is ahead; it plays silence and keeps the
                // chunk for a later step.
                entry.data = silence_.data();
                entry.size = frameBytes_;
                hasData = true;
            }
            return;
        }
        // Any successful pop counts as data for the step, even a null chunk, so handleAllEmpty is
        // not triggered.
        hasData = true;
        if (!chunk)
            return;
        // A popped chunk stamped more than one step past m is logged, released and replaced by
        // silence.
        if (chunk->pts > m + f) {
            qCritical().noquote() << QStringLiteral("UNEXPECTED: popIf returned data with pts > mixerPts_! "
                                                    "chunk->pts=%1 > mixerPts_=%2, Δpts=%3, audioLine=%4")
                                         .arg(chunk->pts)
                                         .arg(m)
                                         .arg(chunk->pts - m)
                                         .arg(slot);
            releaseChunk(chunk);
            entry.data = silence_.data();
            entry.size = frameBytes_;
            return;
        }
        // Accepts chunks from one step before m up to m. With m = 1000 and f = 20, a chunk at 985
        // is used and adds -15 to the tag error.
        if (chunk->pts >= m - f) {
            d.tagErrSum += chunk->pts - m;
            ++d.tagErrCount;
            // The entry points at the chunk's bytes in the ring. Those bytes are discarded later
            // by releaseSetFrames, using ringEpoch, once the step has been mixed.
            entry.data = chunk->data;
            entry.size = chunk->size;
            entry.ringEpoch = chunk->ringEpoch;
            releaseChunk(chunk);
            return;
        }

        // Too late for this step.
        ++d.tooLatePerSec;
        if (logDue(d.tooLateTimer, 1000)) {
            qInfo().noquote() << QStringLiteral("[PTS_TOO_LATE] lineId=%1 | count/sec=%2 | chunk.pts=%3 | "
                                                "mixerPts=%4 | delta=%5ms")
                                     .arg(slot)
                                     .arg(d.tooLatePerSec)
                                     .arg(chunk->pts)
                                     .arg(m)
                                     .arg(m - chunk->pts);
            d.tooLatePerSec = 0;
        }
        // The epoch is read before releaseChunk, because the chunk is not touched afterwards.
        const std::uint32_t epoch = chunk->ringEpoch;
        releaseChunk(chunk);
        d.tooLateMs += frameMs_;
        // The late chunk's bytes, one frame's worth, are discarded from the ring right away, and
        // the loop tries the next chunk.
        if (discardFrame(slot, epoch, static_cast<std::uint32_t>(frameBytes_)) < 0)
            qWarning().noquote() << "mix in ringbuf discard failed, something wrong happen !!!  lineId:" << slot;
        afterDrop = true;
    }
}

// Counts consecutive steps with no line data. Up to kAllEmptyRetries times in a row it puts the
// request back after 2 ms. On the next failure it resets the counter and drops the request.
void StreamMultipleAudioSyncHandler::handleAllEmpty()
{
    ++allEmptyCount_;
    ++allEmptyRetry_;
    if (logDue(allEmptyTimer_, 1000)) {
        qDebug().noquote() << QStringLiteral("[MIXIN_ALL_EMPTY] All channels empty, return request | count/sec=%1 | "
                                             "mixerPts=%2 | requestQueue=%3 | retry=%4")
                                  .arg(allEmptyCount_)
                                  .arg(mixerPts_.load())
                                  .arg(requestQueue_.size())
                                  .arg(allEmptyRetry_);
        allEmptyCount_ = 0;
    }
    // allEmptyRetry_ is incremented before this test, so retries 1 through 10 re-queue and the
    // 11th gives up.
    if (allEmptyRetry_ <= kAllEmptyRetries) {
        requestQueue_.push(true);
        sleepMs(2);
        return;
    }
    allEmptyRetry_ = 0;
    qWarning().noquote() << "[MIXIN_ALL_EMPTY] All channels empty, retry 10 times and failed!";
}

void StreamMultipleAudioSyncHandler::writeLedger()
{
    // Holds the line-state lock so lines cannot be swapped while their counters and queues are
    // read.
    std::lock_guard<std::mutex> stateLock(lineStateMutex_);
    const std::uint16_t mask = activeMask();
    for (int slot = 0; slot < kMaxLines; ++slot) {
        if (!(mask & (1u << slot)) || !lines_[slot])
            continue;
        LineDiagnostics &d = diag_[slot];
        qInfo().noquote() << QStringLiteral("[LEDGER_MIX] lineId=%1 | real=%2ms | silence=%3ms | empty=%4ms | "
                                            "tooLateDrop=%5ms | tagErr=%6ms/%7 | mixerPts=%8 | linePts=%9 | "
                                            "dataQueue=%10")
                                 .arg(slot)
                                 .arg(d.realMs)
                                 .arg(d.silenceMs)
                                 .arg(d.emptyMs)
                                 .arg(d.tooLateMs)
                                 .arg(d.tagErrCount > 0 ? d.tagErrSum / d.tagErrCount : 0)
                                 .arg(d.tagErrCount)
                                 .arg(mixerPts_.load())
                                 .arg(lines_[slot]->linePts)
                                 .arg(lines_[slot]->dataQueue.size());
        d.tagErrSum = 0;
        d.tagErrCount = 0;
    }
}

// Returns a mixed or dropped set's bytes to each line's ring, then frees the set for reuse. warn
// turns on the alignment and failure logs.
void StreamMultipleAudioSyncHandler::releaseSetFrames(LineDataSet *set, bool warn)
{
    if (!set)
        return;
    for (int slot = 0; slot < kMaxLines; ++slot) {
        const LineData &entry = set->lines[slot];
        // Skips slots not filled this step, empty entries, inserted silence (which owns no ring
        // bytes) and slots without a ring.
        if (entry.lineIndex != slot || !entry.data || entry.data == silence_.data() || !rings_[slot])
            continue;
        const std::uint32_t frameSize = rings_[slot]->getFrameSize();
        if (warn && frameSize > 0 && entry.size % frameSize != 0) {
            qWarning().noquote() << "data not alian with frameSize lineData->size: " << entry.size << "getFrameSize"
                                 << frameSize;
        }
        // Discards exactly the bytes the entry referenced, tagged with the epoch they were read
        // under.
        if (discardFrame(slot, entry.ringEpoch, static_cast<std::uint32_t>(entry.size)) < 0 && warn)
            qWarning().noquote() << "mix data ringbuf discard failed, something wrong happen !!!  lineId:" << slot;
    }
    // busy is cleared last, so mixInProc cannot refill the set while its bytes are still held.
    set->busy.store(false);
}

void StreamMultipleAudioSyncHandler::mixDataProc()
{
    while (running_.load()) {
        // Blocks for the next assembled set; null results are possible and skipped below.
        LineDataSet *set = lineDataQueue_.pop();
        const int state = resetState_.load();
        // First phase of a reset: the held set and all queued sets are freed without discarding
        // ring bytes.
        if (state == RstStateMixProc) {
            // The steps assembled so far are dropped; their bytes go with
            // the rings' reset.
            if (set)
                set->busy.store(false);
            LineDataSet *queued = nullptr;
            while (lineDataQueue_.tryPop(queued)) {
                if (queued)
                    queued->busy.store(false);
            }
            int expected = RstStateMixProc;
            resetState_.compare_exchange_strong(expected, RstStateMicIn);
            // Wakes mixInProc if it is blocked in requestQueue_.pop, so it sees the MicIn state
            // promptly.
            requestQueue_.wakeUp();
            sleepMs(1);
            continue;
        }
        // During the later reset phases, arriving sets are freed and not mixed.
        if (state == RstStateMicIn || state == RstStateDone) {
            if (set)
                set->busy.store(false);
            sleepMs(1);
            continue;
        }
        if (!set)
            continue;

        // mixBuffer_ holds one frame of interleaved floats and is reallocated only when the frame
        // size changes.
        const std::size_t floats = static_cast<std::size_t>(frameBytes_) / sizeof(float);
        if (mixBuffer_.size() != floats)
            mixBuffer_.assign(floats, 0.0f);

        // Inputs are indexed by slot; slots not filled this step stay null, and both mixers skip
        // them.
        float *in[kMaxLines] = {};
        const int ref = refLine_.load();
        std::int64_t pts = 0;
        AVRational timeBase{1, 1000};
        for (int slot = 0; slot < kMaxLines; ++slot) {
            const LineData &entry = set->lines[slot];
            if (entry.lineIndex != slot)
                continue;
            in[slot] = reinterpret_cast<float *>(entry.data);
            // The output takes the reference line's stamp. If that line is absent, pts stays 0
            // with a 1/1000 time base.
            if (slot == ref) {
                pts = entry.pts;
                timeBase = entry.timeBase;
            }
        }
        const bool aiMixer = mixerType_.load() == AiMixer;
        // The beamforming mixer's frames are stamped back by its latency.
        if (aiMixer)
            pts -= kAiMixerLatencyMs;
        std::uint32_t samples = 0;
        {
            // Serialises the mixers' accumulation, history and pending state against other holders
            // of beamformMutex_.
            std::lock_guard<std::mutex> lock(beamformMutex_);
            const auto lines = static_cast<std::uint32_t>(maxLines_.load());
            samples = aiMixer ? aiMixerProc(mixBuffer_.data(), in, lines, channels_, frameSamples_)
                              : generalMixerProc(mixBuffer_.data(), in, lines, channels_, frameSamples_);
        }
        // The frame copies mixBuffer_, so releasing the set's ring bytes afterwards is allowed.
        pushOutputFrame(reinterpret_cast<const std::uint8_t *>(mixBuffer_.data()), static_cast<int>(samples), pts,
                        timeBase);
        releaseSetFrames(set, true);
    }
}

// Sums all present lines sample by sample over interleaved channels, with no scaling or clipping,
// so two lines at 0.6 give 1.2. Absent lines add nothing, and the full frame count is always
// returned.
std::uint32_t StreamMultipleAudioSyncHandler::generalMixerProc(float *out, float *in[], std::uint32_t lineCount,
                                                               std::uint32_t channels, std::uint32_t samples)
{
    const std::size_t count = std::size_t(channels) * samples;
    std::memset(out, 0, count * sizeof(float));
    for (std::uint32_t l = 0; l < lineCount; ++l) {
        const float *line = in[l];
        if (!line)
            continue;
        for (std::size_t i = 0; i < count; ++i)
            out[i] += line[i];
    }
    return samples;
}

// Collects mono copies of each line over kAiMixerBlocks steps, runs the beamformer on them with
// context from the previous block, and plays the result back one step per call. With fewer than
// two lines it falls back to the plain sum.
std::uint32_t StreamMultipleAudioSyncHandler::aiMixerProc(float *out, float *in[], std::uint32_t lineCount,
                                                          std::uint32_t channels, std::uint32_t samples)
{
    const std::size_t outFloats = std::size_t(channels) * samples;
    lineCount = std::min<std::uint32_t>(lineCount, kMaxLines);

    std::uint32_t withAudio = 0;
    for (std::uint32_t l = 0; l < lineCount; ++l)
        withAudio += in[l] ? 1 : 0;
    // Stale accumulation is dropped on fallback, so a later run never joins blocks from before the
    // gap.
    if (withAudio < 2) {
        if (accumBlocks_ != 0) {
            for (auto &accum : monoAccum_)
                accum.clear();
            accumBlocks_ = 0;
        }
        return generalMixerProc(out, in, lineCount, channels, samples);
    }

    for (std::uint32_t l = 0; l < lineCount; ++l) {
        const float *line = in[l];
        if (!line)
            continue;
        std::vector<float> &accum = monoAccum_[l];
        // The synchroniser mixes stereo; a mono caller's one channel counts twice.
        const std::size_t right = channels > 1 ? 1 : 0;
        for (std::uint32_t j = 0; j < samples; ++j)
            accum.push_back((line[std::size_t(channels) * j] + line[std::size_t(channels) * j + right]) * 0.5f);
    }
    ++accumBlocks_;

    // The previous run's block plays out while the next one accumulates.
    if (!aiPending_.empty() && aiPendingPos_ < aiPendingLen_) {
        const std::size_t n = std::min<std::size_t>(std::size_t(aiPendingLen_ - aiPendingPos_), outFloats);
        std::memcpy(out, aiPending_.data() + aiPendingPos_, n * sizeof(float));
        std::memset(out + n, 0, (outFloats - n) * sizeof(float));
        aiPendingPos_ += static_cast<std::int32_t>(n);
        return samples;
    }
    // Until five blocks are gathered, the output is silence; this is the startup delay before the
    // first run.
    if (accumBlocks_ < kAiMixerBlocks) {
        std::memset(out, 0, outFloats * sizeof(float));
        return samples;
    }

    std::vector<std::uint32_t> active;
    // Takes at most kAiMixerMaxChannels lines that hold accumulated audio, in slot order.
    for (std::uint32_t l = 0; l < lineCount && active.size() < std::size_t(kAiMixerMaxChannels); ++l) {
        if (!monoAccum_[l].empty())
            active.push_back(l);
    }
    // The block length d is read from the first active line; the copy below takes at most d from
    // every line.
    const std::size_t d = active.empty() ? 0 : monoAccum_[active.front()].size();
    if (active.size() < 2 || d == 0) {
        for (auto &accum : monoAccum_)
            accum.clear();
        accumBlocks_ = 0;
        return generalMixerProc(out, in, lineCount, channels, samples);
    }

    // The previous block serves as context so that the analysis sees the
    // start of the new one.
    std::size_t e = std::max<std::size_t>(kAiMixerMinContext, d / 2);
    if (d + e > kAiMixerMaxExtLength)
        e = d < kAiMixerMaxExtLength ? kAiMixerMaxExtLength - d : 0;
    // Context is limited by the shortest history, so the first run, with empty histories, has
    // none.
    std::size_t g = e;
    for (std::uint32_t slot : active)
        g = std::min(g, history_[slot].size());
    const std::size_t length = g + d;

    // The run's buffers stay allocated from one run to the next: fresh ones
    // every 100 ms would cost page faults on the mixing thread.
    std::vector<std::vector<float>> &extended = aiExtended_;
    if (extended.size() < active.size())
        extended.resize(active.size());
    for (std::size_t a = 0; a < active.size(); ++a)
        extended[a].assign(length, 0.0f);
    for (std::size_t a = 0; a < active.size(); ++a) {
        const std::vector<float> &history = history_[active[a]];
        const std::vector<float> &accum = monoAccum_[active[a]];
        std::vector<float> &buffer = extended[a];
        const std::size_t take = std::min(d, accum.size());
        // Each buffer holds the last g history samples followed by the new block.
        std::copy(history.end() - static_cast<std::ptrdiff_t>(g), history.end(), buffer.begin());
        std::copy(accum.begin(), accum.begin() + static_cast<std::ptrdiff_t>(take),
                  buffer.begin() + static_cast<std::ptrdiff_t>(g));
        // A non-finite sample would leave the run without any usable delay.
        for (float &sample : buffer) {
            if (!std::isfinite(sample))
                sample = 0.0f;
        }
    }

    // The records point into extended, which must stay unchanged until runBeamformer returns.
    std::vector<beamform::ChannelRecord> records(active.size());
    std::vector<const beamform::ChannelRecord *> recordList;
    for (std::size_t a = 0; a < active.size(); ++a) {
        records[a] = {extended[a].data(), length};
        recordList.push_back(&records[a]);
    }
    beamform::BeamformIo io(recordList, sampleRate_, static_cast<std::int32_t>(length));
    const std::int64_t runNumber = ++beamformRuns;
    const qint64 started = vx::clock::nowMs();
    beamform::runBeamformer(io);
    const qint64 duration = vx::clock::nowMs() - started;
    std::vector<float> &output = aiBlock_;
    output.assign(io.output().begin(), io.output().end());

    float loudest = 0.0f;
    for (float sample : output)
        loudest = std::max(loudest, std::fabs(sample));
    // A near-silent result is replaced by the plain average of the extended channels.
    if (length == 0 || loudest < kAiMixerZeroThreshold) {
        qInfo().noquote() << "[AI_MIXER] BeamformIt output is zero, fallback to channel average"
                          << "| call:" << runNumber << "| extLength:" << length << "| activeCount:" << active.size();
        for (std::size_t k = 0; k < length; ++k) {
            float sum = 0.0f;
            for (std::size_t a = 0; a < active.size(); ++a)
                sum += extended[a][k];
            output[k] = sum / static_cast<float>(active.size());
        }
    }

    // Skips the context part of the output. With g = 2400 and d = 4800, length is 7200, skip is
    // 2400 and take is 4800.
    const std::size_t skip = std::min(length / 2, g);
    std::size_t take = length > skip ? length - skip : length;
    take = std::min(take, d);

    if (duration > kAiMixerSlowRunMs)
        qWarning().noquote() << "[AI_MIXER PERF WARNING] BeamformIt processing time excessive!"
                             << "| duration_ms:" << duration << "| channels:" << active.size() << "| samples:" << d
                             << "| extLength:" << length;

    // This block becomes the next run's context.
    for (std::uint32_t slot : active)
        history_[slot] = monoAccum_[slot];

    // The pending block is interleaved: 4800 mono samples at two channels make 9600 floats.
    const auto pendingLen = static_cast<std::int32_t>(take * channels);
    if (aiPendingLen_ != pendingLen || aiPending_.size() != std::size_t(pendingLen)) {
        aiPending_.assign(std::size_t(pendingLen), 0.0f);
        aiPendingLen_ = pendingLen;
    }
    for (std::size_t k = 0; k < take; ++k) {
        // Only the first two channels get the beamformed signal; any further channels stay zero.
        for (std::size_t ch = 0; ch < std::min<std::size_t>(channels, 2); ++ch)
            aiPending_[std::size_t(channels) * k + ch] = output[skip + k];
    }
    aiPendingPos_ = 0;
    // The first slice plays in this same step, and the position is advanced past it.
    const std::size_t copied = std::min<std::size_t>(std::size_t(aiPendingLen_), outFloats);
    std::memcpy(out, aiPending_.data(), copied * sizeof(float));
    std::memset(out + copied, 0, (outFloats - copied) * sizeof(float));
    aiPendingPos_ = static_cast<std::int32_t>(copied);

    if (fadeInPending_) {
        // Ramps gain linearly from 0 over up to kAiMixerFadeInPairs frames; copying 1920 floats
        // gives 480 frames at gain k/480.
        const std::size_t ramp = std::min<std::size_t>(copied / 2, kAiMixerFadeInPairs);
        for (std::size_t k = 0; k < ramp; ++k) {
            const float gain = static_cast<float>(k) / static_cast<float>(ramp);
            for (std::size_t ch = 0; ch < std::min<std::size_t>(channels, 2); ++ch)
                out[std::size_t(channels) * k + ch] *= gain;
        }
        fadeInPending_ = false;
        qInfo().noquote() << "[AI_MIXER] Applied fade-in | samples:" << ramp;
    }

    // Accumulation restarts for the next run, and history keeps the context.
    for (std::uint32_t l = 0; l < lineCount; ++l)
        monoAccum_[l].clear();
    accumBlocks_ = 0;
    return samples;
}

// Wraps one mixed frame in an AVFrame and queues it for mixOutTask. Empty or null input produces
// nothing.
void StreamMultipleAudioSyncHandler::pushOutputFrame(const std::uint8_t *data, int samples, std::int64_t pts,
                                                     AVRational timeBase)
{
    if (!data || samples <= 0)
        return;
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return;
    frame->format = sampleFormat_;
    frame->sample_rate = sampleRate_;
    // The layout comes from channelMask_, while the buffer size below uses channels_.
    av_channel_layout_from_mask(&frame->ch_layout, channelMask_);
    frame->nb_samples = samples;
    frame->pts = pts;
    frame->time_base = timeBase;
    const auto format = static_cast<AVSampleFormat>(sampleFormat_);
    // Alignment 1 gives one tightly packed buffer, so a single memcpy fills all interleaved
    // samples.
    if (av_samples_alloc(frame->data, frame->linesize, channels_, samples, format, 1) < 0) {
        av_frame_free(&frame);
        return;
    }
    const int bytes = av_samples_get_buffer_size(nullptr, channels_, samples, format, 1);
    // data must hold at least channels_ × samples samples in sampleFormat_.
    std::memcpy(frame->data[0], data, static_cast<std::size_t>(bytes));
    // If the queue drops a frame to make room, that frame is freed here, so no frame leaks.
    outFrameQueue_.push(frame, [](AVFrame *dropped) { freeFrame(dropped); });
}
