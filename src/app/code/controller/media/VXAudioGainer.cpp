/*
 * Applies a volume to audio frames through a libavfilter graph "abuffer" -> "volume" ->
 * "abuffersink" whose sink is pinned to the context's output format. Settings append contexts to a
 * queue. The front of the queue is the context in force and the only one that ever owns a graph.
 * PushFrame drops the front whenever newer contexts wait, builds the graph of the newest and feeds
 * it, and PopFrame drains the sink. A recursive mutex guards the queue, so the public methods can
 * call the private ones, which lock it again.
 */
#include "VXAudioGainer.h"

#include "AvFilterLibrary.h"
#include "frameworks/av/ffmpeg_compat.h"

#include <QDebug>
#include <QMutexLocker>
#include <QString>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace {

// The tag that opens every line logged while a graph is built.
constexpr const char *kInitTag = "[VXAudioGainer] InitlizeContext:";

// Messages longer than the 64-byte buffer are cut short.
QString errorText(int code)
{
    char text[64] = {};
    av_strerror(code, text, sizeof(text));
    return QString::fromUtf8(text);
}

// FFmpeg's name of a channel mask ("stereo", "mono", ...).
QString layoutDescription(std::uint64_t mask)
{
    AVChannelLayout layout{};
    // A zero mask yields an empty layout, and its description is whatever FFmpeg prints for that.
    av_channel_layout_from_mask(&layout, mask);
    char text[64] = {};
    av_channel_layout_describe(&layout, text, sizeof(text));
    av_channel_layout_uninit(&layout);
    return QString::fromUtf8(text);
}

QString sampleFormatName(std::int32_t format)
{
    // An unknown format gives an empty name.
    const char *name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(format));
    return QString::fromUtf8(name ? name : "");
}

// A native-order layout gives its mask directly. Otherwise the default layout for the channel
// count is used, e.g. 2 unordered channels give the stereo mask; no channels, or a non-native
// default, give 0.
std::uint64_t channelMaskOf(const AVFrame *frame)
{
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
        return frame->ch_layout.u.mask;
    if (frame->ch_layout.nb_channels <= 0)
        return 0;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
    const std::uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    av_channel_layout_uninit(&layout);
    return mask;
}

// The critical line of a failed build step, with the step number after the
// tag's "Step".
QDebug stepFailure(int step)
{
    // Returned by value so the caller can append text; the line is emitted when the last copy is
    // destroyed.
    QDebug debug = QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO).critical().noquote();
    debug << kInitTag << "Step" << step;
    return debug;
}

} // namespace

// A null or already destroyed parent leaves the object without a parent.
VXAudioGainer::VXAudioGainer(QPointer<QObject> parent) : QObject(parent.data()) {}

// Only the front context can own a graph, since InitlizeContext is called on the front alone.
VXAudioGainer::~VXAudioGainer()
{
    QMutexLocker locker(&mutex_);
    Context &inForce = frontContext();
    if (inForce.initialized)
        freeGraph(inForce);
    contexts_.clear();
}

// The reference outlives this lock, so callers hold mutex_ themselves while they use it; pop_front
// would invalidate it.
VXAudioGainer::Context &VXAudioGainer::frontContext()
{
    QMutexLocker locker(&mutex_);
    if (contexts_.empty())
        contexts_.emplace_back();
    return contexts_.front();
}

VXAudioGainer::Context &VXAudioGainer::backContext()
{
    QMutexLocker locker(&mutex_);
    if (contexts_.empty())
        contexts_.emplace_back();
    return contexts_.back();
}

void VXAudioGainer::appendContext(const Context &context)
{
    QMutexLocker locker(&mutex_);
    contexts_.push_back(context);
}

void VXAudioGainer::freeGraph(Context &context)
{
    // A graph exists only once the library has been loaded.
    if (context.graph)
        AvFilterLibrary::get()->avfilter_graph_free(&context.graph);
    context.srcCtx = nullptr;
    context.sinkCtx = nullptr;
    context.initialized = false;
}

// Copies the newest context's output format and volume, not the one in force, so a pending volume
// survives. After setVolume(3) and then SetInputFormat(f), the newest context carries f and 3.
// Graph fields stay at their defaults, so the new context owns no graph.
void VXAudioGainer::SetInputFormat(const AudioFormat &format)
{
    Context next;
    {
        QMutexLocker locker(&mutex_);
        // On an empty queue this inserts the default context first, so the appended one becomes
        // second and triggers a rebuild.
        const Context &newest = backContext();
        next.outputFormat = newest.outputFormat;
        next.volume = newest.volume;
    }
    next.inputFormat = format;
    appendContext(next);
}

void VXAudioGainer::SetLinearVolume(int linear)
{
    // Atomic, so it needs no lock.
    linearVolume_.store(linear);
}

void VXAudioGainer::setVolume(double volume)
{
    // Carries over the newest context's input and output formats, so a queued format change is not
    // lost.
    Context next;
    {
        QMutexLocker locker(&mutex_);
        const Context &newest = backContext();
        next.inputFormat = newest.inputFormat;
        next.outputFormat = newest.outputFormat;
    }
    next.volume = volume;
    appendContext(next);
}

double VXAudioGainer::getVolume()
{
    QMutexLocker locker(&mutex_);
    // The context in force, not a queued one.
    return frontContext().volume;
}

void VXAudioGainer::PushFrame(AVFrame *frame)
{
    QMutexLocker locker(&mutex_);
    // The first frame with no setting before it takes its input format from the frame itself. If a
    // setter ran first, the queue already holds two contexts and the newest one's format is used
    // instead.
    if (contexts_.empty()) {
        Context first;
        if (frame) {
            first.inputFormat.sampleFmt = frame->format;
            first.inputFormat.sampleRate = frame->sample_rate;
            first.inputFormat.channelLayout = channelMaskOf(frame);
        }
        contexts_.push_back(first);
        // A failed build is not retried: frames are refused until a later setting queues another
        // context.
        InitlizeContext(contexts_.front());
    } else if (contexts_.size() >= 2) {
        // Whatever the old graph still buffers is dropped with it.
        if (contexts_.front().initialized)
            freeGraph(contexts_.front());
        // Intermediate contexts are skipped, so only the last setting applies.
        while (contexts_.size() > 1)
            contexts_.pop_front();
        InitlizeContext(contexts_.front());
    }
    // With exactly one context, the graph in force is kept and fed directly.
    PushFrame(frontContext(), frame);
}

AVFrame *VXAudioGainer::PopFrame()
{
    QMutexLocker locker(&mutex_);
    Context &inForce = frontContext();
    if (!inForce.initialized)
        return nullptr;
    // Starts null so that the inner PopFrame allocates the frame.
    AVFrame *frame = nullptr;
    return PopFrame(inForce, &frame) ? frame : nullptr;
}

bool VXAudioGainer::PushFrame(Context &context, AVFrame *frame)
{
    QMutexLocker locker(&mutex_);
    if (!context.initialized || !frame)
        return false;
    vx::ffcompat::syncLegacyChannelFields(frame);
    const int ret =
        AvFilterLibrary::get()->av_buffersrc_add_frame_flags(context.srcCtx, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
    if (ret < 0) {
        qDebug().noquote() << "[VXAudioGainer] PushFrame: av_buffersrc_add_frame_flags failed, error:"
                           << errorText(ret);
        return false;
    }
    return true;
}

// On any failure, including FFmpeg's EAGAIN when the sink has no output yet, the frame is freed
// and the pointer left null.
bool VXAudioGainer::PopFrame(Context &context, AVFrame **frame)
{
    QMutexLocker locker(&mutex_);
    if (!context.initialized)
        return false;
    if (!*frame)
        *frame = av_frame_alloc();
    if (!*frame)
        return false;
    const int ret = AvFilterLibrary::get()->av_buffersink_get_frame(context.sinkCtx, *frame);
    if (ret < 0) {
        qDebug().noquote() << "av_buffersink_get_frame failed" << errorText(ret);
        av_frame_free(frame);
        return false;
    }
    return true;
}

// Builds the graph of context in seven logged steps. On failure the partial graph is freed and the
// context stays uninitialised; an initialised context is skipped with false.
bool VXAudioGainer::InitlizeContext(Context &context)
{
    QMutexLocker locker(&mutex_);
    if (context.initialized) {
        qDebug().noquote() << kInitTag << "already initialized, skip";
        return false;
    }

    // The defaults give "sample_rate=48000:sample_fmt=s32:channel_layout=stereo".
    const QString srcArgs = QStringLiteral("sample_rate=%1:sample_fmt=%2:channel_layout=%3")
                                .arg(QString::number(context.inputFormat.sampleRate),
                                     sampleFormatName(context.inputFormat.sampleFmt),
                                     layoutDescription(context.inputFormat.channelLayout));
    const QString volume = QString::number(context.volume, 'f', 4);
    // At the default volume 0.0, decibel mode gives "volume=volume=0.0000dB", which is unity gain,
    // while linear mode gives a factor of 0, which is silence.
    const QString description = linearVolume_.load() != 0 ? QStringLiteral("volume=volume=%1").arg(volume)
                                                           : QStringLiteral("volume=volume=%1dB").arg(volume);

    const AvFilterLibrary *ff = AvFilterLibrary::get();
    // Null when the library could not be loaded.
    if (!ff) {
        qCritical().noquote() << kInitTag << "libavfilter unavailable";
        return false;
    }
    context.graph = ff->avfilter_graph_alloc();
    if (!context.graph) {
        qCritical().noquote() << kInitTag << "avfilter_graph_alloc() failed";
        return false;
    }

    // Each step logs its own failure and returns its number; the graph is freed once, below.
    const int failedStep = [&]() -> int {
        int ret = 0;

        const AVFilter *source = ff->avfilter_get_by_name("abuffer");
        if (!source) {
            stepFailure(1) << "- avfilter_get_by_name(abuffer) failed";
            return 1;
        }
        ret = ff->avfilter_graph_create_filter(&context.srcCtx, source, "in", srcArgs.toUtf8().constData(), nullptr,
                                               context.graph);
        if (ret < 0) {
            stepFailure(1) << "- avfilter_graph_create_filter(abuffer) failed, ret =" << ret << ", error:"
                           << errorText(ret);
            return 1;
        }

        const AVFilter *sink = ff->avfilter_get_by_name("abuffersink");
        if (!sink) {
            stepFailure(2) << "- avfilter_get_by_name(abuffersink) failed";
            return 2;
        }
        ret = ff->avfilter_graph_create_filter(&context.sinkCtx, sink, "out", nullptr, nullptr, context.graph);
        if (ret < 0) {
            stepFailure(2) << "- avfilter_graph_create_filter(abuffersink) failed, ret =" << ret << ", error:"
                           << errorText(ret);
            return 2;
        }

        // A list ended by -1, as av_opt_set_int_list expects with that terminator.
        const int sampleFormats[] = {context.outputFormat.sampleFmt, -1};
        ret = av_opt_set_int_list(context.sinkCtx, "sample_fmts", sampleFormats, -1, AV_OPT_SEARCH_CHILDREN);
        if (ret < 0) {
            stepFailure(3) << "- av_opt_set_int_list(sample_fmts) failed, ret =" << ret << ", error:"
                           << errorText(ret);
            return 3;
        }

        const QString outLayout = layoutDescription(context.outputFormat.channelLayout);
        // The sink takes the layout as text, so the mask is turned back into its description.
        ret = av_opt_set(context.sinkCtx, "ch_layouts", outLayout.toUtf8().constData(), AV_OPT_SEARCH_CHILDREN);
        if (ret < 0) {
            stepFailure(4) << "- av_opt_set(ch_layouts) failed, ret =" << ret << ", ch_layout =" << outLayout
                           << ", error:" << errorText(ret);
            return 4;
        }

        // The sink reads this option as a list of int.
        const int sampleRates[] = {context.outputFormat.sampleRate, -1};
        ret = av_opt_set_int_list(context.sinkCtx, "sample_rates", sampleRates, -1, AV_OPT_SEARCH_CHILDREN);
        if (ret < 0) {
            stepFailure(5) << "- av_opt_set_int_list(sample_rates) failed, ret =" << ret << ", error:"
                           << errorText(ret);
            return 5;
        }

        // The description's open ends: its input is fed by "in", its output
        // feeds "out".
        AVFilterInOut *outputs = ff->avfilter_inout_alloc();
        AVFilterInOut *inputs = ff->avfilter_inout_alloc();
        if (outputs && inputs) {
            outputs->name = av_strdup("in");
            outputs->filter_ctx = context.srcCtx;
            outputs->pad_idx = 0;
            outputs->next = nullptr;
            inputs->name = av_strdup("out");
            inputs->filter_ctx = context.sinkCtx;
            inputs->pad_idx = 0;
            inputs->next = nullptr;
            // The source feeds the parsed description's input and the sink takes its output.
            ret = ff->avfilter_graph_parse_ptr(context.graph, description.toUtf8().constData(), &inputs, &outputs,
                                               nullptr);
        } else {
            ret = AVERROR(ENOMEM);
        }
        // Freed whatever the outcome; avfilter_inout_free accepts null.
        ff->avfilter_inout_free(&inputs);
        ff->avfilter_inout_free(&outputs);
        if (ret < 0) {
            stepFailure(6) << "- avfilter_graph_parse_ptr() failed, ret =" << ret << ", error:" << errorText(ret);
            return 6;
        }

        // Configuring lets libavfilter insert the conversions between the input format and the one
        // pinned on the sink.
        ret = ff->avfilter_graph_config(context.graph, nullptr);
        if (ret < 0) {
            stepFailure(7) << "- avfilter_graph_config() failed, ret =" << ret << ", error:" << errorText(ret);
            return 7;
        }
        return 0;
    }();

    if (failedStep != 0) {
        qCritical().noquote() << kInitTag << "✗ Initialization failed at step" << failedStep;
        // Frees the graph and clears the filter pointers, so nothing dangles into it.
        freeGraph(context);
        return false;
    }
    context.initialized = true;
    return true;
}
