/*
 * Wraps one libswresample converter and one reusable output frame. Initialize builds both from the
 * stored formats. Resample grows the frame's sample buffer whenever a call needs more room than it
 * has, then converts into it. freeAll releases the converter, the buffer and the frame together.
 * The buffer is allocated apart from the frame's reference counting, so it is freed by hand.
 */
#include "AudioResample.h"

#include <QDebug>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cstdio>

AudioResample::AudioResample(AudioFormat input, AudioFormat output) : inputFormat(input), outputFormat(output) {}

AudioResample::~AudioResample()
{
    freeAll();
}

void AudioResample::freeAll()
{
    swr_free(&swrContext);
    if (outFrame) {
        // The sample buffer is ours, not reference-counted by the frame.
        av_freep(&outFrame->data[0]);
        av_frame_free(&outFrame);
    }
    outCapacity = 0;
}

int AudioResample::Initialize()
{
    AVChannelLayout outLayout{};
    AVChannelLayout inLayout{};
    av_channel_layout_from_mask(&outLayout, outputFormat.channelLayout);
    av_channel_layout_from_mask(&inLayout, inputFormat.channelLayout);

    const char *failure = nullptr;
    const int ret = swr_alloc_set_opts2(&swrContext, &outLayout, static_cast<AVSampleFormat>(outputFormat.sampleFmt),
                                        outputFormat.sampleRate, &inLayout,
                                        static_cast<AVSampleFormat>(inputFormat.sampleFmt), inputFormat.sampleRate, 0,
                                        nullptr);
    // The layouts are needed only for the allocation call and are released right after it.
    av_channel_layout_uninit(&outLayout);
    av_channel_layout_uninit(&inLayout);
    if (ret < 0 || !swrContext)
        failure = "swr_alloc_set_opts2 failed";
    else if (swr_init(swrContext) < 0)
        failure = "swr_init failed";
    else if (!(outFrame = av_frame_alloc()))
        failure = "av_frame_alloc failed";

    if (failure) {
        std::printf("%s", failure);
        freeAll();
        return -1;
    }
    // Zero capacity makes the first Resample call allocate the sample buffer.
    outCapacity = 0;
    return 0;
}

AVFrame *AudioResample::Resample(AVFrame *input)
{
    if (!swrContext || !outFrame || !input)
        return nullptr;

    // An upper bound covering this input plus anything still buffered; for example, 1024 input
    // samples from 48 kHz to 44.1 kHz need about 941 or more.
    const int needed = swr_get_out_samples(swrContext, input->nb_samples);
    if (needed <= 0) {
        qCritical() << "swr_get_out_samples failed";
        return nullptr;
    }

    if (needed > outCapacity) {
        // av_frame_unref does not free a buffer the frame does not reference-count, so the old
        // pointer is kept and freed by hand.
        std::uint8_t *previous = outFrame->data[0];
        av_frame_unref(outFrame);
        outCapacity = 0;
        av_freep(&previous);
        outFrame->format = outputFormat.sampleFmt;
        outFrame->sample_rate = outputFormat.sampleRate;
        // The unref cleared format, rate and layout, so they are set again before allocating.
        av_channel_layout_from_mask(&outFrame->ch_layout, outputFormat.channelLayout);
        const int channels = outFrame->ch_layout.nb_channels;
        const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(outputFormat.sampleFmt));
        // A planar buffer needs a data pointer per channel, and the frame
        // has only so many.
        if ((planar && channels > AV_NUM_DATA_POINTERS)
            || av_samples_alloc(outFrame->data, outFrame->linesize, channels, needed,
                                static_cast<AVSampleFormat>(outputFormat.sampleFmt), 1)
                   < 0) {
            qCritical() << "av_samples_alloc failed";
            return nullptr;
        }
        // nb_samples holds the new capacity, which becomes the room passed to swr_convert below.
        outFrame->nb_samples = needed;
        outCapacity = needed;
    }

    // The room is the count the previous call produced unless the frame just
    // grew: what does not fit stays inside the converter for later calls.
    const int produced = swr_convert(swrContext, outFrame->data, outFrame->nb_samples,
                                     const_cast<const std::uint8_t **>(input->extended_data), input->nb_samples);
    // A zero result, as when the converter keeps every sample for later, is logged and returned as
    // null just like an error.
    if (produced <= 0) {
        qCritical() << "swr_convert failed";
        return nullptr;
    }
    outFrame->nb_samples = produced;
    // The timestamps are copied unchanged and do not account for samples held back inside the
    // converter.
    outFrame->pts = input->pts;
    outFrame->pkt_dts = input->pkt_dts;
    return outFrame;
}
