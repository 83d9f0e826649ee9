#pragma once

#include "app/code/controller/media/VXFrame.h"
#include "app/code/controller/media/VXMediaInterface.h"
#include "app/code/tool/container/VXStream.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

// The video-effect stage of one camera or network device. Frames that reach
// its input stream go on unchanged to its senders; the next frame can be
// saved once as a screenshot.
class VideoEffectManager : public QObject, public vx::VideoTransformerInterface, public vx::StreamControllerInterface
{
    Q_OBJECT

public:
    explicit VideoEffectManager(unsigned int deviceIndex, QObject *parent = nullptr);
    ~VideoEffectManager() override;

    void setVideoEnabled(bool enabled) override;
    bool isVideoEnabled() override;

    // Empty while the manager is stopped.
    vx::FrameSenderHandle getVideoReceiver() override;
    void insertVideoSender(vx::FrameSenderHandle sender) override;
    void removeVideoSender(vx::FrameSenderHandle sender) override;

    void startWork() override;
    void stopWork() override;
    bool isWorking() const override;

    // Saves the next frame to saveDir/fileName.format ("jpeg" when empty) and
    // answers with sigScreenshotSaved.
    void requestScreenshot(const QString &saveDir, const QString &fileName, const QString &format);

    unsigned int deviceIndex() const { return index; }

signals:
    void sigScreenshotSaved(uint deviceIndex, bool success, const QString &filePath);

private:
    void onFrame(const vx::FramePtr &frame);

    const unsigned int index;
    std::atomic<bool> videoEnabled{true};
    std::atomic<bool> working{false};
    mutable std::mutex streamMutex;
    std::shared_ptr<vx::Stream<vx::FramePtr>> inputStream;
    std::mutex sendersMutex;
    vx::FrameSenderSet senders;
    std::mutex screenshotMutex;
    QString pendingScreenshot;
};
