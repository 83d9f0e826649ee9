/*
 * Manages the receivers that carry each microphone line's frames into the mixer, and runs the mix
 * thread that drains them. createAudioReceiver and deleteAudioReceiver update the
 * index-to-receiver map under receiversMutex_. They then tell the synchroniser under stageMutex_,
 * or park the index in pendingLines_ while the running thread has not built it yet, and resize the
 * monitor output's buffer. notifyData sets dataReady_ and wakes the mix thread. That thread copies
 * the map, pops every queued frame, logs timing anomalies and hands the samples to the
 * synchroniser. stopWork clears running_ and joins the thread, which tears the output stage down
 * before it ends.
 */
#include "VXAudioMixer.h"

#include "AudioMix/AudioResample.h"
#include "AudioMix/AudioSyncHandlerWrapper.h"
#include "AudioMix/SRCDriftCompensator.h"
#include "VXQaudioOutput.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/tool/thread/ThreadUtils.h"
#include "frameworks/qt/tool/MonotonicClock.h"
#include "frameworks/qt/tool/WallClock.h"

#include <QDebug>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <sstream>
#include <unordered_map>
#include <utility>

namespace {

// Monitor output depth in frames when every line is USB; any network line switches
// resizePlayerBuffer to kNetworkBufferFrames.
constexpr unsigned kUsbBufferFrames = 7;
constexpr unsigned kNetworkBufferFrames = 10;
// A forward pts step above 100 ms is logged as a jump; a backward step, or one between 61 and 100
// ms, is logged as out of order.
constexpr std::int64_t kPtsJumpMs = 100;
constexpr std::int64_t kOutOfOrderMs = 60;
// A line whose previous frame was popped more than 5 s earlier is logged as resumed.
constexpr qint64 kLineResumeMs = 5000;
constexpr qint64 kAgeLogIntervalMs = 30000;

// One throttle for the input age line of every line and every run.
std::mutex g_inputAgeMutex;
// False until the first frame of any line, so the first [A-AGE] line prints at once, then at most
// one every 30 s across all lines and runs.
bool g_inputAgeLogged = false;
qint64 g_lastInputAgeLogMs = 0;

// Formats the calling thread's id through its stream operator, since std::thread::id has no direct
// QString conversion.
QString threadIdText()
{
    std::ostringstream text;
    text << std::this_thread::get_id();
    return QString::fromStdString(text.str());
}

} // namespace

// Only the monitor output is made here; the synchroniser, resampler and drift compensator are
// built later by the mix thread.
VXAudioMixer::VXAudioMixer(QPointer<QObject> parent)
    : QObject(parent ? parent.data() : nullptr), player_(std::make_shared<VXQaudioOutput>())
{
    // The gain stage works on the same signed 32-bit stereo 48000 Hz format that the synchroniser
    // is built with.
    gainer_.SetInputFormat(outputFormat_);
    gainer_.SetLinearVolume(1);
    // A gain stage starts at 0, which in linear mode is silence: until its
    // owner says otherwise the mix goes out at full level.
    gainer_.setVolume(1.0);
}

VXAudioMixer::~VXAudioMixer()
{
    // A thread that has ended stays joinable until joined, so joinable alone is enough to route
    // through stopWork's join.
    if (running_.load() || mixThread_.joinable())
        stopWork();
    // The mix thread's end has already deleted the stage objects; these are
    // for a mixer that never ran.
    delete compensator_;
    // After a run, tearDownOutputStage has already nulled these, and deleting a null pointer does
    // nothing.
    delete outputResampler_;
    delete syncWrapper_;
    player_.reset();
}

vx::FrameSenderHandle VXAudioMixer::createAudioReceiver(unsigned int index)
{
    // A line created without a type counts as USB.
    return createAudioReceiver(index, UsbAudioLine);
}

vx::FrameSenderHandle VXAudioMixer::createAudioReceiver(unsigned int index, AudioLineType type)
{
    std::lock_guard lock(receiversMutex_);
    // A repeated create for the same index returns the existing receiver and touches neither the
    // synchroniser nor the buffer size.
    if (const auto found = indexAudioReceiverMap_.find(index); found != indexAudioReceiverMap_.end()) {
        qInfo() << "[VXAudioMixer::createAudioReceiver] Receiver already exists for index:" << index;
        return vx::FrameSenderHandle(found->second);
    }
    auto receiver = std::make_shared<Receiver>();
    // notifyData is the only code shown that sets dataReady_, so this hook is what lets the mix
    // thread's wait on dataCv_ end.
    receiver->setNotify([this] { notifyData(); });
    indexAudioReceiverMap_.emplace(index, receiver);
    // Mirrored into an atomic so handleXrun can log the line count without taking receiversMutex_.
    receiverCount_.store(indexAudioReceiverMap_.size());
    // Wakes the mix thread if it is waiting on receiversCv_ for its first line.
    receiversCv_.notify_one();
    qInfo() << "[VXAudioMixer::createAudioReceiver] Created receiver for index:" << index
            << "type:" << (type != UsbAudioLine ? "Network" : "USB")
            << "indexAudioReceiverMap_ size:" << indexAudioReceiverMap_.size();
    if (type == NetworkAudioLine)
        networkLines_.insert(index);
    {
        std::lock_guard stage(stageMutex_);
        // With the synchroniser built, the line joins it at once, and the mixer and buffer depth
        // are reset whenever the line set changes.
        if (syncWrapper_) {
            syncWrapper_->addAudioLine(index, type);
            syncWrapper_->resetMixer();
            syncWrapper_->resetBufferDepth();
            qInfo() << "[VXAudioMixer::createAudioReceiver] Added audio line to mixer for index:" << index;
        } else if (running_.load()) {
            pendingLines_.insert(index);
        }
    }
    // Still under receiversMutex_, as resizePlayerBuffer requires, so the network set and the
    // count it reads agree with this change.
    resizePlayerBuffer();
    emit sigAudioLinesChanged();
    return vx::FrameSenderHandle(receiver);
}

void VXAudioMixer::deleteAudioReceiver(unsigned int index)
{
    std::lock_guard lock(receiversMutex_);
    if (const auto found = indexAudioReceiverMap_.find(index); found != indexAudioReceiverMap_.end()) {
        // Drops frames still queued in the receiver before the map releases it.
        if (found->second)
            found->second->clear();
        indexAudioReceiverMap_.erase(found);
        receiverCount_.store(indexAudioReceiverMap_.size());
    }
    // Erased even for an unknown index, so deleting twice has no further effect on these sets.
    networkLines_.erase(index);
    pendingLines_.erase(index);
    emit sigAudioLinesChanged();
    {
        std::lock_guard stage(stageMutex_);
        if (syncWrapper_) {
            syncWrapper_->delAudioLine(index);
            syncWrapper_->resetMixer();
            syncWrapper_->resetBufferDepth();
        }
    }
    resizePlayerBuffer();
}

// Under receiversMutex_.
void VXAudioMixer::resizePlayerBuffer()
{
    if (!player_)
        return;
    // Example: two USB lines give 7 frames; adding one network line gives 10 frames, with the
    // watermark reset for 3 devices.
    const bool hasNetwork = !networkLines_.empty();
    const auto totalDevices = static_cast<unsigned>(indexAudioReceiverMap_.size());
    const unsigned frames = hasNetwork ? kNetworkBufferFrames : kUsbBufferFrames;
    player_->resetWatermarkDepth(hasNetwork, totalDevices);
    player_->setBufferFrames(frames);
    qInfo() << "[VXAudioMixer] PullBuffer resized to" << frames << "frames"
            << "(hasNetwork:" << hasNetwork << ", totalDevices:" << totalDevices << ")";
}

vx::FrameSenderHandle VXAudioMixer::getAudioReceiver(unsigned int index)
{
    std::lock_guard lock(receiversMutex_);
    const auto found = indexAudioReceiverMap_.find(index);
    if (found == indexAudioReceiverMap_.end())
        return {};
    return vx::FrameSenderHandle(found->second);
}

QString VXAudioMixer::deviceKeyOf(unsigned int index) const
{
    // The line index is looked up as a video device index; an unknown one yields an empty key.
    const auto device = VideoDeviceManage::getInstance()->getVideoDeviceByIndex(static_cast<int>(index));
    return device ? device->getDeviceKey() : QString();
}

std::vector<QString> VXAudioMixer::getUsbAudioDeviceKeys()
{
    std::lock_guard lock(receiversMutex_);
    std::vector<QString> keys;
    for (const auto &[index, receiver] : indexAudioReceiverMap_) {
        if (!networkLines_.contains(index))
            keys.push_back(deviceKeyOf(index));
    }
    return keys;
}

void VXAudioMixer::logActiveAudioSources(const QString &reason)
{
    std::lock_guard lock(receiversMutex_);
    qInfo().noquote() << "[REC_AUDIO_SRC]" << reason << "| active audio line(s):" << indexAudioReceiverMap_.size();
    for (const auto &[index, receiver] : indexAudioReceiverMap_) {
        qInfo().noquote() << "[REC_AUDIO_SRC]   index=" << index << "| type="
                          << (networkLines_.contains(index) ? "NET" : "USB") << "| deviceKey=" << deviceKeyOf(index);
    }
}

void VXAudioMixer::setMute(bool mute)
{
    qInfo() << "VXAudioMixer::setMute" << mute << "player_:" << static_cast<bool>(player_);
    if (player_)
        player_->setMute(mute);
}

void VXAudioMixer::setOutputVolume(double volume)
{
    gainer_.setVolume(volume);
}

void VXAudioMixer::startWork()
{
    // Refused while a thread object exists, including one that has ended but was not yet joined by
    // stopWork.
    if (mixThread_.joinable()) {
        qWarning() << "[VXAudioMixer] startWork ignored: the mix thread already runs";
        return;
    }
    // Set before the thread starts, so its loop condition already holds on entry.
    running_.store(true);
    mixThread_ = std::thread([this] { asyncMixAudioTask(); });
}

void VXAudioMixer::stopWork()
{
    {
        // Under the lock, so that a waiter between its check and its wait
        // cannot miss the wake-up.
        std::lock_guard lock(receiversMutex_);
        running_.store(false);
    }
    receiversCv_.notify_all();
    dataCv_.notify_all();
    // A call from the mix thread itself skips the join, because a thread cannot join itself; it
    // only signals.
    if (mixThread_.joinable() && mixThread_.get_id() != std::this_thread::get_id())
        mixThread_.join();
}

bool VXAudioMixer::isWorking() const
{
    return running_.load();
}

void VXAudioMixer::setAudioEnabled(bool enabled)
{
    audioEnabled_.store(enabled);
}

bool VXAudioMixer::isAudioEnabled()
{
    return audioEnabled_.load();
}

void VXAudioMixer::insertAudioSender(vx::FrameSenderHandle sender)
{
    std::lock_guard lock(sendersMutex_);
    senders_.insert(sender);
}

void VXAudioMixer::removeAudioSender(vx::FrameSenderHandle sender)
{
    std::lock_guard lock(sendersMutex_);
    if (const auto found = senders_.find(sender); found != senders_.end())
        senders_.erase(found);
}

std::size_t VXAudioMixer::audioSenderCount()
{
    std::lock_guard lock(sendersMutex_);
    return senders_.size();
}

void VXAudioMixer::notifyData()
{
    // Under the receivers' lock, so that the mix thread cannot fall asleep
    // between its check and its wait and miss this frame.
    {
        std::lock_guard lock(receiversMutex_);
        dataReady_.store(true);
    }
    dataCv_.notify_one();
}

void VXAudioMixer::asyncMixAudioTask()
{
    setCurrentThreadName("[AV][mixer asyncMixAudioTask]");
    qInfo().noquote() << "[Thread] VXAudioMixer started in thread:" << threadIdText();

    // Built on the mix thread itself, so the stage lives only while this thread runs;
    // tearDownOutputStage at the end undoes it.
    bool needStage = false;
    {
        std::lock_guard stage(stageMutex_);
        needStage = !syncWrapper_;
    }
    if (needStage)
        buildOutputStage();

    // Per line, for the life of this thread.
    std::unordered_map<unsigned int, std::int64_t> lastPts;
    // Never erased, so a line deleted and recreated under the same index keeps its old pts and
    // arrival time until the thread restarts.
    std::unordered_map<unsigned int, qint64> lastArrival;

    while (running_.load()) {
        std::vector<std::pair<unsigned int, std::shared_ptr<Receiver>>> receivers;
        {
            std::unique_lock lock(receiversMutex_);
            if (indexAudioReceiverMap_.empty()) {
                // With no lines, the thread waits on receiversCv_ rather than dataCv_; continue
                // re-checks running_ and the map.
                receiversCv_.wait(lock, [this] { return !indexAudioReceiverMap_.empty() || !running_.load(); });
                continue;
            }
            // dataReady_ is one flag, not a count: several notifies before this wake collapse into
            // one pass, which is why each receiver is drained fully below.
            dataCv_.wait(lock, [this] { return dataReady_.load() || !running_.load(); });
            dataReady_.store(false);
            if (!running_.load())
                continue;
            // Copies the shared pointers, so the queues are drained without receiversMutex_ and
            // creates, deletes and notifies can proceed meanwhile.
            receivers.assign(indexAudioReceiverMap_.begin(), indexAudioReceiverMap_.end());
        }

        for (const auto &[index, receiver] : receivers) {
            if (!receiver) {
                qDebug() << "asyncMixAudioTask maybe have something wrong!!!";
                continue;
            }
            vx::FramePtr frame;
            // Drains until the queue is empty; a null frame also ends this receiver's drain for
            // the pass.
            while (receiver->getQueue().tryPop(frame) && frame) {
                AVFrame *samples = frame->frame;
                if (samples) {
                    // A disabled line keeps its timing: its samples are overwritten with silence
                    // in place, in the frame's own format, and still mixed.
                    if (!frame->enabled)
                        av_samples_set_silence(samples->extended_data, 0, samples->nb_samples,
                                               samples->ch_layout.nb_channels,
                                               static_cast<AVSampleFormat>(samples->format));
                    const std::int64_t pts = frame->pts;
                    // A frame arrives when it is taken from its queue, not
                    // after the logging below.
                    const qint64 now = vx::clock::nowMs();
                    const auto prevFound = lastPts.find(index);
                    // A stored pts of 0 or less counts as no previous frame, so no delta is
                    // checked.
                    if (prevFound != lastPts.end() && prevFound->second > 0) {
                        const std::int64_t prev = prevFound->second;
                        const std::int64_t delta = pts - prev;
                        if (delta > kPtsJumpMs) {
                            qInfo().noquote()
                                << QStringLiteral("[STREAM_PTS_JUMP] index=%1 | pts=%2 | prev=%3 | delta=%4ms | "
                                                  "queueSize=%5")
                                       .arg(index)
                                       .arg(pts)
                                       .arg(prev)
                                       .arg(delta)
                                       .arg(receiver->size());
                        } else if (samples->sample_rate > 0) {
                            // Expected step only for the log line: 960 samples at 48000 Hz give 20
                            // ms; the test itself uses kOutOfOrderMs.
                            const std::int64_t expect =
                                static_cast<std::int64_t>(samples->nb_samples) * 1000 / samples->sample_rate;
                            if (delta < 0 || delta > kOutOfOrderMs)
                                qInfo().noquote()
                                    << QStringLiteral("[OOO-MIXIN] index=%1 | pts=%2 | prev=%3 | delta=%4ms | "
                                                      "expect=%5ms | queueSize=%6")
                                           .arg(index)
                                           .arg(pts)
                                           .arg(prev)
                                           .arg(delta)
                                           .arg(expect)
                                           .arg(receiver->size());
                        }
                    }
                    lastPts[index] = pts;

                    const qint64 wall = vx::wallclock::nowMs();
                    {
                        std::lock_guard age(g_inputAgeMutex);
                        // Shared by all lines, so the index printed is whichever line hit the 30 s
                        // window; age treats pts as wall-clock milliseconds.
                        if (!g_inputAgeLogged || wall - g_lastInputAgeLogMs >= kAgeLogIntervalMs) {
                            g_inputAgeLogged = true;
                            g_lastInputAgeLogMs = wall;
                            qInfo().noquote()
                                << QStringLiteral("[A-AGE] index=%1 | wall=%2 | pts=%3 | age=%4ms | srcDepth=%5 | "
                                                  "wm=%6 | queueSize=%7")
                                       .arg(index)
                                       .arg(wall)
                                       .arg(pts)
                                       .arg(wall - pts)
                                       .arg(player_ ? QString::number(player_->bufferedFramesExact())
                                                    : QStringLiteral("-1"))
                                       .arg(player_ ? player_->watermarkDepth() : 4294967295u)
                                       .arg(receiver->size());
                        }
                    }

                    const auto arrival = lastArrival.find(index);
                    if (arrival == lastArrival.end()) {
                        qInfo() << "[CHAIN] audio line data start | index:" << index << "| pts:" << pts;
                    } else if (now - arrival->second > kLineResumeMs) {
                        qInfo() << "[CHAIN] audio line data resume | index:" << index
                                << "| silentMs:" << now - arrival->second << "| pts:" << pts;
                    }
                    // The synchroniser is read without stageMutex_ because only this thread
                    // assigns syncWrapper_, in buildOutputStage and tearDownOutputStage.
                    lastArrival[index] = now;

                    // The synchroniser copies what it keeps.
                    if (syncWrapper_)
                        syncWrapper_->addAudioData(index, samples);
                }
                // Releases this frame before the next pop, after the synchroniser has taken its
                // copy.
                frame.reset();
            }
        }
    }

    {
        // Both locks, in the same receivers-then-stage order as createAudioReceiver and
        // buildOutputStage, so every remaining line is removed before the synchroniser is deleted.
        std::lock_guard lock(receiversMutex_);
        std::lock_guard stage(stageMutex_);
        if (syncWrapper_) {
            for (const auto &[index, receiver] : indexAudioReceiverMap_)
                syncWrapper_->delAudioLine(index);
        }
    }
    // Runs before the thread ends, so once stopWork's join returns the stage is already torn down.
    tearDownOutputStage();
}
