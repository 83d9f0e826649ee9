#pragma once

// Helpers of the capture framework's tests: generated media in memory, a log
// collector for the framework's (message, code) callbacks and a collector of
// delivered video frames.

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct AVFrame;

namespace tavro::test::av {

using Bytes = std::vector<std::uint8_t>;

// A picture that changes with the seed: gradients plus a moving square.
void fillPattern(AVFrame *frame, int seed);

// MJPEG frames (FFmpeg's encoder, yuvj420p or yuvj422p) in a NUT stream.
Bytes mjpegNut(int width, int height, int frames, AVPixelFormat format);
// Raw-video packets of the given sizes, declared as width x height of
// format, at the frame rate, in a NUT stream.
Bytes rawVideoNut(int width, int height, AVPixelFormat format, const std::vector<int> &packetSizes,
                  AVRational rate = {30, 1});
// One JPEG of the pattern (TurboJPEG), subsampling as TJSAMP_*.
Bytes jpeg(int width, int height, int subsampling, int seed = 0, int quality = 95);

bool writeFile(const std::string &path, const Bytes &bytes);

// Collects (message, code) pairs from any thread.
class LogCollector
{
public:
    std::function<void(const std::string &, int)> callback();
    std::vector<std::pair<std::string, int>> entries() const;
    // Messages that contain the text.
    std::vector<std::string> matching(const std::string &text) const;
    int count(const std::string &text) const { return static_cast<int>(matching(text).size()); }
    // The code of the first message that begins with the text; -999999 when none.
    int codeOf(const std::string &prefix) const;
    bool waitFor(const std::string &text, std::chrono::milliseconds timeout) const;
    // Index of the first message containing the text, -1 when none.
    int indexOf(const std::string &text) const;
    void clear();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::pair<std::string, int>> entries_;
};

// What a test keeps of a delivered frame.
struct FrameRecord
{
    int width = 0;
    int height = 0;
    int format = -1;
    std::int64_t pts = 0;
    AVRational timeBase{0, 1};
    int colorRange = 0;
    int colorspace = 0;
    bool pooled = false;
    // Mean of the luma plane.
    double lumaMean = 0.0;
};

// Takes frames from a frame callback, records them and gives them back to
// the pool of the index.
class FrameCollector
{
public:
    explicit FrameCollector(unsigned poolIndex) : poolIndex_(poolIndex) {}
    std::function<void(AVFrame *)> callback();
    std::vector<FrameRecord> frames() const;
    bool waitForCount(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    unsigned poolIndex_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<FrameRecord> frames_;
};

} // namespace tavro::test::av
