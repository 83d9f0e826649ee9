/*
 * Feeds the virtual microphone driver from the media graph. onFrame passes each audio frame
 * through the resampler into a FIFO under `mutex`, and a dedicated sending thread drains that FIFO
 * into the driver in 1024-sample blocks. startWork queues initVirtualMicrophone on the blocking
 * pool, which allocates the FIFO and output frame and opens the driver; the sending thread waits
 * for driverReady before it writes. stopWork joins the sending thread first, then queues onClose,
 * which frees the FIFO and closes the driver. initPending and closePending, guarded by taskMutex
 * and signalled through taskDone, stop a new start from racing a queued close, and stop a close
 * from racing a running initialisation.
 */
#include "app/code/controller/media/WinVirtualMicrophone.h"

#include "app/code/controller/media/AudioMix/AudioResample.h"
#include "app/code/controller/media/WinVirtualMicrophone_p.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/tool/thread/ThreadUtils.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <QDebug>
#include <QString>
#include <QThreadPool>

#include <chrono>

namespace {

constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
// Channel mask of the resampler's stereo format: the front-left and front-right bits.
constexpr std::uint64_t kStereoMask = 3;
// Each driver write is one block of this many samples per channel; with 2 channels of 32-bit
// samples that is 1024 * 2 * 4 = 8192 bytes.
constexpr int kBlockSamples = 1024;
// The FIFO is allocated for ten blocks, 10240 samples, about 213 ms at 48 kHz.
constexpr int kFifoSamples = kBlockSamples * 10;
// Driver buffer depth in blocks; sendBlocks fills the driver up to this many blocks, 16384 bytes.
constexpr std::uint32_t kDriverDepth = 2;
constexpr std::size_t kPathCapacity = 2048; // UTF-16 units, terminator included
constexpr char16_t kFileSuffix[] = u"\\VirtualMircophone";
// Waits on work that runs on the global thread pool: generous, so that only
// a hung driver call reaches them.
constexpr auto kTaskDeadline = std::chrono::seconds(10);

// Converts a UTF-16 driver path to QString for logging, using the string's length rather than a
// terminator.
QString pathText(const std::u16string &path)
{
    return QString::fromUtf16(path.data(), qsizetype(path.size()));
}

} // namespace

WinVirtualMicrophone::WinVirtualMicrophone(QObject *parent) : QObject(parent) {}

// Tears down in dependency order. The sending thread is stopped and joined first because it reads
// the FIFO and writes the driver. The stream is stopped only when still working, and a queued
// close is awaited. closeInternal then waits for any running initialisation and frees the FIFO and
// output frame, before the resampler and stream go.
WinVirtualMicrophone::~WinVirtualMicrophone()
{
    qInfo() << "stopWork";
    running = false;
    wake.notify_all();
    if (sendThread.joinable())
        sendThread.join();
    // exchange clears working and reports whether it was set, so the stream is stopped only once
    // here.
    if (working.exchange(false)) {
        if (inputStream)
            inputStream->stop();
    }
    waitForPendingClose();
    closeInternal();
    resampler.reset();
    inputStream.reset();
}

void WinVirtualMicrophone::setAudioEnabled(bool enabled)
{
    audioEnabled = enabled;
}

bool WinVirtualMicrophone::isAudioEnabled()
{
    return audioEnabled;
}

vx::FrameSenderHandle WinVirtualMicrophone::getAudioReceiver()
{
    // An empty handle until startWork has created the stream.
    return inputStream ? vx::FrameSenderHandle(inputStream) : vx::FrameSenderHandle();
}

bool WinVirtualMicrophone::isWorking() const
{
    // True only while started and with a stream that has not stopped.
    return working && inputStream && !inputStream->isStopped();
}

void WinVirtualMicrophone::startWork()
{
    qInfo() << "startWork";
    // A second start while working is ignored, so the init task and the sending thread are never
    // created twice.
    if (working) {
        qInfo() << "startWork: already working, ignored";
        return;
    }
    // A close still queued would close the driver and free the FIFO of this
    // start.
    waitForPendingClose();
    working = true;

    makeResampler();

    // The stream is created once and reused across restarts; start hands it the frame callback
    // anew.
    if (!inputStream)
        inputStream = std::make_shared<vx::Stream<vx::FramePtr>>();
    inputStream->start([this](vx::FramePtr &&frame) { onFrame(std::move(frame)); });

    {
        // initPending is raised before the task is queued, so a close that runs before the task
        // starts still waits for it.
        std::lock_guard lock(taskMutex);
        initPending = true;
    }
    // The pool task clears initPending and wakes waiters whether or not initialisation succeeded.
    blockingTaskPool().start(withThreadSignalStack([this] {
        initVirtualMicrophone();
        std::lock_guard lock(taskMutex);
        initPending = false;
        taskDone.notify_all();
    }));

    // running is set before the thread starts so its first loop does not exit at once.
    running = true;
    sendThread = std::thread([this] { timedSendingFrameThread(); });
}

void WinVirtualMicrophone::stopWork()
{
    qInfo() << "stopWork";
    // The sending thread is stopped and joined before the working check, so it is joined even when
    // isWorking is already false.
    running = false;
    wake.notify_all();
    if (sendThread.joinable())
        sendThread.join();
    // A stop while not working, or with a stopped stream, queues no close.
    if (!isWorking())
        return;
    working = false;
    inputStream->stop();
    {
        std::lock_guard lock(taskMutex);
        // closePending is raised before the task is queued, so a startWork that follows waits for
        // this close.
        closePending = true;
    }
    blockingTaskPool().start(withThreadSignalStack([this] { onClose(); }));
}

void WinVirtualMicrophone::makeResampler()
{
    // The same format on both sides: packed signed 32-bit, 48 kHz stereo. Each call replaces the
    // previous resampler.
    const AudioResample::AudioFormat format{AV_SAMPLE_FMT_S32, kSampleRate, kStereoMask};
    resampler = std::make_unique<AudioResample>(format, format);
    resampler->Initialize();
}

void WinVirtualMicrophone::onFrame(vx::FramePtr &&frame)
{
    // Empty frames, frames without data and non-audio frames are dropped.
    if (!frame || !frame->frame || frame->type != vx::FrameType::Audio)
        return;
    {
        // Initialisation and close replace these on other threads.
        std::lock_guard lock(mutex);
        // Frames are dropped if they arrive before initialisation has allocated the FIFO and
        // output frame and opened the driver, or after close. The lock is released before
        // resampling so that step does not hold up the sending thread.
        if (!fifo || !outFrame_ || !resampler || !vx::vmicdriver::isDriverOpen())
            return;
    }
    // Resample gets a clone, which is freed right after; the caller's frame is left as it was.
    AVFrame *clone = av_frame_clone(frame->frame);
    AVFrame *resampled = clone ? resampler->Resample(clone) : nullptr;
    av_frame_free(&clone);
    if (!resampled) {
        qCritical() << "resampledFrame nullptr";
        return;
    }

    std::lock_guard lock(mutex);
    // Close may have freed the FIFO while the lock was released for resampling, so it is checked
    // again.
    if (!fifo)
        return;
    // When the FIFO lacks room, the oldest block of 1024 samples is dropped first, so the newest
    // audio is kept. Example: space 512 and a 1024-sample frame drains 1024, leaving 1536 free.
    const int space = av_audio_fifo_space(fifo);
    if (space < resampled->nb_samples) {
        qInfo() << "Pop before push, space:" << space;
        if (av_audio_fifo_drain(fifo, kBlockSamples) < 0) {
            qCritical() << "av_audio_fifo_drain failed, outFrame_->nb_samples:" << kBlockSamples;
            return;
        }
    }
    const int written =
        av_audio_fifo_write(fifo, reinterpret_cast<void **>(resampled->data), resampled->nb_samples);
    // A short write is only logged; the frame is not retried.
    if (written != resampled->nb_samples)
        qCritical() << "nbsamples != frame->nb_samples";
}

void WinVirtualMicrophone::initVirtualMicrophone()
{
    // The pool thread is named for this task and gets its pool name back at the end.
    setCurrentThreadName("[AV][WINVMic init]");
    qInfo() << "initVirtualMicrophone";
    // The immediately called lambda lets each failure return early and still reach the thread-name
    // reset after it.
    [this] {
        {
            std::lock_guard lock(mutex);
            // The FIFO and output frame are kept when already allocated, so a repeat
            // initialisation reuses them.
            if (!fifo) {
                fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_S32, kChannels, kFifoSamples);
                if (!fifo) {
                    qCritical() << "av_audio_fifo_alloc failed";
                    return;
                }
            }
            qInfo() << "av_audio_fifo_space" << av_audio_fifo_space(fifo);
            if (!outFrame_) {
                outFrame_ = av_frame_alloc();
                if (outFrame_) {
                    outFrame_->format = AV_SAMPLE_FMT_S32;
                    outFrame_->nb_samples = kBlockSamples;
                    outFrame_->sample_rate = kSampleRate;
                    av_channel_layout_default(&outFrame_->ch_layout, kChannels);
                }
                // A failed buffer allocation frees the frame and leaves outFrame_ null, so onFrame
                // keeps dropping frames.
                if (!outFrame_ || av_frame_get_buffer(outFrame_, 0) < 0) {
                    av_frame_free(&outFrame_);
                    qCritical() << "av_frame_get_buffer failed";
                    return;
                }
            }
            // Bytes per block with no alignment padding: 2 channels * 1024 samples * 4 bytes =
            // 8192, the size of every driver write.
            blockBytes = av_samples_get_buffer_size(nullptr, kChannels, kBlockSamples, AV_SAMPLE_FMT_S32, 1);
            qInfo() << "av_samples_get_buffer_size:" << blockBytes;
        }

        std::u16string path;
        // Only interface 0 of the driver class is looked up.
        if (!vx::vmicdriver::getDriverSymbolicLinkName(0, &path)) {
            qCritical() << "getDriverSymbolicLinkName failed";
            return;
        }
        const std::u16string suffix = kFileSuffix;
        // The full path plus its terminator must fit kPathCapacity units. Example: a 2030-unit
        // path plus the 18-unit suffix plus 1 gives 2049, which is refused.
        if (path.size() + suffix.size() + 1 > kPathCapacity) {
            qCritical() << "driverSymbolicLink too long, UTF-16 units:" << path.size() + suffix.size();
            return;
        }
        path += suffix;
        qInfo() << "driverSymbolicLink:" << pathText(path);

        int error = 0;
        if (!vx::vmicdriver::openDriver(path, &error)) {
            qCritical().noquote() << QString("Unable to open file \"%1\". Error code: %2\n").arg(pathText(path)).arg(error);
            // Error code 2 gets an extra not-found line.
            if (error == 2)
                qCritical() << "The specified file was not found.";
            return;
        }
        qInfo() << "CreateFileW success";
        // If the depth cannot be set, the driver is closed again, driverReady stays false and
        // nothing is written.
        if (!vx::vmicdriver::setDriverDepth(kDriverDepth, &error)) {
            qCritical().noquote() << QString("DeviceIoControl failed. Error code: %1").arg(error);
            vx::vmicdriver::closeDriver();
            return;
        }
        qInfo() << "Set driver buf frame count:" << kDriverDepth;
        // Set last, only after every step succeeded; this releases the sending thread's first
        // wait.
        driverReady = true;
    }();
    setCurrentThreadName("[Qt][ThreadPool]");
}

void WinVirtualMicrophone::timedSendingFrameThread()
{
    setCurrentThreadName("[AV][WINVMic send frame]");
    {
        std::unique_lock lock(wakeMutex);
        // Polls every 2 ms until initialisation succeeds or a stop. If initialisation fails, it
        // keeps polling until stopWork or the destructor clears running.
        while (running && !driverReady)
            wake.wait_for(lock, std::chrono::milliseconds(2));
    }
    while (running) {
        {
            std::unique_lock lock(wakeMutex);
            // Sleeps about 1 ms per cycle and returns early when running is cleared.
            wake.wait_for(lock, std::chrono::milliseconds(1), [this] { return !running; });
        }
        // A driver or FIFO failure ends the thread; only a later start creates a new one.
        if (!running || !sendBlocks())
            break;
    }
    setCurrentThreadName("[Qt][ThreadPool]");
}

bool WinVirtualMicrophone::sendBlocks()
{
    std::uint32_t buffered = 0;
    int error = 0;
    // A failed query closes the driver, after which onFrame's isDriverOpen check drops frames.
    if (!vx::vmicdriver::queryDriverBuffered(&buffered, &error)) {
        qCritical().noquote() << QString("DeviceIoControl failed. Error code: %1").arg(error);
        vx::vmicdriver::closeDriver();
        return false;
    }
    // One block in bytes, 8192, because the driver reports its fill in bytes.
    const std::uint32_t block = kBlockSamples * kChannels * sizeof(std::int32_t);
    // With more than one block queued, the driver is left alone this cycle.
    if (buffered > block)
        return true;
    // Blocks that fit below the depth of two. Buffered 0 gives (16384 - 0) / 8192 = 2; buffered
    // 8192 or 4000 gives 1.
    const std::uint32_t blocks = (kDriverDepth * block - buffered) / block;

    std::lock_guard lock(mutex);
    for (std::uint32_t i = 0; i < blocks; ++i) {
        // A FIFO holding less than one block skips the write. Since nothing is read, the remaining
        // iterations skip too and the audio waits for the next cycle.
        if (!fifo || !outFrame_ || av_audio_fifo_size(fifo) < kBlockSamples)
            continue;
        // Reads into outFrame_'s single packed plane, which data[0] then hands to the driver.
        if (av_audio_fifo_read(fifo, reinterpret_cast<void **>(outFrame_->data), kBlockSamples) < kBlockSamples) {
            qCritical() << "av_audio_fifo_read failed";
            return false;
        }
        std::size_t written = 0;
        if (!vx::vmicdriver::writeDriver(outFrame_->data[0], std::size_t(blockBytes), &written, &error)) {
            qCritical().noquote() << QString("WriteFile Error code: %1, bytes_written:%2").arg(error).arg(written);
            vx::vmicdriver::closeDriver();
            return false;
        }
    }
    return true;
}

void WinVirtualMicrophone::onClose()
{
    setCurrentThreadName("[AV][WINVMic onClose]");
    qInfo() << "onClose";
    // Frees everything, then emits sigClose from the pool thread, and only then releases waiters
    // on closePending.
    closeInternal();
    emit sigClose();
    {
        std::lock_guard lock(taskMutex);
        closePending = false;
    }
    taskDone.notify_all();
    setCurrentThreadName("[Qt][ThreadPool]");
}

void WinVirtualMicrophone::closeInternal()
{
    // An initialisation still running would open the driver after this
    // close.
    waitForInit();
    // Stopping the stream here also covers the destructor path.
    if (inputStream)
        inputStream->stop();
    vx::vmicdriver::closeDriver();
    {
        std::lock_guard lock(mutex);
        // Freed under mutex, where onFrame and sendBlocks check the pointers, so they see null and
        // not freed memory. Both pointers end null, so a second closeInternal does nothing more.
        av_frame_free(&outFrame_);
        if (fifo) {
            av_audio_fifo_free(fifo);
            fifo = nullptr;
        }
    }
    // Cleared so the next sending thread waits for the next initialisation.
    driverReady = false;
    qInfo() << "closeInternal";
}

void WinVirtualMicrophone::waitForInit()
{
    std::unique_lock lock(taskMutex);
    // Gives up after 10 s with a log line, and the close goes ahead anyway.
    if (!taskDone.wait_for(lock, kTaskDeadline, [this] { return !initPending; }))
        qCritical() << "closeInternal: initVirtualMicrophone did not finish";
}

void WinVirtualMicrophone::waitForPendingClose()
{
    std::unique_lock lock(taskMutex);
    // Gives up after 10 s with a log line, and the start goes ahead anyway.
    if (!taskDone.wait_for(lock, kTaskDeadline, [this] { return !closePending; }))
        qCritical() << "the previous close did not finish";
}
