/*
 * Puts a format converter between the multi-line synchroniser and the mixer. startHandle builds
 * the synchroniser and reads the format it mixes in. It then builds a resampler from that format
 * to the mixer's, installs convertMixedFrame as the output callback, and starts the synchroniser.
 * Only after that does it publish the synchroniser through the atomic handler. Every forwarding
 * call loads that pointer and does nothing while it is still null.
 */
#include "AudioSyncHandlerWrapper.h"

#include "AudioResample.h"
#include "StreamMultipleAudioSyncHandler.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <utility>

AudioSyncHandlerWrapper::AudioSyncHandlerWrapper(AudioFormat format) : outputFormat(format) {}

AudioSyncHandlerWrapper::~AudioSyncHandlerWrapper()
{
    // The synchroniser's threads are joined before the resampler they
    // convert with goes away.
    delete handler.exchange(nullptr);
    delete resampler;
    resampler = nullptr;
}

int AudioSyncHandlerWrapper::startHandle(Sink sink)
{
    // Once a synchroniser has been published, a repeated call returns at once.
    if (handler.load())
        return 0;
    auto *created = new StreamMultipleAudioSyncHandler();
    // The resampler's input format has to come from the synchroniser, so it is read before the
    // resampler is built.
    handlerFormat.sampleFmt = created->getSampleFormat();
    handlerFormat.sampleRate = created->getSampleRate();
    handlerFormat.channelLayout = created->getChannelLayout();
    resampler = new AudioResample(handlerFormat, outputFormat);
    // A converter that cannot be built drops every mixed frame.
    resampler->Initialize();
    created->setOutputCallback(
        [this, sink = std::move(sink)](AVFrame *mixed) { return convertMixedFrame(mixed, sink); });
    created->startMixer();
    handler.store(created);
    return 0;
}

int AudioSyncHandlerWrapper::convertMixedFrame(AVFrame *mixed, const Sink &sink)
{
    if (!mixed)
        return 0;
    // Opaque 1 marks a frame that followed an xrun. The mark is latched, so that if this frame
    // fails to convert, the next converted frame carries it.
    if (mixed->opaque == reinterpret_cast<void *>(1))
        xrunPending = true;
    AVFrame *converted = resampler ? resampler->Resample(mixed) : nullptr;
    if (!converted)
        return 0;
    // The resampler's output carries no time base of its own, so the mixed frame's is copied.
    converted->time_base = mixed->time_base;
    // Example: a marked frame A fails to convert and an unmarked frame B converts; B goes out
    // marked and the latch clears.
    converted->opaque = xrunPending ? reinterpret_cast<void *>(1) : nullptr;
    xrunPending = false;
    return sink ? sink(converted) : 0;
}

int AudioSyncHandlerWrapper::addAudioLine(std::uint64_t lineId, AudioLineType type)
{
    if (StreamMultipleAudioSyncHandler *h = handler.load())
        h->addAudioLine(lineId, type);
    return 0;
}

int AudioSyncHandlerWrapper::addAudioData(std::uint64_t lineId, AVFrame *frame)
{
    if (StreamMultipleAudioSyncHandler *h = handler.load())
        h->addAudioData(lineId, frame);
    return 0;
}

int AudioSyncHandlerWrapper::delAudioLine(std::uint64_t lineId)
{
    if (StreamMultipleAudioSyncHandler *h = handler.load()) {
        // An id the synchroniser does not know is ignored.
        if (h->hasAudioLine(lineId))
            h->delAudioLine(lineId);
    }
    return 0;
}

void AudioSyncHandlerWrapper::notifyXrun(XrunType type)
{
    if (StreamMultipleAudioSyncHandler *h = handler.load())
        h->notifyXrun(type);
}

void AudioSyncHandlerWrapper::requestOutput()
{
    if (StreamMultipleAudioSyncHandler *h = handler.load())
        h->requestMix();
}

void AudioSyncHandlerWrapper::resetBufferDepth()
{
    if (StreamMultipleAudioSyncHandler *h = handler.load())
        h->resetBufferDepth();
}

void AudioSyncHandlerWrapper::resetMixer()
{
    if (StreamMultipleAudioSyncHandler *h = handler.load())
        h->resetMixer();
}

void AudioSyncHandlerWrapper::setIsBufferingCallback(std::function<bool()> callback)
{
    if (StreamMultipleAudioSyncHandler *h = handler.load())
        h->setOutputBufferingFn(std::move(callback));
}

void AudioSyncHandlerWrapper::setBufferedFramesCallback(std::function<unsigned()> callback)
{
    if (StreamMultipleAudioSyncHandler *h = handler.load())
        h->setOutputBufferedFn(std::move(callback));
}
