#include "VideoEffectManager.h"

#include "FrameUtils.h"
#include "app/code/controller/media/CapturerSupport.h"

#include <QDir>
#include <QFileInfo>


VideoEffectManager::VideoEffectManager(unsigned int deviceIndex, QObject *parent) : QObject(parent), index(deviceIndex)
{
}

VideoEffectManager::~VideoEffectManager()
{
    stopWork();
}

void VideoEffectManager::setVideoEnabled(bool enabled)
{
    videoEnabled = enabled;
}

bool VideoEffectManager::isVideoEnabled()
{
    return videoEnabled;
}

vx::FrameSenderHandle VideoEffectManager::getVideoReceiver()
{
    std::lock_guard lock(streamMutex);
    return inputStream ? vx::FrameSenderHandle(inputStream) : vx::FrameSenderHandle();
}

void VideoEffectManager::insertVideoSender(vx::FrameSenderHandle sender)
{
    vx::insertLiveSender(senders, sendersMutex, std::move(sender));
}

void VideoEffectManager::removeVideoSender(vx::FrameSenderHandle sender)
{
    vx::removeLiveSender(senders, sendersMutex, sender);
}

void VideoEffectManager::startWork()
{
    std::lock_guard lock(streamMutex);
    if (inputStream)
        return;
    inputStream = std::make_shared<vx::Stream<vx::FramePtr>>();
    inputStream->start([this](vx::FramePtr &&frame) { onFrame(frame); });
    working = true;
}

void VideoEffectManager::stopWork()
{
    std::shared_ptr<vx::Stream<vx::FramePtr>> stream;
    {
        std::lock_guard lock(streamMutex);
        stream.swap(inputStream);
        working = false;
    }
    // Joined outside the lock: the consumer may be asking for the receiver.
    if (stream)
        stream->stop();
    std::lock_guard lock(screenshotMutex);
    if (!pendingScreenshot.isEmpty()) {
        const QString path = pendingScreenshot;
        pendingScreenshot.clear();
        emit sigScreenshotSaved(index, false, path);
    }
}

bool VideoEffectManager::isWorking() const
{
    return working;
}

void VideoEffectManager::requestScreenshot(const QString &saveDir, const QString &fileName, const QString &format)
{
    const QString suffix = format.isEmpty() ? QStringLiteral("jpeg") : format;
    const QString path = QDir(saveDir).filePath(fileName + QLatin1Char('.') + suffix);
    std::lock_guard lock(screenshotMutex);
    if (!pendingScreenshot.isEmpty())
        emit sigScreenshotSaved(index, false, pendingScreenshot);
    pendingScreenshot = path;
}

void VideoEffectManager::onFrame(const vx::FramePtr &frame)
{
    if (!frame || !frame->frame)
        return;
    QString screenshot;
    {
        std::lock_guard lock(screenshotMutex);
        screenshot.swap(pendingScreenshot);
    }
    if (!screenshot.isEmpty()) {
        QDir().mkpath(QFileInfo(screenshot).absolutePath());
        const int rc = saveFrameAsImage(frame->frame, screenshot.toStdString());
        emit sigScreenshotSaved(index, rc == 0, screenshot);
    }
    std::lock_guard lock(sendersMutex);
    vx::sendToLiveSenders(senders, frame);
}
