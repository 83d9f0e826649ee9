#pragma once

#include "VXMediaInterface.h"

#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>

#include <atomic>
#include <cstdint>
#include <deque>

struct AVFrame;
struct AVFilterGraph;
struct AVFilterContext;

// Applies a volume to a stream of audio frames and hands them on as signed
// 32-bit interleaved stereo at 48000 Hz, through one libavfilter graph
// "abuffer" -> "volume" -> "abuffersink".
//
// Settings do not touch the graph in force: each setter queues a new context
// and the next PushFrame switches to the newest one and builds its graph, so
// several changes between two frames cost one rebuild and only the last one
// applies.
class VXAudioGainer : public QObject, public vx::VolumeProperty
{
    Q_OBJECT

public:
    struct AudioFormat
    {
        std::int32_t sampleFmt = -1; // AVSampleFormat
        std::int32_t sampleRate = 0;
        std::uint64_t channelLayout = 0; // AV_CH_* mask
    };

    struct Context
    {
        AudioFormat inputFormat{2 /* AV_SAMPLE_FMT_S32 */, 48000, 3};
        AudioFormat outputFormat{2 /* AV_SAMPLE_FMT_S32 */, 48000, 3};
        double volume = 0.0;
        bool initialized = false;
        AVFilterGraph *graph = nullptr;
        AVFilterContext *srcCtx = nullptr;
        AVFilterContext *sinkCtx = nullptr;
    };

    explicit VXAudioGainer(QPointer<QObject> parent = nullptr);
    ~VXAudioGainer() override;

    VXAudioGainer(const VXAudioGainer &) = delete;
    VXAudioGainer &operator=(const VXAudioGainer &) = delete;

    void SetInputFormat(const AudioFormat &format);
    // 0: the volume is a level in decibels; anything else: a linear factor.
    // Read the next time a graph is built.
    void SetLinearVolume(int linear);

    void setVolume(double volume) override;
    // The volume of the context in force: a volume set after the last
    // PushFrame shows only once the next PushFrame has applied it.
    double getVolume() override;

    // Applies a pending setting, then feeds the frame (which stays the
    // caller's; null feeds nothing).
    void PushFrame(AVFrame *frame);
    // One gained frame, owned by the caller (av_frame_free), or null.
    AVFrame *PopFrame();

private:
    bool InitlizeContext(Context &context);
    bool PushFrame(Context &context, AVFrame *frame);
    bool PopFrame(Context &context, AVFrame **frame);

    // The context in force and the newest one; an empty queue gets the
    // default context first.
    Context &frontContext();
    Context &backContext();
    void appendContext(const Context &context);
    static void freeGraph(Context &context);

    QRecursiveMutex mutex_;
    std::deque<Context> contexts_;
    // Written without the lock; read while a graph is built.
    std::atomic<int> linearVolume_{0};
};
