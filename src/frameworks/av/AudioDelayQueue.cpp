/*
 * Holds decoded frames under one mutex and releases each frame once a newer frame is at least the
 * delay past it. process first drops queued heads that have fallen behind the last release point,
 * then drops the incoming frame if it is too old, queues it, and releases the head if the incoming
 * frame is far enough ahead. ptsPre_ records where the last released frame came out; setAudioDelay
 * changes only the figures used from the next call on.
 */
#include "AudioDelayQueue.h"

#include "VXFFmpegHelper.h"
#include "ffmpeg_compat.h"

namespace {

constexpr AVRational kMilliseconds{1, 1000};
// Frames of any time base are compared on this clock; for example, a delay of 200 ms is 9600
// ticks.
constexpr AVRational kCommonClock{1, 48000};

std::int64_t delayOnCommonClock(int delayMs)
{
    return av_rescale_q(delayMs, kMilliseconds, kCommonClock);
}

} // namespace

AudioDelayQueue::AudioDelayQueue(int delayMs)
    : delayMs_(delayMs)
    , delayPts_(delayOnCommonClock(delayMs))
{
}

AudioDelayQueue::~AudioDelayQueue()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (AVFrame *frame : queue_)
        freeFrame(frame);
    queue_.clear();
}

std::int64_t AudioDelayQueue::toCommonClock(const AVFrame *frame)
{
    return av_rescale_q(frame->pts, frame->time_base, kCommonClock);
}

void AudioDelayQueue::freeFrame(AVFrame *frame)
{
    av_frame_unref(frame);
    av_frame_free(&frame);
}

bool AudioDelayQueue::setAudioDelay(int delayMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    avLog("setAudioDelay, delayMs=" + std::to_string(delayMs), 0);
    delayMs_ = delayMs;
    delayPts_ = delayOnCommonClock(delayMs);
    return true;
}

AVFrame *AudioDelayQueue::process(AVFrame *in)
{
    // Frames with no positive pts pass without touching the queue or ptsPre_.
    if (!in || in->pts <= 0)
        return in;
    std::lock_guard<std::mutex> lock(mutex_);
    if (delayPts_ == 0)
        return in;

    while (!queue_.empty()) {
        AVFrame *head = queue_.front();
        const std::int64_t headPts = toCommonClock(head);
        // A head stays queued while its delayed start is not before the last release point.
        if (ptsPre_ <= headPts + delayPts_)
            break;
        avLog("Drop from head, ptsPre_=" + std::to_string(ptsPre_) + ", durationPre_=" + std::to_string(durationPre_) +
                  ", ptsFirst=" + std::to_string(headPts) +
                  ", durationFirst=" + std::to_string(vx::ffcompat::frameDuration(head)) +
                  ", delayPts_=" + std::to_string(delayPts_),
              0);
        queue_.pop_front();
        freeFrame(head);
    }

    const std::int64_t currentPts = toCommonClock(in);
    if (currentPts + delayPts_ < ptsPre_) {
        avLog("Drop from cur, ptsPre_=" + std::to_string(ptsPre_) + ", durationPre_=" + std::to_string(durationPre_) +
                  ", ptsCur=" + std::to_string(currentPts) +
                  ", durationCur=" + std::to_string(vx::ffcompat::frameDuration(in)) +
                  ", delayPts_=" + std::to_string(delayPts_),
              0);
        freeFrame(in);
        return nullptr;
    }

    queue_.push_back(in);
    AVFrame *head = queue_.front();
    const std::int64_t headPts = toCommonClock(head);
    // Example: with a delay of 9600 ticks, a head at 48000 and an incoming frame at 52800, 52800
    // is below 57600, so the frame is held. An incoming frame at 57600 releases the head, whose
    // pts moves by 200 ms in its own time base, and sets ptsPre_ to 57600.
    if (currentPts < headPts + delayPts_)
        return nullptr;
    queue_.pop_front();
    head->pts += av_rescale_q(delayMs_, kMilliseconds, head->time_base);
    ptsPre_ = headPts + delayPts_;
    // The head's length on the 48 kHz clock; it appears only in the drop logs.
    durationPre_ = head->sample_rate > 0 ? av_rescale(head->nb_samples, 48000, head->sample_rate) : 0;
    return head;
}
