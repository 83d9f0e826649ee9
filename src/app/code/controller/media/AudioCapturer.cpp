/*
 * Drives one microphone through its capture object. startWork replaces the object under implMutex
 * and queues an open task on the pool. That task opens the device with the context's path, rate,
 * channels and delay, sets up the gainer from the format the device reports, starts capture and
 * answers with sigStart. Each captured frame then passes through the gainer and becomes a frame
 * tagged with the mic index and enabled flag, which goes to every live sender under sendersMutex.
 * stopWork queues a close task that stops and deletes the object and answers with sigClose.
 */
#include "AudioCapturer.h"

#include "GainedAudioFrame.h"
#include "app/code/tool/thread/ThreadUtils.h"
#include "frameworks/qt/tool/MonotonicClock.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QDebug>

namespace {

// Shared by every microphone: capture objects can report in bursts, so at
// most one line per five seconds, counting the ones left out.
std::mutex eventLogMutex;
// Cumulative over all microphones and never reset, so each logged count includes the events
// skipped since the previous line.
std::uint32_t eventCount = 0;
VXElapsedTimer eventLogTimer;
constexpr qint64 kEventLogIntervalMs = 5000;

std::atomic<std::uint64_t> emptyGainOutputs{0};

} // namespace

// A null context leaves the capturer uninitialized, so startWork refuses to start until setContext
// supplies one.
AudioCapturer::AudioCapturer(unsigned int micIndex, std::shared_ptr<MicContext> context, QObject *parent)
    : QObject(parent), micIndex(micIndex), context(std::move(context)), initialized(this->context != nullptr)
{
}

AudioCapturer::~AudioCapturer()
{
    // Pending open and close tasks use capImpl_ and context, so they must finish before either is
    // released.
    tasks.waitForAll();
    context.reset();
    delete capImpl_;
    capImpl_ = nullptr;
}

void AudioCapturer::setAudioEnabled(bool enabled)
{
    audioEnabled.store(enabled);
}

bool AudioCapturer::isAudioEnabled()
{
    return audioEnabled.load();
}

void AudioCapturer::insertAudioSender(vx::FrameSenderHandle sender)
{
    vx::insertLiveSender(audioSenders, sendersMutex, std::move(sender));
}

void AudioCapturer::removeAudioSender(vx::FrameSenderHandle sender)
{
    vx::removeLiveSender(audioSenders, sendersMutex, sender);
}

void AudioCapturer::startWork()
{
    std::lock_guard lock(implMutex);
    if (!initialized) {
        qInfo() << "start failed uninitialization...";
        return;
    }
    delete capImpl_;
    capImpl_ = new AudioCaptureImpl(static_cast<int>(micIndex));
    // Cleared with each new object, so the first open task to run afterwards opens it; any other
    // task still queued finds it already tried.
    openAttempted = false;
    capImpl_->setFrameCallback([this](AVFrame *frame) { onAudioFrame(frame); });
    // A static callback, because the log throttling is shared by every microphone rather than kept
    // per capturer.
    capImpl_->setLogCallback(&AudioCapturer::onCaptureEvent);
    tasks.run([this] { onSyncOpenStream(); });
}

void AudioCapturer::stopWork()
{
    tasks.run([this] { onSyncCloseStream(); });
}

bool AudioCapturer::isWorking() const
{
    return working.load();
}

void AudioCapturer::setVolume(double volume)
{
    gainer_.setVolume(volume);
}

double AudioCapturer::getVolume()
{
    return gainer_.getVolume();
}

void AudioCapturer::setAudioDelay(int ms)
{
    std::lock_guard lock(implMutex);
    if (!capImpl_)
        return;
    // The context keeps the delay so that the next open starts with it.
    context->delayMs = ms;
    capImpl_->setAudioDelay(ms);
}

void AudioCapturer::setContext(std::shared_ptr<MicContext> newContext)
{
    context = std::move(newContext);
    initialized = true;
}

std::shared_ptr<MicContext> AudioCapturer::getContext() const
{
    // Returns a copy, so callers cannot change the live context; with no context they get a
    // default-constructed one.
    return context ? std::make_shared<MicContext>(*context) : std::make_shared<MicContext>();
}

void AudioCapturer::onSyncOpenStream()
{
    setCurrentThreadName("[AV][audio onSyncOpenStream]");
    {
        std::lock_guard lock(implMutex);
        if (!capImpl_) {
            emit sigStart(false);
        } else if (openAttempted) {
            // A later startWork replaced the object before this task ran, and
            // the later task opened it already: opening twice would pull the
            // input away from its running capture thread.
            emit sigStart(working.load());
        } else {
            openAttempted = true;
            // For example, an audioPath of "Mic 1" gives the input url "audio=Mic 1".
            const QString url = QStringLiteral("audio=") + context->audioPath;
            qInfo().noquote() << QStringLiteral("audio_device:%1, sampleRate:%2, channels:%3")
                                     .arg(url)
                                     .arg(context->sampleRate)
                                     .arg(context->channels);
            if (capImpl_->open(url.toUtf8().constData(), context->sampleRate, context->channels,
                               context->delayMs)) {
                qInfo() << "AudioCapturer::open succeeded";
                // The gainer is configured from the format the device reports, which can differ
                // from the requested rate and channels.
                captureFormat = *capImpl_->mediaInfo();
                gainer_.SetInputFormat({captureFormat.sampleFormat, captureFormat.sampleRate,
                                        captureFormat.channelMask});
                // Unity first, then the context's volume: the open restores the stored volume over
                // any setVolume made before it.
                gainer_.SetLinearVolume(1);
                gainer_.setVolume(context->volume);
                qInfo() << "AudioCapturer initial volume:" << context->volume;
                // The open already received the delay; only a positive one is applied again to the
                // running object.
                if (context->delayMs > 0) {
                    capImpl_->setAudioDelay(context->delayMs);
                    qInfo() << "AudioCapturer initial delayMs:" << context->delayMs;
                }
                capImpl_->startCapture();
                working.store(true);
                emit sigStart(true);
            } else {
                qCritical() << "AudioCapturer::open failed";
                working.store(false);
                emit sigStart(false);
            }
        }
    }
    setCurrentThreadName("[Qt][ThreadPool]");
}

void AudioCapturer::onSyncCloseStream()
{
    setCurrentThreadName("[AV][audio onSyncCloseStream]");
    // sigClose is emitted even when nothing was working, so a caller waiting for it always gets an
    // answer.
    if (working.load()) {
        qInfo() << "AudioCapturer::stopInternal 1";
        {
            std::lock_guard lock(implMutex);
            if (capImpl_)
                capImpl_->stop();
            delete capImpl_;
            capImpl_ = nullptr;
            working.store(false);
        }
        qInfo() << "AudioCapturer::stopInternal 2";
    }
    emit sigClose();
    setCurrentThreadName("[Qt][ThreadPool]");
}

void AudioCapturer::onAudioFrame(AVFrame *frame)
{
    // One frame in, at most one out; a null result means this input gave the gainer nothing to
    // return.
    gainer_.PushFrame(frame);
    AVFrame *gained = gainer_.PopFrame();
    if (!gained) {
        // Shared by every microphone: the first ten empty results are logged, then only every
        // hundredth (100, 200, ...).
        const std::uint64_t count = ++emptyGainOutputs;
        if (count <= 10 || count % 100 == 0)
            qWarning() << "[AudioCapturer] gainer_.popFrame() returned nullptr, count:" << count;
        return;
    }
    const vx::FramePtr out = vx::makeGainedAudioFrame(gained, frame, micIndex, isAudioEnabled());
    // The outgoing frame is built from gained, which is freed here whether or not that succeeded.
    av_frame_free(&gained);
    if (!out)
        return;
    // Held while sending, so an insert or a removal cannot change the set in the middle of a send.
    std::lock_guard lock(sendersMutex);
    vx::sendToLiveSenders(audioSenders, out);
}

void AudioCapturer::onCaptureEvent(const std::string &text, int code)
{
    std::lock_guard lock(eventLogMutex);
    ++eventCount;
    // An invalid timer means nothing has been logged yet, so the first event always logs. Example:
    // events at 0 s, 1 s and 6 s log at 0 s (count 1) and at 6 s (count 3).
    if (!eventLogTimer.isValid() || eventLogTimer.elapsed() >= kEventLogIntervalMs) {
        eventLogTimer.restart();
        qInfo() << "AudioCapturer:" << text.c_str() << code << "| count:" << eventCount;
    }
}
