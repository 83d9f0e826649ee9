#pragma once

#include "AudioMixTypes.h"
#include "app/code/controller/media/VXAudioGainer.h"

#include <atomic>
#include <cstdint>
#include <functional>

struct AVFrame;
class AudioResample;
class StreamMultipleAudioSyncHandler;

// What the audio mixer holds in place of the multi-line synchroniser: owns
// the synchroniser and a resampler, converts every mixed frame into the
// mixer's own format, carries the synchroniser's xrun mark across that
// conversion, and forwards line management and the output's notifications.
class AudioSyncHandlerWrapper
{
public:
    using AudioFormat = VXAudioGainer::AudioFormat;
    using Sink = std::function<int(AVFrame *)>;

    explicit AudioSyncHandlerWrapper(AudioFormat outputFormat);
    virtual ~AudioSyncHandlerWrapper();

    AudioSyncHandlerWrapper(const AudioSyncHandlerWrapper &) = delete;
    AudioSyncHandlerWrapper &operator=(const AudioSyncHandlerWrapper &) = delete;

    // Creates, configures and starts the synchroniser; every converted frame
    // goes to sink, valid only during the call. Called once.
    int startHandle(Sink sink);

    // Until startHandle has finished, these do nothing (and return 0).
    int addAudioLine(std::uint64_t lineId, AudioLineType type);
    int addAudioData(std::uint64_t lineId, AVFrame *frame);
    int delAudioLine(std::uint64_t lineId);
    void notifyXrun(XrunType type);
    void requestOutput();
    void resetBufferDepth();
    void resetMixer();
    void setIsBufferingCallback(std::function<bool()> callback);
    void setBufferedFramesCallback(std::function<unsigned()> callback);

    // The step the synchroniser's output thread runs for every mixed frame
    // (which stays the caller's): converts it and hands it to sink with the
    // xrun mark (opaque 1) of the frame, or of an earlier one that did not
    // convert. 0 when nothing was handed on, else what sink returned.
    int convertMixedFrame(AVFrame *mixed, const Sink &sink);

private:

    // Published once it is configured and running; the mixer's other
    // threads may already call in while startHandle runs.
    std::atomic<StreamMultipleAudioSyncHandler *> handler{nullptr};
    AudioResample *resampler = nullptr;
    AudioFormat handlerFormat;
    AudioFormat outputFormat;
    // Belongs to the synchroniser's output thread.
    bool xrunPending = false;
};
