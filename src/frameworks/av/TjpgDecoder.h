#pragma once

// The fast path for MJPEG cameras: decodes one JPEG straight into the three
// planes of a YUV420P frame from the frame pool, without FFmpeg's decoder or
// a pixel-format conversion. Anything but 4:2:0 asks the owner to fall back
// to FFmpeg for good.

#include <cstdint>
#include <functional>
#include <string>

#include <turbojpeg.h>

struct AVFrame;

class TjpgDecoder
{
public:
    using LogFunction = std::function<void(const std::string &message, int code)>;

    explicit TjpgDecoder(LogFunction log);
    ~TjpgDecoder();

    TjpgDecoder(const TjpgDecoder &) = delete;
    TjpgDecoder &operator=(const TjpgDecoder &) = delete;

    bool isValid() const;
    // Decodes one complete JPEG of exactly width x height into dst's planes
    // at dst's line sizes. On failure nothing usable is left in dst.
    bool decode(const std::uint8_t *data, unsigned long size, AVFrame *dst, int width, int height);
    bool fallbackRequested() const;

private:
    // At most one message per five seconds, all kinds together.
    void logThrottled(const std::string &message);

    tjhandle handle_ = nullptr;
    bool fallbackRequested_ = false;
    std::int64_t lastLogNs_ = 0;
    LogFunction log_;
};
