/*
 * Plays audio frames through a Qt audio sink in pull mode: play() writes each frame's sample bytes
 * into a byte ring buffer, and an AudioPullDevice hands that buffer to the QAudioSink. The sink is
 * not started when it is created; it starts on the object's thread once the buffer holds
 * watermarkDepth_ frames. init() rebuilds the sink and device for a new speaker and keeps rebuilds
 * from nesting. Sink underruns are passed to the xrun callback unless a run of underruns without
 * real playback (a storm) is seen, in which case the callback is held back and the sink is rebuilt
 * with growing backoff. mutex_ guards the sink, deviceMutex_ the pull device pointer and
 * callbackMutex_ the callbacks; where they nest, they are taken in the order mutex_,
 * callbackMutex_, deviceMutex_.
 */
#include "VXQaudioOutput.h"

#include "AudioPullDevice.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/AvGlobalProperties.h"
#include "frameworks/av/FrameUtils.h"

#include <QAudioSink>
#include <QCoreApplication>
#include <QDebug>
#include <QMediaDevices>
#include <QMetaObject>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Frames dropped on overflow, for the overflow warnings: over every output
// of the process and never reset.
std::atomic<std::uint64_t> g_dropCount{0};
// Underruns kept from the mixer while a sink storm lasted.
std::atomic<std::uint64_t> g_isolatedUnderruns{0};

// Ring buffer sizes in frames; a size of exactly kNetworkBufferFrames is also what marks the
// output as a network line.
constexpr unsigned kDefaultBufferFrames = 7;
constexpr unsigned kNetworkBufferFrames = 10;
// Played time below which an underrun counts as the sink consuming nothing.
constexpr qint64 kRealPlaybackUsecs = 50000;
// Under 2.001 s between two such underruns keeps them consecutive.
constexpr qint64 kStormWindowMs = 2001;
// A storm is entered on the sixth consecutive zero-consume underrun.
constexpr int kStormUnderruns = 6;
// Upper bound of the storm rebuild backoff, which grows fivefold per rebuild: 1000, 5000, 25000,
// then 30000 ms.
constexpr int kMaxRebuildBackoffMs = 30000;
constexpr qint64 kOverrunCallbackIntervalMs = 500;
constexpr qint64 kOverflowLogIntervalMs = 5000;
constexpr qint64 kInvalidFrameLogIntervalMs = 30000;
// Never 0.0 while muted: a sink at zero volume may stop reading.
constexpr double kMutedVolume = 0.001;

// Classifies only by buffer size: 10 frames gives "NET", any other size "USB".
const char *lineKind(unsigned bufferFrames)
{
    return bufferFrames == kNetworkBufferFrames ? "NET" : "USB";
}

// An interval timer that has never run counts as long expired.
bool expired(const VXElapsedTimer &timer, qint64 ms)
{
    return !timer.isValid() || timer.elapsed() >= ms;
}

} // namespace

// Both counters are process-wide, so tests zero them to get counts of their own.
void VXQaudioOutput::resetProcessCountsForTests()
{
    g_dropCount.store(0);
    g_isolatedUnderruns.store(0);
}

// The ring is sized at frames times frame bytes plus one, the same sizing setBufferFrames uses.
VXQaudioOutput::VXQaudioOutput(QObject *parent)
    : VXAbstractAudioOutput(parent),
      pullBuffer_(std::make_unique<ByteRingBuffer>(kDefaultBufferFrames * kFrameBytes + 1))
{
    // Every sink is asked for 48 kHz stereo 32-bit integer samples, whatever the device reports.
    format_.setSampleFormat(QAudioFormat::Int32);
    format_.setChannelCount(2);
    format_.setSampleRate(48000);
    // Processed time comes from the current sink, with -1 meaning no sink; setProcessedUsecsSource
    // can replace this source.
    processedUsecsSource_ = [this] { return audioSink_ ? audioSink_->processedUSecs() : -1; };

    connect(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::speakerChanged, this,
            [this](const QAudioDevice &speaker) {
                qInfo().noquote() << "Output speaker changed to:" << speaker.description();
                init(speaker);
            });
    const QAudioDevice defaultDevice = QMediaDevices::defaultAudioOutput();
    qInfo().noquote() << "defaultOutputDevice:" << defaultDevice.description();
    init(defaultDevice);
}

// The sink is detached under the lock and destroyed outside it; the pull device and the ring are
// freed afterwards under both locks.
VXQaudioOutput::~VXQaudioOutput()
{
    // Nothing queued to the output may run while it goes: the sink's
    // destructor spins the event loop.
    QCoreApplication::removePostedEvents(this);
    QAudioSink *sink = nullptr;
    {
        std::lock_guard lock(mutex_);
        sink = audioSink_.data();
        // Clearing the pointer first means any call that still runs during the sink's destruction
        // finds no sink.
        audioSink_.clear();
    }
    destroySink(sink);
    {
        std::lock_guard lock(mutex_);
        std::lock_guard device(deviceMutex_);
        if (pullDevice_) {
            pullDevice_->close();
            delete pullDevice_;
            pullDevice_ = nullptr;
        }
        // play() checks for a null ring, so frames arriving after this point are dropped instead
        // of written.
        pullBuffer_.reset();
    }
    qInfo() << "VXQaudioOutput::~VXQaudioOutput";
}

void VXQaudioOutput::destroySink(QAudioSink *sink)
{
    if (!sink)
        return;
    // The sink is stopped and disconnected before deletion so it sends no further state changes to
    // this object.
    sink->stop();
    sink->disconnect();
    // Never under mutex_: Qt's PulseAudio sink runs the event loop while it
    // is destroyed, which may deliver a queued call that takes the lock.
    delete sink;
}

void VXQaudioOutput::init(const QAudioDevice &device)
{
    // Qt's PulseAudio sink runs the event loop while it is destroyed, where
    // a speaker change or a rebuild queued meanwhile lands here again. A
    // nested rebuild would let this one delete the pull device its new sink
    // reads from and leave that sink running: it waits, and only the newest
    // device asked for is built once this rebuild is done.
    pendingDevice_ = device;
    // A nested call only records the device; the outer loop builds it after the current rebuild
    // returns.
    if (rebuilding_)
        return;
    rebuilding_ = true;
    while (pendingDevice_) {
        // Each pass takes the pending device and clears it. Example: while device A is being
        // built, requests for B and then C arrive; only C is built next, because C replaced B.
        const QAudioDevice next = *std::exchange(pendingDevice_, std::nullopt);
        rebuildSink(next);
    }
    rebuilding_ = false;
}

void VXQaudioOutput::rebuildSink(const QAudioDevice &device)
{
    // The old sink goes first, without the lock (see destroySink); it reads
    // from the old device until then.
    QAudioSink *oldSink = nullptr;
    {
        std::lock_guard lock(mutex_);
        oldSink = audioSink_.data();
        audioSink_.clear();
        // The flag is cleared so that play() can queue a start for the new sink once the watermark
        // is reached again.
        sinkStarted_.store(false);
    }
    if (oldSink) {
        destroySink(oldSink);
        qInfo() << "VXQaudioOutput audioSink_->stop";
    }

    std::lock_guard lock(mutex_);
    device_ = device;
    // Underrun counting starts over for the new device.
    zeroConsumeUnderruns_ = 0;
    {
        std::lock_guard guard(deviceMutex_);
        if (pullDevice_) {
            pullDevice_->close();
            delete pullDevice_;
            pullDevice_ = nullptr;
        }
    }
    // Samples queued for the old device are discarded.
    pullBuffer_->reset();

    if (!device.isFormatSupported(format_))
        qWarning() << "isFormatSupported returned false, but trying anyway (Qt5 worked)";

    auto *pullDevice = new AudioPullDevice(pullBuffer_.get(), this);
    // If the device cannot be opened, this returns with neither device nor sink, so deferredStart
    // does nothing until the next rebuild.
    if (!pullDevice->open(QIODevice::ReadOnly)) {
        qCritical() << "Failed to open AudioPullDevice";
        delete pullDevice;
        return;
    }
    {
        std::lock_guard callbacks(callbackMutex_);
        // A frame-consumed callback set earlier is carried over to each new device.
        if (frameConsumed_) {
            pullDevice->setFrameConsumedCallback(frameConsumed_);
            pullDevice->setFrameBytes(static_cast<std::uint64_t>(frameBytes_));
        }
    }
    // The watermark is given to the device in bytes: depth in frames times frameBytes_.
    pullDevice->setWatermark(static_cast<std::uint64_t>(watermarkDepth_.load()) * frameBytes_);
    {
        std::lock_guard guard(deviceMutex_);
        pullDevice_ = pullDevice;
    }

    audioSink_ = new QAudioSink(device, format_, this);
    // The sink's buffer size stays the backend's own: PulseAudio pulls at
    // real time from the start only with its default (about 55 KB), while a
    // two-frame buffer stalls after the first read. The log below shows the
    // size chosen.
    connect(audioSink_.data(), &QAudioSink::stateChanged, this, &VXQaudioOutput::handleStateChanged,
            Qt::QueuedConnection);

    // The starting volume follows the Listen property; a muted sink gets kMutedVolume, never zero.
    const bool listen = AvGlobalProperties::getInstance()->getProperty(AvPropertyKey::Listen).toBool();
    const double volume = listen ? 1.0 : kMutedVolume;
    audioSink_->setVolume(volume);
    qInfo() << "[VXQaudioOutput::init] Setting volume based on AvProps - listen:" << listen << "volume:" << volume
            << "(using 0.001 instead of 0.0 to keep WASAPI reading)";

    sinkStarted_.store(false);
    qInfo() << "VXQaudioOutput initialized in Pull mode (deferred start), buffer size:" << pullBuffer_->capacity();
    qInfo() << "[VXQaudioOutput::init] audioSink created (not started yet) - state:" << audioSink_->state()
            << "| error:" << audioSink_->error() << "| volume:" << audioSink_->volume()
            << "| bufferSize:" << audioSink_->bufferSize();
}

// Returns the number of bytes queued, or 0 when the frame is invalid or dropped; invalid frames
// are logged at most every 30 s.
int VXQaudioOutput::play(std::shared_ptr<vx::Frame> frame)
{
    if (!frame || !frame->frame || !pullBuffer_) {
        if (expired(lastInvalidFrameLogTime_, kInvalidFrameLogIntervalMs)) {
            lastInvalidFrameLogTime_.start();
            qInfo() << "frame == nullptr || frame->data == nullptr || pullBuffer_ == nullptr";
        }
        return 0;
    }
    const AVFrame *samples = frame->frame;
    const int bytes = audioFrameBytes(samples);
    const std::size_t written =
        bytes > 0 ? pullBuffer_->write(samples->data[0], static_cast<std::size_t>(bytes)) : 0;
    // A write that stores nothing is handled below as an overflow drop.
    if (written > 0) {
        // Example: with depth 2, the start is queued once 2 * frameBytes_ bytes are waiting.
        // Several starts may be queued, and deferredStart ignores every one after the first.
        if (!sinkStarted_.load()
            && pullBuffer_->available() >= static_cast<std::size_t>(watermarkDepth_.load()) * frameBytes_)
            QMetaObject::invokeMethod(this, [this] { deferredStart(); }, Qt::QueuedConnection);
        return static_cast<int>(written);
    }

    // The count already includes this drop.
    const std::uint64_t drops = g_dropCount.fetch_add(1) + 1;
    if (expired(lastOverflowLogTime_, kOverflowLogIntervalMs)) {
        lastOverflowLogTime_.start();
        qWarning().noquote() << QStringLiteral("[VXQaudioOutput] write overflow (non-blocking drop) | pts=%1 | "
                                               "dataSize=%2 | available=%3 | freeSpace=%4 | dropCount=%5")
                                    .arg(frame->pts)
                                    .arg(bytes)
                                    .arg(pullBuffer_->available())
                                    .arg(pullBuffer_->freeSpace())
                                    .arg(drops);
    }
    // The ring is cleared only when the sink is stopped and this frame does not fit.
    if (!sinkStarted_.load() && pullBuffer_->freeSpace() < static_cast<std::size_t>(std::max(bytes, 0))) {
        // A full ring with a stopped sink would never drain.
        pullBuffer_->reset();
        {
            std::lock_guard device(deviceMutex_);
            if (pullDevice_)
                pullDevice_->resetEmptyReads();
        }
        qWarning() << "[VXQaudioOutput] Deadlock broken: buffer full + WASAPI stopped, cleared buffer";
    }
    // Whether a callback exists is read under the lock, but callXrun calls it only after taking
    // its own copy.
    bool hasCallback = false;
    {
        std::lock_guard lock(callbackMutex_);
        hasCallback = static_cast<bool>(xrunCallback_);
    }
    // Overruns reach the callback at most once per 500 ms.
    if (hasCallback && expired(lastOverrunCallbackTime_, kOverrunCallbackIntervalMs)) {
        lastOverrunCallbackTime_.start();
        qWarning() << "[VXQaudioOutput] XRUN(Overrun) triggered | dropCount:" << drops;
        callXrun(Overrun);
    }
    return 0;
}

// Runs queued on the object's thread; it checks again because earlier starts or a rebuild may have
// changed the state since it was queued.
void VXQaudioOutput::deferredStart()
{
    std::lock_guard lock(mutex_);
    if (sinkStarted_.load() || !audioSink_)
        return;
    audioSink_->start(pullDevice_);
    sinkStarted_.store(true);
    qInfo() << "[VXQaudioOutput] Deferred start: audioSink started (watermark reached)"
            << "| bufferAvailable:" << pullBuffer_->available() << "| watermark:" << watermarkDepth_.load()
            << "frames";
}

// The callback is copied under the lock and called outside it.
void VXQaudioOutput::callXrun(XrunType type)
{
    XrunCallback callback;
    {
        std::lock_guard lock(callbackMutex_);
        callback = xrunCallback_;
    }
    if (callback)
        callback(type);
}

// Applies the callback to the current device at once; rebuildSink applies it to every later
// device.
void VXQaudioOutput::setFrameConsumedCallback(FrameConsumedCallback callback)
{
    std::lock_guard callbacks(callbackMutex_);
    frameConsumed_ = std::move(callback);
    std::lock_guard device(deviceMutex_);
    if (pullDevice_) {
        pullDevice_->setFrameConsumedCallback(frameConsumed_);
        pullDevice_->setFrameBytes(static_cast<std::uint64_t>(frameBytes_));
    }
}

void VXQaudioOutput::setXrunCallback(XrunCallback callback)
{
    std::lock_guard lock(callbackMutex_);
    xrunCallback_ = std::move(callback);
}

// The depth is capped at one frame below the buffer size. Example: a 3-frame buffer with depth 3
// re-arms at 2 frames; a 0-frame buffer re-arms at 0.
std::size_t VXQaudioOutput::rearmWatermarkBytes() const
{
    const unsigned frames = bufferFrames_.load();
    const unsigned depth = frames == 0 ? 0 : std::min(frames - 1, watermarkDepth_.load());
    return static_cast<std::size_t>(depth) * static_cast<std::size_t>(frameBytes_);
}

// Resizing drops the sink's running state, so the next play() that reaches the watermark queues a
// new start.
void VXQaudioOutput::setBufferFrames(unsigned frames)
{
    std::lock_guard lock(mutex_);
    if (audioSink_)
        audioSink_->stop();
    pullBuffer_->resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(frameBytes_) + 1);
    bufferFrames_.store(frames);
    {
        std::lock_guard device(deviceMutex_);
        if (pullDevice_)
            pullDevice_->setWatermark(rearmWatermarkBytes());
    }
    sinkStarted_.store(false);
}

void VXQaudioOutput::resetWatermarkDepth(bool network, unsigned totalDevices)
{
    // Depth is 3 frames for a network line or more than one device, 2 frames otherwise.
    const unsigned depth = network || totalDevices > 1 ? 3 : 2;
    const unsigned old = watermarkDepth_.exchange(depth);
    if (old != depth)
        qInfo() << "[VXQaudioOutput] Watermark reset:" << old << "->" << depth << "| device:"
                << (network ? "NET" : "USB") << "| totalDevices:" << totalDevices;
}

void VXQaudioOutput::increaseWatermark()
{
    const unsigned frames = bufferFrames_.load();
    // The ceiling is the smaller of one frame below the buffer size and 4 for a network-sized
    // buffer or 3 otherwise. Example: 7 frames give min(6, 3) = 3; 10 frames give 4; 2 frames give
    // 1.
    const unsigned ceiling = frames == 0 ? 0 : std::min(frames - 1, frames == kNetworkBufferFrames ? 4u : 3u);
    const unsigned old = watermarkDepth_.load();
    const unsigned depth = std::min(ceiling, old + 1);
    watermarkDepth_.store(depth);
    qInfo() << "[VXQaudioOutput] Watermark increased:" << old << "->" << depth << "| max:" << ceiling
            << "| device:" << lineKind(frames);
}

void VXQaudioOutput::rearmDevice()
{
    // The device goes away when the sink is rebuilt on the output's thread;
    // the lock keeps it while it is re-armed from another.
    std::lock_guard device(deviceMutex_);
    if (!pullDevice_)
        return;
    const std::size_t bytes = rearmWatermarkBytes();
    pullDevice_->setWatermark(bytes);
    pullDevice_->resetEmptyReads();
    qInfo() << "[VXQaudioOutput] stopAndReset | watermark:" << bytes / static_cast<std::size_t>(frameBytes_)
            << "frames (" << bytes << "bytes)";
}

// Clears the ring and re-arms the device at once, while the sink's stop is queued to the object's
// thread.
void VXQaudioOutput::stopAndReset()
{
    sinkStarted_.store(false);
    pullBuffer_->reset();
    rearmDevice();
    QMetaObject::invokeMethod(
        this,
        [this] {
            std::lock_guard lock(mutex_);
            // A sink that has already stopped is left as it is.
            if (audioSink_ && audioSink_->state() != QAudio::StoppedState) {
                audioSink_->stop();
                qInfo() << "[VXQaudioOutput] stopAndReset: audioSink stopped";
            }
        },
        Qt::QueuedConnection);
}

bool VXQaudioOutput::isBuffering() const
{
    std::lock_guard device(deviceMutex_);
    // Without a device, the output reports itself as buffering.
    return pullDevice_ ? pullDevice_->isBuffering() : true;
}

unsigned VXQaudioOutput::bufferedFrames() const
{
    // Counts whole frames only, truncating; bufferedFramesExact keeps the fraction.
    return pullBuffer_ ? static_cast<unsigned>(pullBuffer_->available() / static_cast<std::size_t>(frameBytes_)) : 0;
}

double VXQaudioOutput::bufferedFramesExact() const
{
    return pullBuffer_ ? static_cast<double>(pullBuffer_->available()) / frameBytes_ : 0.0;
}

double VXQaudioOutput::sinkVolume() const
{
    std::lock_guard lock(mutex_);
    return audioSink_ ? audioSink_->volume() : -1.0;
}

void VXQaudioOutput::setProcessedUsecsSource(ProcessedUsecsSource source)
{
    processedUsecsSource_ = std::move(source);
}

qint64 VXQaudioOutput::processedUsecs() const
{
    return processedUsecsSource_ ? processedUsecsSource_() : -1;
}

// The flag is stored even without a sink, but a later rebuild sets the volume from the Listen
// property, not from this flag.
void VXQaudioOutput::setMute(bool value)
{
    mute = value;
    const double volume = value ? kMutedVolume : 1.0;
    std::lock_guard lock(mutex_);
    if (!audioSink_)
        return;
    audioSink_->setVolume(volume);
    const double actual = audioSink_->volume();
    // A mismatch of more than 0.01 between the set and the read-back volume is only logged.
    if (std::fabs(actual - volume) > 0.01)
        qWarning() << "VXQaudioOutput::setMute - Volume mismatch! Expected:" << volume << "but got:" << actual;
    qInfo() << "VXQaudioOutput::setMute - mute:" << value << "volume:" << volume << "actual:" << actual;
}

bool VXQaudioOutput::isMute()
{
    return mute;
}

// Only IdleState goes on to underrun handling; the other states are logged and return.
void VXQaudioOutput::handleStateChanged(QAudio::State state)
{
    {
        std::lock_guard lock(mutex_);
        qDebug() << "[VXQaudioOutput::handleStateChanged] newState:" << state
                 << "| error:" << (audioSink_ ? audioSink_->error() : QAudio::NoError)
                 << "| volume:" << (audioSink_ ? audioSink_->volume() : -1.0);
        switch (state) {
        case QAudio::ActiveState:
            qDebug() << "[VXQaudioOutput] ActiveState - playing audio";
            return;
        case QAudio::SuspendedState:
            qDebug() << "[VXQaudioOutput] SuspendedState - paused";
            return;
        case QAudio::StoppedState:
            if (audioSink_ && audioSink_->error() != QAudio::NoError)
                qWarning() << "QAudioSink stopped with error:" << audioSink_->error();
            return;
        case QAudio::IdleState:
            break;
        }
    }

    qWarning() << "[VXQaudioOutput] XRUN(Underrun) - hw buffer drained";
    const qint64 processed = processedUsecs();
    // At least 50 ms of processed time counts as real playback: it resets the count, ends any
    // storm and brings the backoff back to 1000 ms.
    if (processed >= kRealPlaybackUsecs) {
        zeroConsumeUnderruns_ = 0;
        if (stormActive_.exchange(false)) {
            rebuildBackoffMs_ = 1000;
            qCritical() << "[VXQaudioOutput] [SINK-STORM] cleared: sink resumed real playback"
                        << "| processedUs:" << processed;
        }
    } else {
        // The time of an underrun is kept only for zero-consume ones, so the 2001 ms window is
        // measured between them.
        if (lastUnderrunTime_.isValid() && lastUnderrunTime_.elapsed() < kStormWindowMs)
            ++zeroConsumeUnderruns_;
        else
            zeroConsumeUnderruns_ = 1;
        lastUnderrunTime_.start();
    }

    if (!stormActive_.load() && zeroConsumeUnderruns_ >= kStormUnderruns) {
        stormActive_.store(true);
        qCritical() << "[VXQaudioOutput] [SINK-STORM] entered: consecutive zero-consume underruns:"
                    << zeroConsumeUnderruns_
                    << "| resampler likely poisoned (MF_E_NOTACCEPTING), see ticket 7068956750";
    }

    // Outside a storm, every underrun reaches the xrun callback.
    if (!stormActive_.load()) {
        callXrun(Underrun);
        return;
    }

    scheduleStormRebuild();
    const std::uint64_t total = g_isolatedUnderruns.fetch_add(1) + 1;
    // Isolated underruns are logged on the 1st, 65th, 129th and so on.
    if (total % 64 == 1)
        qCritical() << "[VXQaudioOutput] [SINK-STORM] underrun isolated"
                    << "(xrun callback suppressed to protect recording), total:" << total;
    stopAndReset();
}

void VXQaudioOutput::scheduleStormRebuild()
{
    // Example: just after a storm is cleared, a rebuild may happen at once; the next one needs
    // 5000 ms to pass, then 25000, then 30000.
    if (lastRebuildTime_.isValid() && lastRebuildTime_.elapsed() < rebuildBackoffMs_)
        return;
    lastRebuildTime_.start();
    rebuildBackoffMs_ = std::min(5 * rebuildBackoffMs_, kMaxRebuildBackoffMs);
    qCritical() << "[VXQaudioOutput] [SINK-STORM] rebuilding audio sink"
                << "(destroy+recreate, fresh resampler; stop/start proven useless by V2 experiment)"
                << "| next backoff ms:" << rebuildBackoffMs_;
    // The rebuild is queued to the object's thread and uses device_ as it stands when the call
    // runs.
    QMetaObject::invokeMethod(this, [this] { init(device_); }, Qt::QueuedConnection);
}
