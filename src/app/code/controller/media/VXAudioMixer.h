#pragma once

#include "AudioMix/AudioMixTypes.h"
#include "VXAudioGainer.h"
#include "VXMediaInterface.h"
#include "app/code/tool/container/VXStream.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct AVFrame;
class AudioResample;
class AudioSyncHandlerWrapper;
class SRCDriftCompensator;
class VXQaudioOutput;

// Empty base of the mixer.
class VXAudioBuffer
{
};

// Mixes the audio of every microphone line into one stereo stream. Each line
// sends its frames to a receiver of its own; the mix thread drains the
// receivers into the multi-line synchroniser, whose mixed frames come back
// through the output stage: output volume, drift correction against the
// sound card, the monitor output, and every inserted audio sender (recorder,
// pusher, virtual microphone) as 20 ms frames of signed 32-bit stereo at
// 48000 Hz. The monitor output's pulls pace the whole chain.
class VXAudioMixer : public QObject,
                     public VXAudioBuffer,
                     public vx::MultiAudioInputInterface,
                     public vx::AudioOutputInterface,
                     public vx::StreamControllerInterface,
                     public vx::AudioControllerInterface
{
    Q_OBJECT

public:
    using Receiver = vx::Stream<vx::FramePtr>;

    explicit VXAudioMixer(QPointer<QObject> parent = nullptr);
    // Stops the mix thread first when it still runs.
    ~VXAudioMixer() override;

    VXAudioMixer(const VXAudioMixer &) = delete;
    VXAudioMixer &operator=(const VXAudioMixer &) = delete;

    vx::FrameSenderHandle createAudioReceiver(unsigned int index) override;
    vx::FrameSenderHandle createAudioReceiver(unsigned int index, AudioLineType type);
    void deleteAudioReceiver(unsigned int index) override;
    // Empty when the index has no receiver.
    vx::FrameSenderHandle getAudioReceiver(unsigned int index);

    // Device keys of the USB lines, in receiver order; empty text for a
    // device the registry does not know.
    std::vector<QString> getUsbAudioDeviceKeys();
    void logActiveAudioSources(const QString &reason);

    void setMute(bool mute);
    // A linear factor; 1.0 until set.
    void setOutputVolume(double volume);

    void startWork() override;
    void stopWork() override;
    bool isWorking() const override;

    void setAudioEnabled(bool enabled) override;
    bool isAudioEnabled() override;

    void insertAudioSender(vx::FrameSenderHandle sender) override;
    void removeAudioSender(vx::FrameSenderHandle sender) override;
    std::size_t audioSenderCount();

    std::shared_ptr<VXQaudioOutput> player() const { return player_; }

    // The output stage's step for one mixed frame, which stays the
    // caller's: what the synchroniser's output thread runs. The bytes put
    // out, or 0 when nothing was.
    int mixOutput(AVFrame *mixed);
    // What the monitor output reports through its xrun callback.
    void handleXrun(XrunType type);

signals:
    void sigAudioLinesChanged();

private:
    void asyncMixAudioTask();
    void buildOutputStage();
    void tearDownOutputStage();
    void notifyData();
    void resizePlayerBuffer();
    void handleLineFrame(unsigned int index, Receiver &receiver, const vx::FramePtr &frame);
    QString deviceKeyOf(unsigned int index) const;

    std::shared_ptr<VXQaudioOutput> player_;
    // Created and deleted by the mix thread; the stage lock keeps them while
    // the output's threads call in.
    AudioSyncHandlerWrapper *syncWrapper_ = nullptr;
    VXAudioGainer::AudioFormat outputFormat_{2 /* AV_SAMPLE_FMT_S32 */, 48000, 3 /* stereo */};

    std::unordered_map<std::uint32_t, std::shared_ptr<Receiver>> indexAudioReceiverMap_;
    std::unordered_set<std::uint32_t> networkLines_;
    // Lines created after startWork but before the mix thread had built the
    // synchroniser: announced to it once it exists.
    std::unordered_set<std::uint32_t> pendingLines_;
    std::mutex receiversMutex_;
    std::condition_variable receiversCv_;
    // The receiver count for the xrun log, read without receiversMutex_.
    std::atomic<std::size_t> receiverCount_{0};

    vx::FrameSenderSet senders_;
    std::mutex sendersMutex_;

    std::thread mixThread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> audioEnabled_{true};

    VXAudioGainer gainer_;
    AudioResample *outputResampler_ = nullptr;
    SRCDriftCompensator *compensator_ = nullptr;
    // Guards the three stage pointers against the output's callbacks.
    std::mutex stageMutex_;

    std::condition_variable dataCv_;
    std::atomic<bool> dataReady_{false};

    // Kept by the output stage across runs of the mix thread.
    bool firstOutputLogged_ = false;
    bool depthSiteLogged_ = false;
    std::int64_t lastOutputPts_ = 0;
    bool depthLogged_ = false;
    std::int64_t lastDepthLogMs_ = 0;
    bool ageLogged_ = false;
    std::int64_t lastAgeLogMs_ = 0;
};
