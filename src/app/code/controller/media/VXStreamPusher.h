#pragma once

// Sends the program output (the composed canvas video and the mixed audio)
// live to one or more URLs at once. One synchroniser serves every URL: the
// first URL creates it and starts the two input streams, each URL adds one
// encoder output to it, and removing the last URL stops everything. The
// pusher does not reconnect; write errors travel as events and the media
// controller removes and adds the URL again.

#include "VXSyncerFeed.h"
#include "app/code/controller/media/VXMediaInterface.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class VXStreamPusher : public QObject,
                       public vx::VideoRendererInterface,
                       public vx::AudioRendererInterface,
                       public vx::StreamControllerInterface,
                       public vx::PathProperty
{
    Q_OBJECT

public:
    explicit VXStreamPusher(QObject *parent = nullptr);
    ~VXStreamPusher() override;

    void setVideoEnabled(bool enabled) override;
    bool isVideoEnabled() override;
    vx::FrameSenderHandle getVideoReceiver() override;
    void setAudioEnabled(bool enabled) override;
    bool isAudioEnabled() override;
    vx::FrameSenderHandle getAudioReceiver() override;

    // Outputs start through addPusher.
    void startWork() override;
    // Removes every URL.
    void stopWork() override;
    bool isWorking() const override;

    // Opens one more output; true when it is open. Holds the pusher's lock
    // for the whole open, network connection included, so it runs on a pool
    // thread. A URL whose output failed stays listed until removed.
    bool addPusher(QString url);
    // False when the URL is not listed.
    bool removePusher(QString url);
    QSet<QString> getPusherUrls() const;

    // For the outputs added after it.
    void setEncodeParam(const EncoderConfig &param);
    // The caller copies the record; it is not locked while it does.
    EncoderConfig &getEncodeParam();

signals:
    void sigStartResp(QString url, bool sta, int errCode);
    void sigStopResp(QString url);
    void sigEventRecv(QString url, PusherEvent_E event, PusherErrType_E errType, int errCode);
    void sigTimeRecv(QString url, qulonglong ms);
    void sigResEmpty();

private:
    mutable std::recursive_mutex mutex;
    std::shared_ptr<VXSyncer> syncer;
    EncoderConfig encodeParam;
    std::shared_ptr<vx::FrameStream> videoStream;
    std::shared_ptr<vx::FrameStream> audioStream;
    std::atomic<bool> videoEnabled{true};
    std::atomic<bool> audioEnabled{true};
    QSet<QString> pusherUrls;
};
