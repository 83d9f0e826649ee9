#pragma once

#include "VXFrame.h"
#include "VXStreamSender.h"
#include "VXStrongPtr.h"

#include <QString>

#include <cstddef>
#include <set>

// The interfaces the nodes of the media graph implement. A producer keeps its
// consumers' handles in a FrameSenderSet; the media controller wires a graph
// by taking a consumer's handle (getAudioReceiver, getVideoReceiver or
// createAudioReceiver) and inserting it into a producer.
//
// The pure interfaces cannot be deleted through: their destructors are
// protected and not virtual.

namespace vx {

using FrameSender = StreamSender<FramePtr>;
using FrameSenderHandle = strong_ptr<FrameSender>;
// Ordered by the handle's control block, not by get(): a handle whose
// consumer died keeps its place (and can still be removed) instead of
// colliding with every other dead handle.
using FrameSenderSet = std::set<FrameSenderHandle, strong_ptr_owner_less<FrameSender>>;

// Sends the frame to every sender of the set whose consumer is still alive,
// calling beforeSend() just before each send; handles of gone consumers are
// skipped and stay in the set. The caller holds the set's mutex. Returns the
// number of consumers reached.
template <typename BeforeSend>
std::size_t sendToLiveSenders(const FrameSenderSet &senders, const FramePtr &frame, BeforeSend &&beforeSend)
{
    std::size_t reached = 0;
    for (const FrameSenderHandle &handle : senders) {
        if (const std::shared_ptr<FrameSender> sender = handle.lock()) {
            beforeSend();
            sender->send(frame);
            ++reached;
        }
    }
    return reached;
}

inline std::size_t sendToLiveSenders(const FrameSenderSet &senders, const FramePtr &frame)
{
    return sendToLiveSenders(senders, frame, [] {});
}

class StreamControllerInterface
{
public:
    virtual void startWork() = 0;
    virtual void stopWork() = 0;
    virtual bool isWorking() const = 0;

protected:
    ~StreamControllerInterface() = default;
};

class AudioControllerInterface
{
public:
    virtual void setAudioEnabled(bool enabled) = 0;
    virtual bool isAudioEnabled() = 0;

protected:
    ~AudioControllerInterface() = default;
};

class VideoControllerInterface
{
public:
    virtual void setVideoEnabled(bool enabled) = 0;
    virtual bool isVideoEnabled() = 0;

protected:
    ~VideoControllerInterface() = default;
};

class AudioOutputInterface
{
public:
    virtual void insertAudioSender(FrameSenderHandle sender) = 0;
    virtual void removeAudioSender(FrameSenderHandle sender) = 0;

protected:
    ~AudioOutputInterface() = default;
};

class VideoOutputInterface
{
public:
    virtual void insertVideoSender(FrameSenderHandle sender) = 0;
    virtual void removeVideoSender(FrameSenderHandle sender) = 0;

protected:
    ~VideoOutputInterface() = default;
};

class AudioInputInterface
{
public:
    virtual FrameSenderHandle getAudioReceiver() = 0;

protected:
    ~AudioInputInterface() = default;
};

class VideoInputInterface
{
public:
    virtual FrameSenderHandle getVideoReceiver() = 0;

protected:
    ~VideoInputInterface() = default;
};

class MultiAudioInputInterface
{
public:
    virtual FrameSenderHandle createAudioReceiver(unsigned int index) = 0;
    virtual void deleteAudioReceiver(unsigned int index) = 0;

protected:
    ~MultiAudioInputInterface() = default;
};

class AudioSourceInterface : public AudioControllerInterface, public AudioOutputInterface
{
protected:
    ~AudioSourceInterface() = default;
};

class VideoSourceInterface : public VideoControllerInterface, public VideoOutputInterface
{
protected:
    ~VideoSourceInterface() = default;
};

class AudioRendererInterface : public AudioControllerInterface, public AudioInputInterface
{
protected:
    ~AudioRendererInterface() = default;
};

class VideoRendererInterface : public VideoControllerInterface, public VideoInputInterface
{
protected:
    ~VideoRendererInterface() = default;
};

class VideoTransformerInterface : public VideoControllerInterface,
                                  public VideoInputInterface,
                                  public VideoOutputInterface
{
protected:
    ~VideoTransformerInterface() = default;
};

class VolumeProperty
{
public:
    virtual ~VolumeProperty() = default;
    virtual void setVolume(double value) { volume = value; }
    virtual double getVolume() { return volume; }

private:
    double volume = 1.0;
};

class PathProperty
{
public:
    virtual ~PathProperty() = default;
    virtual void setPath(const QString &value) { path = value; }
    virtual QString getPath() { return path; }

private:
    QString path;
};

} // namespace vx
