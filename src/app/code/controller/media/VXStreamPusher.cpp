/*
 * Implements the pusher on the shared synchroniser helpers. addPusher creates a new synchroniser
 * and starts both input streams only when the URL set is empty, then opens one encoder output per
 * URL. removePusher stops the inputs once the set becomes empty and then removes that URL's
 * output. One recursive mutex guards the URL set, the synchroniser, the streams and the encoder
 * record, so stopWork can call removePusher while already holding it. The two enabled flags are
 * atomics, read without the lock.
 */
#include "VXStreamPusher.h"

#include "app/code/tool/utils/RedactedUrl.h"

#include <QDebug>

#include <string>
#include <utility>

namespace {

// A live stream is not padded with repeated pictures; the audio check
// thread and sample-counter stamps keep its sound continuous.
constexpr bool kVideoCompensate = false;
constexpr int kAudioCompFlags = 6;

} // namespace

VXStreamPusher::VXStreamPusher(QObject *parent) : QObject(parent)
{
    vx::registerSyncerMetaTypes();
    qInfo() << "VXStreamPusher()";
}

VXStreamPusher::~VXStreamPusher()
{
    stopWork();
    qInfo() << "~VXStreamPusher()";
    pusherUrls.clear();
    // The streams are released before the synchroniser, because their handlers read the syncer
    // member through a pointer to it.
    audioStream.reset();
    videoStream.reset();
    syncer.reset();
    setPath(QString());
}

void VXStreamPusher::setVideoEnabled(bool enabled)
{
    videoEnabled.store(enabled);
}

bool VXStreamPusher::isVideoEnabled()
{
    return videoEnabled.load();
}

vx::FrameSenderHandle VXStreamPusher::getVideoReceiver()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Before the first URL is added the stream does not exist yet, so the handle is built from a
    // null pointer.
    return vx::FrameSenderHandle(videoStream);
}

void VXStreamPusher::setAudioEnabled(bool enabled)
{
    audioEnabled.store(enabled);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Only a running synchroniser is told; while the inputs are stopped the flag is just stored.
    if (isWorking())
        vx::forwardAudioEnabled(syncer.get(), enabled);
}

bool VXStreamPusher::isAudioEnabled()
{
    return audioEnabled.load();
}

vx::FrameSenderHandle VXStreamPusher::getAudioReceiver()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return vx::FrameSenderHandle(audioStream);
}

void VXStreamPusher::startWork()
{
}

void VXStreamPusher::stopWork()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Iterates over a copy, since removePusher erases from pusherUrls, and the recursive mutex
    // lets it lock again.
    const QSet<QString> urls = pusherUrls;
    for (const QString &url : urls)
        removePusher(url);
}

bool VXStreamPusher::isWorking() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // True from the first addPusher until the last removePusher, when both streams are running.
    return vx::syncerInputsRunning(audioStream, videoStream);
}

bool VXStreamPusher::addPusher(QString url)
{
    if (url.isEmpty())
        return false;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // A duplicate leaves the existing output untouched and emits no response.
    if (pusherUrls.contains(url)) {
        qDebug().noquote() << "Url contains:" << redactedUrl(url);
        return false;
    }
    if (pusherUrls.isEmpty()) {
        // The streams are stopped, so no handler reads the old synchroniser.
        syncer = std::make_shared<VXSyncer>(kVideoCompensate, kAudioCompFlags, std::string());
        vx::connectSyncerReports(*syncer, this);
        vx::startSyncerInputs(audioStream, videoStream, syncer);
    }
    qInfo().noquote().nospace() << "push path:" << redactedUrl(url) << ", push frame res "
                                << std::pair<int, int>(encodeParam.outWidth, encodeParam.outHeight);

    const std::string output = url.toStdString();
    PusherErrInfo_T error;
    const bool opened = syncer->addOutput(output, &encodeParam, &error, 0);
    // The URL is listed before the result is known. A failed URL therefore keeps the inputs
    // started and makes a second add of the same URL fail until removePusher.
    pusherUrls.insert(url);
    if (opened) {
        emit sigStartResp(url, true, 0);
        return true;
    }
    qInfo().noquote().nospace() << "push error, path:" << redactedUrl(url) << ", error code:" << error.errCode;
    // Stops the synchroniser when no other output is open.
    syncer->removeOutput(output);
    emit sigStartResp(url, false, error.errCode);
    return false;
}

bool VXStreamPusher::removePusher(QString url)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!pusherUrls.remove(url))
        return false;
    if (pusherUrls.isEmpty()) {
        // The last output's network I/O returns at once instead of waiting
        // out a server that stopped reading.
        if (syncer)
            syncer->interruptOutput();
        // Stopping the inputs joins their threads before removeOutput, so no frame reaches the
        // synchroniser while its last output goes away. Listeners see sigResEmpty before that
        // URL's sigStopResp.
        vx::stopSyncerInputs(audioStream, videoStream);
        emit sigResEmpty();
    }
    if (syncer)
        syncer->removeOutput(url.toStdString());
    emit sigStopResp(url);
    return true;
}

QSet<QString> VXStreamPusher::getPusherUrls() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Returns a copy taken under the lock, so callers may iterate it freely.
    return pusherUrls;
}

void VXStreamPusher::setEncodeParam(const EncoderConfig &param)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    encodeParam = param;
}

EncoderConfig &VXStreamPusher::getEncodeParam()
{
    // Taking the lock orders the caller's copy after a setEncodeParam made
    // on another thread.
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
    }
    return encodeParam;
}
