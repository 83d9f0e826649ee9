#pragma once

// Helpers of the recorder and pusher tests: real-time program output (canvas
// video and mixed audio as their producers make them) sent into a node's
// receivers or into canvas capture from test threads, and a thread-safe
// record of the node's signals.

#include "EncodeTestSupport.h"
#include "FramePoolManager.h"
#include "FrameUtils.h"
#include "VXSyncer.h"
#include "VXFFmpegHelper.h"
#include "app/code/controller/media/VXFrame.h"
#include "app/code/controller/media/VXMediaInterface.h"
#include "app/code/obs_core/CanvasCapture.h"
#include "support/LogCapture.h"
#include "support/QStringPrinter.h"

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavro::test::media {

constexpr int kCanvasWidth = 1280;
constexpr int kCanvasHeight = 720;
constexpr unsigned kCanvasIndex = 9999;
constexpr int kMixSamples = 960;

// Wall-clock milliseconds, the time line of the frames' pts.
inline std::int64_t wallMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A composed canvas picture: YUV420P with a block of its own, time base
// 1/1000, the canvas index.
inline vx::FramePtr canvasFrame(const AVFrame *picture, std::int64_t ptsMs)
{
    auto frame = std::make_shared<vx::Frame>(vx::FrameType::Video);
    frame->index = kCanvasIndex;
    frame->frame = cloneVideoFrame(picture);
    frame->frame->pts = ptsMs;
    frame->frame->time_base = AVRational{1, 1000};
    frame->pts = ptsMs;
    return frame;
}

// One mixer output frame: 20 ms of S32 stereo at 48 kHz with a 440 Hz tone,
// its samples in a block of their own.
inline vx::FramePtr mixFrame(std::int64_t ptsMs, bool xrun = false)
{
    AVFrame *tone = tavro::test::av::captureAudioFrame(kMixSamples, ptsMs);
    auto frame = std::make_shared<vx::Frame>(vx::FrameType::Audio);
    frame->frame = cloneAudioFrame(tone);
    frame->ownsSamples = true;
    frame->pts = ptsMs;
    frame->xrun = xrun;
    av_frame_free(&tone);
    return frame;
}

// The output settings of the tests: the canvas in, half its size out, which
// keeps the real-time encode light on a loaded machine.
inline EncoderConfig outputConfig()
{
    EncoderConfig config = tavro::test::av::smallConfig(kCanvasWidth / 2, kCanvasHeight / 2, 30);
    config.inWidth = kCanvasWidth;
    config.inHeight = kCanvasHeight;
    return config;
}

// Sends 30 pictures and 50 audio frames a second, in real time, to the
// handles it is given, until stopped or destroyed.
class OutputFeeder
{
public:
    OutputFeeder(vx::FrameSenderHandle video, vx::FrameSenderHandle audio) : video_(std::move(video)), audio_(std::move(audio))
    {
        picture_ = allocVideoFrame(kCanvasWidth, kCanvasHeight, AV_PIX_FMT_YUV420P);
        videoThread_ = std::thread([this] { runVideo(start_); });
        audioThread_ = std::thread([this] { runAudio(start_); });
    }
    ~OutputFeeder()
    {
        stop();
        av_freep(&picture_->data[0]);
        av_frame_free(&picture_);
    }
    OutputFeeder(const OutputFeeder &) = delete;
    OutputFeeder &operator=(const OutputFeeder &) = delete;

    void stop()
    {
        stopping_.store(true);
        if (videoThread_.joinable())
            videoThread_.join();
        if (audioThread_.joinable())
            audioThread_.join();
    }
    // The next audio frame is the first after a mixer xrun.
    void markXrun() { xrunNext_.store(true); }
    int audioSent() const { return audioSent_.load(); }
    int videoSent() const { return videoSent_.load(); }
    // The pts of the first frames; audio frame i has start + 20 i.
    std::int64_t startMs() const { return start_; }

private:
    void runVideo(std::int64_t start)
    {
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; !stopping_.load(); ++i) {
            std::this_thread::sleep_until(begin + std::chrono::microseconds(std::int64_t{i} * 1'000'000 / 30));
            tavro::test::av::fillPattern(picture_, i);
            if (const auto sender = video_.lock())
                sender->send(canvasFrame(picture_, start + (std::int64_t{i} * 1000 + 15) / 30));
            ++videoSent_;
        }
    }
    void runAudio(std::int64_t start)
    {
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; !stopping_.load(); ++i) {
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(i * 20));
            if (const auto sender = audio_.lock())
                sender->send(mixFrame(start + i * 20, xrunNext_.exchange(false)));
            ++audioSent_;
        }
    }
    vx::FrameSenderHandle video_;
    vx::FrameSenderHandle audio_;
    AVFrame *picture_ = nullptr;
    const std::int64_t start_ = wallMs();
    std::atomic<bool> stopping_{false};
    std::atomic<bool> xrunNext_{false};
    std::atomic<int> videoSent_{0};
    std::atomic<int> audioSent_{0};
    std::thread videoThread_;
    std::thread audioThread_;
};

// Canvas pictures of the given size through canvas capture's fan-out, 30 a
// second, from pooled buffers as the capture itself takes them (as the media
// engine's video thread hands them), and mixed audio into `audio`, until
// destroyed.
class CanvasFeeder
{
public:
    CanvasFeeder(CanvasCapture *canvas, vx::FrameSenderHandle audio, int width, int height)
        : audio_({}, std::move(audio))
    {
        thread_ = std::thread([this, canvas, width, height] {
            const auto begin = std::chrono::steady_clock::now();
            for (int i = 0; !stopping_.load(); ++i) {
                std::this_thread::sleep_until(begin + std::chrono::microseconds(std::int64_t{i} * 1'000'000 / 30));
                AVFrame *frame = FramePoolManager::getInstance()->getFrame(CanvasCapture::kPoolIndex, width, height);
                if (!frame)
                    continue;
                tavro::test::av::fillPattern(frame, i);
                frame->pts = wallMs();
                frame->time_base = AVRational{1, 1000};
                canvas->onVideoFrameComing(frame);
            }
        });
    }
    ~CanvasFeeder()
    {
        stopping_.store(true);
        thread_.join();
    }
    CanvasFeeder(const CanvasFeeder &) = delete;
    CanvasFeeder &operator=(const CanvasFeeder &) = delete;

private:
    OutputFeeder audio_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// The signals of a node, in the order they were emitted, from any thread.
class SignalLog
{
public:
    void add(QString entry)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(std::move(entry));
        changed_.notify_all();
    }
    std::vector<QString> entries() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }
    // The answers to starts and stops, without the reports of the
    // synchroniser's threads, which may come in between.
    std::vector<QString> answers() const
    {
        std::vector<QString> found;
        for (const QString &entry : entries())
            if (entry.startsWith("start ") || entry.startsWith("stop ") || entry == "empty")
                found.push_back(entry);
        return found;
    }
    std::vector<QString> startingWith(const QString &prefix) const
    {
        std::vector<QString> found;
        for (const QString &entry : entries())
            if (entry.startsWith(prefix))
                found.push_back(entry);
        return found;
    }
    bool waitFor(const QString &prefix, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (const QString &entry : entries_)
                if (entry.startsWith(prefix))
                    return true;
            return false;
        });
    }
    // Waits until the output `url` reported at least `ms` of written video.
    bool waitForTime(const QString &url, qulonglong ms, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (const QString &entry : entries_)
                if (entry.startsWith("time ") && entry.section(' ', 2) == url && entry.section(' ', 1, 1).toULongLong() >= ms)
                    return true;
            return false;
        });
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<QString> entries_;
};

// Records the reports and the stop answers that the recorder and the pusher
// share, with their arguments, in the log.
template <typename Node>
void recordReports(Node *node, SignalLog &log)
{
    QObject::connect(
        node, &Node::sigStopResp, node, [&log](const QString &url) { log.add(QStringLiteral("stop ") + url); },
        Qt::DirectConnection);
    QObject::connect(
        node, &Node::sigEventRecv, node,
        [&log](const QString &url, PusherEvent_E event, PusherErrType_E type, int code) {
            log.add(QStringLiteral("event %1 %2 %3 ").arg(int(event)).arg(int(type)).arg(code) + url);
        },
        Qt::DirectConnection);
    QObject::connect(
        node, &Node::sigTimeRecv, node,
        [&log](const QString &url, qulonglong ms) { log.add(QStringLiteral("time %1 ").arg(ms) + url); },
        Qt::DirectConnection);
}

// No line of the run holds one of the keys.
inline void expectNoKeyLogged(const tavro::test::LogCapture &log, const QStringList &keys)
{
    for (const tavro::test::LogCapture::Entry &entry : log.entries())
        for (const QString &key : keys)
            EXPECT_FALSE(entry.text.contains(key)) << entry.text.toStdString();
}

// The capture framework's own lines and FFmpeg's reach the Qt log, as in the
// program, so that a LogCapture sees every line of a run.
class FrameworkLogToQt
{
public:
    FrameworkLogToQt()
    {
        setAvLogSink([](const std::string &line, int) { qInfo().noquote() << QString::fromStdString(line); });
        VXFFmpegHelper::setFFmpegLogSink(
            [](const std::string &line) { qInfo().noquote() << QString::fromStdString(line); });
    }
    ~FrameworkLogToQt()
    {
        setAvLogSink(nullptr);
        VXFFmpegHelper::setFFmpegLogSink(nullptr);
    }
    FrameworkLogToQt(const FrameworkLogToQt &) = delete;
    FrameworkLogToQt &operator=(const FrameworkLogToQt &) = delete;
};

} // namespace tavro::test::media

