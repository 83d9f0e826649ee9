#pragma once

// Records the program output (the composed canvas video and the mixed audio)
// to a file, optionally cut into segments of a fixed length. Each recording
// gets a synchroniser of its own, which aligns, encodes and writes; the
// recorder feeds it from its two input streams and turns its reports into
// signals. Driven from the media controller's thread.

#include "VXSyncerFeed.h"
#include "app/code/controller/media/VXMediaInterface.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class VXMediaRecorder : public QObject,
                        public vx::VideoRendererInterface,
                        public vx::AudioRendererInterface,
                        public vx::StreamControllerInterface,
                        public vx::PathProperty
{
    Q_OBJECT

public:
    explicit VXMediaRecorder(QObject *parent = nullptr);
    ~VXMediaRecorder() override;

    void setVideoEnabled(bool enabled) override;
    bool isVideoEnabled() override;
    vx::FrameSenderHandle getVideoReceiver() override;
    void setAudioEnabled(bool enabled) override;
    bool isAudioEnabled() override;
    vx::FrameSenderHandle getAudioReceiver() override;

    // One file.
    void startWork() override;
    // Into the current path; segmentDurationS > 0 cuts the recording into
    // files of that many seconds. Answers with sigStartResp unless a
    // recording runs already.
    void startWork(int segmentDurationS);
    // Finishes the file; answers with sigStopResp when a recording ran.
    void stopWork() override;
    bool isWorking() const override;

    void setEncodeParam(const EncoderConfig &param);
    // The caller copies the record; it is not locked while it does.
    EncoderConfig &getEncodeParam();
    // For the synchroniser of the running recording at once, and for every
    // later one.
    void setAudioDropPpm(double ppm);

signals:
    void sigStartResp(bool, int errCode);
    void sigStopResp(QString url);
    void sigEventRecv(QString url, PusherEvent_E event, PusherErrType_E errType, int errCode);
    void sigTimeRecv(QString url, qulonglong ms);

private:
    mutable std::recursive_mutex mutex;
    std::shared_ptr<VXSyncer> syncer;
    EncoderConfig encodeParam;
    std::shared_ptr<vx::FrameStream> videoStream;
    std::shared_ptr<vx::FrameStream> audioStream;
    std::atomic<bool> videoEnabled{true};
    std::atomic<bool> audioEnabled{true};
    double audioDropPpm = 0.0;
};
