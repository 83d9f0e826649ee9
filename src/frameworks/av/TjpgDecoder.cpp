/*
 * Wraps one TurboJPEG decompressor handle that lives as long as the object. decode checks the JPEG
 * header against the expected size and 4:2:0 subsampling before it writes any planes. Any other
 * subsampling sets a sticky fallback flag, and every failure is logged through one shared
 * throttle.
 */
#include "TjpgDecoder.h"

#include "ffmpeg_compat.h"

#include <chrono>

namespace {
constexpr std::int64_t kLogIntervalNs = 5'000'000'000;
}

TjpgDecoder::TjpgDecoder(LogFunction log)
    : log_(std::move(log))
{
    // This is null on failure; isValid then reports false and decode returns false.
    handle_ = tjInitDecompress();
}

TjpgDecoder::~TjpgDecoder()
{
    if (handle_)
        tjDestroy(handle_);
}

bool TjpgDecoder::isValid() const
{
    return handle_ != nullptr;
}

bool TjpgDecoder::fallbackRequested() const
{
    return fallbackRequested_;
}

bool TjpgDecoder::decode(const std::uint8_t *data, unsigned long size, AVFrame *dst, int width, int height)
{
    if (!handle_)
        return false;
    int w = 0;
    int h = 0;
    int subsampling = -1;
    int colourspace = -1;
    if (tjDecompressHeader3(handle_, data, size, &w, &h, &subsampling, &colourspace) != 0) {
        logThrottled(std::string("[TJPG] header parse failed: ") + tjGetErrorStr2(handle_));
        return false;
    }
    if (w != width || h != height) {
        logThrottled("[TJPG] size mismatch: jpeg=" + std::to_string(w) + "x" + std::to_string(h) +
                     " expect=" + std::to_string(width) + "x" + std::to_string(height));
        return false;
    }
    // Nothing in this file clears the flag, so after one frame that is not 4:2:0 the owner can
    // stop calling decode.
    if (subsampling != TJSAMP_420) {
        logThrottled("[TJPG] unsupported subsampling=" + std::to_string(subsampling) + ", fallback to ffmpeg");
        fallbackRequested_ = true;
        return false;
    }
    unsigned char *planes[3] = {dst->data[0], dst->data[1], dst->data[2]};
    int strides[3] = {dst->linesize[0], dst->linesize[1], dst->linesize[2]};
    // The strides come from dst, so each plane's rows are written at the frame's own padded line
    // size; the last argument passes no flags.
    if (tjDecompressToYUVPlanes(handle_, data, size, planes, w, strides, h, 0) == 0)
        return true;
    logThrottled(std::string("[TJPG] decode failed: ") + tjGetErrorStr2(handle_));
    return false;
}

void TjpgDecoder::logThrottled(const std::string &message)
{
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // A lastLogNs_ of 0 means nothing has been logged yet. After a message at time t, messages at
    // t+1 s and t+4 s are dropped, and one at t+5 s passes.
    if (lastLogNs_ != 0 && now - lastLogNs_ < kLogIntervalNs)
        return;
    lastLogNs_ = now;
    if (log_)
        log_(message, -1);
}
