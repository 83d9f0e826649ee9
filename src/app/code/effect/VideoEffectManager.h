#pragma once

#include "PerspectiveCorrector.h"
#include "app/code/controller/media/VXFrame.h"
#include "app/code/controller/media/VXMediaInterface.h"
#include "app/code/tool/container/VXStream.h"

#include <obs.hpp>

#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

struct AVFrame;

// The video-effect stage of one camera or network device. Frames that reach
// its input stream are corrected on its stream thread, handed to the
// frame-injection pacer for the camera's engine source and passed on to its
// senders; the next frame can be saved once as a screenshot.
class VideoEffectManager : public QObject, public vx::VideoTransformerInterface, public vx::StreamControllerInterface
{
    Q_OBJECT

public:
    // `obsSourceUuid` names the camera's engine source; the frames go nowhere
    // in the engine while it names none.
    explicit VideoEffectManager(unsigned int deviceIndex, const QString &obsSourceUuid = QString(),
                                QObject *parent = nullptr);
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
    QString obsSourceUuid() const;
    // The camera's source changed (the index now shows another source):
    // looks the new one up.
    void setObsSourceUuid(const QString &uuid);

    // The pacer's sink, on the engine's graphics thread: one frame into the
    // engine source. The frame stays the pacer's.
    void forwardFrameToObs(AVFrame *frame);

    // Whether frames are corrected now.
    bool isCorrectionOn() const;

signals:
    void sigScreenshotSaved(uint deviceIndex, bool success, const QString &filePath);

public slots:
    // The area of the picture to straighten, for this manager's index only:
    // four normalised points (left top, right top, right bottom, left
    // bottom). Taken by the next frame; correction goes on.
    void onManualWhiteBoardChecked(uint deviceIndex, const QVariant &pointData);
    // Off, or on again when an area was set.
    void onWhiteBoardToggled(uint deviceIndex, bool checked);

private:
    friend struct VideoEffectManagerTestAccess;
    void getObsSource();
    void processFrame(const vx::FramePtr &frame);
    // Applies a pending area set-up and, while correction is on, returns
    // the corrected work frame; otherwise the input.
    AVFrame *correctPerspective(AVFrame *input);

    const unsigned int index;
    std::atomic<bool> videoEnabled{true};
    std::atomic<bool> working{false};
    mutable std::mutex streamMutex;
    std::shared_ptr<vx::Stream<vx::FramePtr>> inputStream;
    std::mutex sendersMutex;
    vx::FrameSenderSet senders;
    std::mutex screenshotMutex;
    QString pendingScreenshot;

    // The engine source, read on the graphics thread.
    mutable std::mutex sourceMutex;
    QString sourceUuid;
    OBSSource obsSrc_;
    // Whether the source's transfer set-up matches its frames.
    std::atomic<bool> sourceConfigured{false};
    std::atomic<std::uint64_t> missingSourceCalls{0};

    // Written by the slots, read by the stream thread.
    mutable std::mutex perspectiveMutex;
    std::optional<PerspectiveCorrector::Corners> pendingSetup;
    bool hasSetup = false;
    bool correctionOn = false;
    // Stream thread only.
    std::optional<PerspectiveCorrector::Corners> corners;
    PerspectiveCorrector corrector;
};
