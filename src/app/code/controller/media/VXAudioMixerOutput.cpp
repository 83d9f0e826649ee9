// The mixer's output stage: what happens to each mixed frame, and the
// callbacks that join the synchroniser to the monitor output.

#include "VXAudioMixer.h"

#include "AudioMix/AudioResample.h"
#include "AudioMix/AudioSyncHandlerWrapper.h"
#include "AudioMix/SRCDriftCompensator.h"
#include "VXMediaTool.h"
#include "VXQaudioOutput.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "frameworks/av/FrameUtils.h"
#include "frameworks/qt/tool/MonotonicClock.h"
#include "frameworks/qt/tool/WallClock.h"

#include <QDebug>
#include <QLocale>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace {

// [SRC_DEPTH] is logged at most every 2 s, while the compensator is fed on every frame.
constexpr qint64 kDepthLogIntervalMs = 2000;
constexpr qint64 kOutputAgeLogIntervalMs = 30000;
// Frame length used when a frame has no sample rate, and the length always passed to the
// compensator.
constexpr double kFrameMs = 20.0;

// Drift settings for the sound card; at 48000 Hz the 480-sample threshold is 10 ms, and the
// 7-frame capacity equals kUsbBufferFrames.
SRCDriftConfig dacDriftConfig()
{
    SRCDriftConfig config;
    config.name = QStringLiteral("dac");
    config.mode = 1;
    config.sampleRate = 48000;
    config.evalIntervalMs = 2000;
    config.thresholdSamples = 480;
    config.correctionGain = 0.5;
    config.maxPpm = 200.0;
    config.emaAlpha = 0.1;
    config.capacityFrames = 7.0;
    return config;
}

// Shortest text that reads back as the same double, so a depth such as 3.25 prints without padding
// digits.
QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// Runs on the mix thread. The order matters: resampler and compensator first, then the
// synchroniser is started with mixOutput as its step, then published under both locks with the
// pending lines, and last the output callbacks that drive it.
void VXAudioMixer::buildOutputStage()
{
    auto *wrapper = new AudioSyncHandlerWrapper(outputFormat_);
    {
        std::lock_guard stage(stageMutex_);
        if (!outputResampler_) {
            delete outputResampler_;
            outputResampler_ = new AudioResample(outputFormat_, outputFormat_);
            const int ret = outputResampler_->Initialize();
            qInfo() << "[SRC_DIAG] outputResampler Initialize ret=" << ret
                    << "swrContext=" << static_cast<const void *>(outputResampler_->swrContext)
                    << "outParams sr=" << 48000 << "fmt=" << 2 << "chLayout=" << 3;
            delete compensator_;
            compensator_ = new SRCDriftCompensator(dacDriftConfig());
            compensator_->setSwrContext(outputResampler_->swrContext);
        }
        // Any earlier synchroniser is dropped; the new one stays unpublished until it has started.
        delete syncWrapper_;
        syncWrapper_ = nullptr;
    }
    // Started before it is published: its output thread calls mixOutput,
    // and the output's callbacks find it only once it runs.
    wrapper->startHandle([this](AVFrame *mixed) { return mixOutput(mixed); });
    {
        std::lock_guard lock(receiversMutex_);
        std::lock_guard stage(stageMutex_);
        syncWrapper_ = wrapper;
        // A line created between startWork and now would otherwise never
        // be mixed.
        for (const std::uint32_t index : pendingLines_) {
            if (!indexAudioReceiverMap_.contains(index))
                continue;
            // The line type comes from networkLines_, as in createAudioReceiver.
            wrapper->addAudioLine(index, networkLines_.contains(index) ? NetworkAudioLine : UsbAudioLine);
            wrapper->resetMixer();
            wrapper->resetBufferDepth();
            qInfo() << "[VXAudioMixer::createAudioReceiver] Added audio line to mixer for index:" << index;
        }
        // Both locks are held, so a concurrent create either parked its index before this loop or
        // finds syncWrapper_ already set.
        pendingLines_.clear();
    }
    if (player_) {
        // Each frame the monitor output consumes asks the synchroniser for the next one, so the
        // sound card paces mixOutput.
        player_->setFrameConsumedCallback([this] {
            std::lock_guard stage(stageMutex_);
            if (syncWrapper_)
                syncWrapper_->requestOutput();
        });
        player_->setXrunCallback([this](XrunType type) { handleXrun(type); });
    }
    // Held weakly so these callbacks do not keep the output alive; with it gone they report
    // buffering and 0 frames.
    std::weak_ptr<VXQaudioOutput> player = player_;
    wrapper->setIsBufferingCallback([player] {
        const auto output = player.lock();
        return output ? output->isBuffering() : true;
    });
    wrapper->setBufferedFramesCallback([player] {
        const auto output = player.lock();
        return output ? output->bufferedFrames() : 0u;
    });
}

void VXAudioMixer::tearDownOutputStage()
{
    if (player_) {
        // Cleared first, so the output stops calling into a synchroniser that is about to be
        // deleted.
        player_->setFrameConsumedCallback({});
        player_->setXrunCallback({});
    }
    AudioSyncHandlerWrapper *wrapper = nullptr;
    {
        std::lock_guard stage(stageMutex_);
        wrapper = syncWrapper_;
        syncWrapper_ = nullptr;
    }
    // The wrapper goes first: deleting it joins the synchroniser's output
    // thread, which uses the resampler and the compensator until then.
    delete wrapper;
    // Deleted under stageMutex_, the same lock handleXrun holds when it resets the compensator.
    std::lock_guard stage(stageMutex_);
    delete compensator_;
    compensator_ = nullptr;
    delete outputResampler_;
    outputResampler_ = nullptr;
}

int VXAudioMixer::mixOutput(AVFrame *mixed)
{
    if (!mixed)
        return 0;
    // A frame whose opaque equals 1 is an xrun frame; the marker is cleared here and carried on as
    // Frame::xrun.
    const bool xrun = mixed->opaque == reinterpret_cast<void *>(1);
    mixed->opaque = nullptr;
    if (!firstOutputLogged_) {
        firstOutputLogged_ = true;
        qInfo() << "[CHAIN] mixOut first output | pts:" << mixed->pts;
    }

    // The gain stage returns a new frame owned here and freed below once cloned; the mixed frame
    // stays the caller's.
    gainer_.PushFrame(mixed);
    AVFrame *gained = gainer_.PopFrame();
    if (!gained) {
        qCritical() << "processedFrame == nullptr";
        return 0;
    }
    gained->pts = mixed->pts;
    gained->time_base = mixed->time_base;
    // Counted before resampling: 960 stereo S32 samples give 960 × 2 × 4 = 7680 bytes, the return
    // value.
    const int bytes = gained->nb_samples * gained->ch_layout.nb_channels
                      * av_get_bytes_per_sample(static_cast<AVSampleFormat>(gained->format));
    const auto [leftLevel, rightLevel] = vx::CalculateLinerVolume(gained);

    // The mix thread deletes the resampler only after this thread has been
    // joined, so it needs no lock here.
    AVFrame *out = gained;
    if (outputResampler_) {
        // When resampling yields nothing, the gained frame goes out unchanged.
        if (AVFrame *resampled = outputResampler_->Resample(gained))
            out = resampled;
    }

    auto frame = std::make_shared<vx::Frame>(vx::FrameType::Audio);
    frame->index = 0;
    // The outgoing frame owns a clone, so gained can be freed right after.
    frame->frame = cloneAudioFrame(out);
    frame->ownsSamples = true;
    frame->pts = gained->pts;
    frame->enabled = audioEnabled_.load();
    frame->leftLevel = leftLevel;
    frame->rightLevel = rightLevel;
    frame->xrun = xrun;
    av_frame_free(&gained);

    if (player_)
        player_->play(frame);

    LatencyTracker &tracker = LatencyTracker::getInstance();
    if (tracker.isEnabled()) {
        double frameMs = kFrameMs;
        if (frame->frame && frame->frame->sample_rate > 0)
            frameMs = frame->frame->nb_samples * 1000.0 / frame->frame->sample_rate;
        // Sink latency is buffered frames times frame length: 3.5 frames of 20 ms record 70 ms.
        const double buffered = player_ ? player_->bufferedFramesExact() : 0.0;
        tracker.recordAudioSink(frame->pts, buffered * frameMs);
    }

    if (!depthSiteLogged_) {
        depthSiteLogged_ = true;
        qInfo() << "[SRC_DIAG] mixOut callback reached feedBufferDepth site | hasCompensator="
                << (compensator_ != nullptr) << "hasPlayer=" << static_cast<bool>(player_);
    }
    if (compensator_ && player_) {
        const double depth = player_->bufferedFramesExact();
        const unsigned watermark = player_->watermarkDepth();
        const qint64 now = vx::clock::nowMs();
        if (!depthLogged_ || now - lastDepthLogMs_ >= kDepthLogIntervalMs) {
            depthLogged_ = true;
            lastDepthLogMs_ = now;
            qInfo().noquote() << "[SRC_DEPTH] currentDepth=" << shortest(depth)
                              << "targetDepth=" << watermark + 1 << "watermarkFrames=" << watermark;
        }
        // The target is one above the watermark: a watermark of 3 asks the compensator to hold 4
        // frames.
        compensator_->feedBufferDepth(depth, static_cast<int>(watermark + 1), kFrameMs, now);
    }

    // Held until return, covering lastOutputPts_, the age-log fields and the sender set while
    // frames are sent.
    std::lock_guard lock(sendersMutex_);
    if (lastOutputPts_ > 0 && frame->frame && frame->frame->sample_rate > 0) {
        const std::int64_t delta = frame->pts - lastOutputPts_;
        const std::int64_t expect = static_cast<std::int64_t>(frame->frame->nb_samples) * 1000
                                    / frame->frame->sample_rate;
        // With 20 ms frames expect is 20, so a step below 0 or above 30 ms is logged.
        if (delta < 0 || delta > expect + expect / 2)
            qInfo().noquote() << QStringLiteral("[OOO-MIXOUT] pts=%1 | prev=%2 | delta=%3ms | expect=%4ms | "
                                                "depth=%5 | wm=%6")
                                     .arg(frame->pts)
                                     .arg(lastOutputPts_)
                                     .arg(delta)
                                     .arg(expect)
                                     .arg(player_ ? shortest(player_->bufferedFramesExact()) : QStringLiteral("-1"))
                                     .arg(player_ ? player_->watermarkDepth() : 4294967295u);
    }
    lastOutputPts_ = frame->pts;

    const qint64 wall = vx::wallclock::nowMs();
    // A 30 s wall-clock throttle of its own, separate from the one the input side shares.
    if (!ageLogged_ || wall - lastAgeLogMs_ >= kOutputAgeLogIntervalMs) {
        ageLogged_ = true;
        lastAgeLogMs_ = wall;
        qInfo().noquote() << QStringLiteral("[MIXOUT-AGE] wall=%1 | pts=%2 | age=%3ms")
                                 .arg(wall)
                                 .arg(frame->pts)
                                 .arg(wall - frame->pts);
    }

    vx::sendToLiveSenders(senders_, frame);
    return bytes;
}

// Anything but Overrun counts as an underrun: it reaches the synchroniser, resets the compensator
// and raises the output watermark before the reset. An overrun resets only the compensator and the
// output buffer, and input queues are kept either way.
void VXAudioMixer::handleXrun(XrunType type)
{
    if (type != Overrun) {
        {
            std::lock_guard stage(stageMutex_);
            if (syncWrapper_)
                syncWrapper_->notifyXrun(type);
            if (compensator_)
                compensator_->reset();
        }
        qInfo() << "[XRUN-CONSERVE] UNDERRUN: input queues KEPT (ptsTooLate will drop stale),"
                << "lines:" << receiverCount_.load();
        if (player_) {
            player_->increaseWatermark();
            player_->stopAndReset();
        }
        return;
    }
    {
        std::lock_guard stage(stageMutex_);
        if (compensator_)
            compensator_->reset();
    }
    if (player_)
        player_->stopAndReset();
    qInfo() << "[XRUN] OVERRUN (isolated): player buffer reset only, mixer/input queues kept";
}
