#include "VXMediaRecorder.h"

#include <QDebug>

#include <string>

namespace {

// Gap compensation on both media; the audio check thread and sample-counter
// stamps, so a recording keeps its length when audio falters.
constexpr bool kVideoCompensate = true;
constexpr int kAudioCompFlags = 6;

} // namespace

VXMediaRecorder::VXMediaRecorder(QObject *parent) : QObject(parent)
{
    vx::registerSyncerMetaTypes();
    qInfo() << "VXMediaRecorder()";
}

VXMediaRecorder::~VXMediaRecorder()
{
    stopWork();
    qInfo() << "~VXMediaRecorder()";
    audioStream.reset();
    videoStream.reset();
    syncer.reset();
    setPath(QString());
}

void VXMediaRecorder::setVideoEnabled(bool enabled)
{
    videoEnabled.store(enabled);
}

bool VXMediaRecorder::isVideoEnabled()
{
    return videoEnabled.load();
}

vx::FrameSenderHandle VXMediaRecorder::getVideoReceiver()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return vx::FrameSenderHandle(videoStream);
}

void VXMediaRecorder::setAudioEnabled(bool enabled)
{
    audioEnabled.store(enabled);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (isWorking())
        vx::forwardAudioEnabled(syncer.get(), enabled);
}

bool VXMediaRecorder::isAudioEnabled()
{
    return audioEnabled.load();
}

vx::FrameSenderHandle VXMediaRecorder::getAudioReceiver()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return vx::FrameSenderHandle(audioStream);
}

void VXMediaRecorder::startWork()
{
    startWork(0);
}

void VXMediaRecorder::startWork(int segmentDurationS)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (isWorking())
        return;
    // The streams are stopped, so no handler reads the old synchroniser.
    syncer = std::make_shared<VXSyncer>(kVideoCompensate, kAudioCompFlags, std::string());
    syncer->setAudioDropPpm(audioDropPpm);
    const QString path = getPath();
    qInfo().noquote() << "record path" << path << "segmentDurationS" << segmentDurationS;
    vx::connectSyncerReports(*syncer, this);

    const std::string url = path.toStdString();
    PusherErrInfo_T error;
    if (syncer->addOutput(url, &encodeParam, &error, segmentDurationS)) {
        vx::startSyncerInputs(audioStream, videoStream, syncer);
        emit sigStartResp(true, 0);
        return;
    }
    // No output is left, so this also stops the threads the attempt started.
    syncer->removeOutput(url);
    syncer.reset();
    emit sigStartResp(false, error.errCode);
}

void VXMediaRecorder::stopWork()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!isWorking())
        return;
    vx::stopSyncerInputs(audioStream, videoStream);
    const QString configured = getPath();
    QString reported = configured;
    if (syncer) {
        // With segments the file being written is not the configured one.
        const std::string current = syncer->currentOutputPath();
        if (!current.empty()) {
            reported = QString::fromStdString(current);
            qInfo().noquote() << "VXMediaRecorder::stopWork - using actual path:" << reported;
        }
        syncer->removeOutput(configured.toStdString());
    }
    emit sigStopResp(reported);
}

bool VXMediaRecorder::isWorking() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return vx::syncerInputsRunning(audioStream, videoStream);
}

void VXMediaRecorder::setEncodeParam(const EncoderConfig &param)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    encodeParam = param;
}

EncoderConfig &VXMediaRecorder::getEncodeParam()
{
    // Taking the lock orders the caller's copy after a setEncodeParam made
    // on another thread.
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
    }
    return encodeParam;
}

void VXMediaRecorder::setAudioDropPpm(double ppm)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    audioDropPpm = ppm;
    if (syncer)
        syncer->setAudioDropPpm(ppm);
}
