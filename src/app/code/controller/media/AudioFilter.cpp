/*
 * Builds and runs the delay chain for one audio stream, using libavfilter through AvFilterLibrary.
 * init creates the four filters, links them and configures the graph, all under mutex_. process
 * pushes one frame into the source, keeping the caller's reference, and pulls one frame from the
 * sink. updateDelay frees the graph and rebuilds it from the stored format whenever the delay
 * changes. releaseGraph nulls every context pointer and process checks them, so after a failed
 * build every process call returns -1.
 */
#include "AudioFilter.h"

#include "AvFilterLibrary.h"

#include <QDebug>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include <cstdio>

namespace {

// Writes FFmpeg's text for an error code into the caller's buffer and returns that buffer, so a
// log line needs no allocation.
const char *errorText(int code, char (&text)[128])
{
    av_strerror(code, text, sizeof(text));
    return text;
}

} // namespace

AudioFilter::AudioFilter(int sampleRate, int channels, std::uint64_t channelLayout, AVSampleFormat sampleFmt,
                         int delayMs)
    : sampleRate_(sampleRate), channels_(channels), channelLayout_(channelLayout), sampleFmt_(sampleFmt)
{
    // A failed init leaves a partly built graph; it is freed here, and the null contexts then make
    // process refuse every frame.
    if (init(sampleRate, channels, channelLayout, sampleFmt, delayMs) < 0) {
        releaseGraph();
        qDebug() << "Error: Failed to initialize filter graph.";
    }
}

AudioFilter::~AudioFilter()
{
    releaseGraph();
}

void AudioFilter::releaseGraph()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A graph exists only once the library has been loaded.
    if (graph_)
        AvFilterLibrary::get()->avfilter_graph_free(&graph_);
    srcCtx_ = nullptr;
    delayCtx_ = nullptr;
    formatCtx_ = nullptr;
    sinkCtx_ = nullptr;
}

int AudioFilter::init(int sampleRate, int channels, std::uint64_t channelLayout, AVSampleFormat sampleFmt,
                      int delayMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored before any step can fail, so updateDelay compares against the requested delay even
    // when this build fails.
    delayMs_.store(delayMs);

    auto fail = [](const char *message) {
        qDebug() << message;
        return -1;
    };

    const AvFilterLibrary *ff = AvFilterLibrary::get();
    if (!ff)
        return fail("Error: Unable to create filter graph.");
    graph_ = ff->avfilter_graph_alloc();
    if (!graph_)
        return fail("Error: Unable to create filter graph.");

    const char *sampleFmtName = av_get_sample_fmt_name(sampleFmt);
    char args[512];
    // Example: 48000 Hz stereo s16 with layout mask 3 gives
    // "sample_rate=48000:channel_layout=0x3:channels=2:sample_fmt=s16".
    std::snprintf(args, sizeof(args), "sample_rate=%d:channel_layout=0x%llx:channels=%d:sample_fmt=%s", sampleRate,
                  static_cast<unsigned long long>(channelLayout), channels, sampleFmtName ? sampleFmtName : "");
    qDebug() << "args:" << args;
    abuffer_ = ff->avfilter_get_by_name("abuffer");
    if (ff->avfilter_graph_create_filter(&srcCtx_, abuffer_, "in", args, nullptr, graph_) < 0)
        return fail("Error: Unable to create abuffer filter.");

    // One delay per channel. Another channel count leaves the source's
    // arguments in the buffer, which "adelay" refuses.
    if (channels == 2)
        std::snprintf(args, sizeof(args), "%d|%d", delayMs, delayMs);
    else if (channels == 1)
        std::snprintf(args, sizeof(args), "%d", delayMs);
    // Example: a 200 ms delay gives "200|200" for stereo and "200" for mono.
    qDebug() << "args:" << args;
    if (ff->avfilter_graph_create_filter(&delayCtx_, ff->avfilter_get_by_name("adelay"), "delay", args, nullptr,
                                         graph_) < 0)
        return fail("Error: Unable to create adelay filter.");

    const AVFilter *aformat = ff->avfilter_get_by_name("aformat");
    if (!aformat)
        return fail("Error: aformat filter not found.");
    // Pins the chain's output to the input's own sample format.
    std::snprintf(args, sizeof(args), "sample_fmts=%s", sampleFmtName ? sampleFmtName : "");
    if (ff->avfilter_graph_create_filter(&formatCtx_, aformat, "aformat", args, nullptr, graph_) < 0)
        return fail("Error: Unable to create aformat filter.");

    abuffersink_ = ff->avfilter_get_by_name("abuffersink");
    if (ff->avfilter_graph_create_filter(&sinkCtx_, abuffersink_, "out", nullptr, nullptr, graph_) < 0)
        return fail("Error: Unable to create abuffersink filter.");

    if (ff->avfilter_link(srcCtx_, 0, delayCtx_, 0) < 0)
        return fail("Error: Unable to link abuffer to adelay filter.");
    if (ff->avfilter_link(delayCtx_, 0, formatCtx_, 0) < 0)
        return fail("Error: Unable to link adelay to aformat filter.");
    if (ff->avfilter_link(formatCtx_, 0, sinkCtx_, 0) < 0)
        return fail("Error: Unable to link aformat to abuffersink filter.");

    // Format negotiation happens here; frames can flow only once this succeeds.
    if (ff->avfilter_graph_config(graph_, nullptr) < 0)
        return fail("Error: Unable to configure filter graph.");
    return 0;
}

int AudioFilter::process(AVFrame *out, AVFrame *in)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!srcCtx_ || !sinkCtx_ || !out || !in)
        return -1;

    // Contexts exist only once the library has been loaded.
    const AvFilterLibrary *ff = AvFilterLibrary::get();
    char text[128];
    // With KEEP_REF the source takes its own reference, so `in` stays valid and stays the
    // caller's.
    int ret = ff->av_buffersrc_add_frame_flags(srcCtx_, in, AV_BUFFERSRC_FLAG_KEEP_REF);
    if (ret < 0) {
        qDebug() << "Error: Unable to send frame to filter graph, FFmpeg error:" << errorText(ret, text);
        return -1;
    }
    // Only one pull per push: if the sink has no frame ready yet, the negative return counts as
    // failure and out is cleared.
    ret = ff->av_buffersink_get_frame(sinkCtx_, out);
    out->time_base = in->time_base;
    if (ret < 0) {
        qDebug() << "Error: Unable to get frame from filter graph, FFmpeg error:" << errorText(ret, text);
        av_frame_unref(out);
        return -1;
    }
    return 0;
}

int AudioFilter::updateDelay(int delayMs)
{
    if (delayMs == delayMs_.load())
        return 0;
    // Between this release and the rebuild, process finds null contexts and returns -1 instead of
    // touching a freed graph.
    releaseGraph();
    if (init(sampleRate_, channels_, channelLayout_, sampleFmt_, delayMs) < 0) {
        releaseGraph();
        qDebug() << "Error: Failed to initialize filter graph.";
        return -1;
    }
    return 0;
}

void AudioFilter::setDelay(int delayMs)
{
    if (updateDelay(delayMs) < 0)
        qDebug() << "Error: Failed to update delay filter.";
}
