#pragma once

// The placeholder picture of the filter: "placeholder.png" beside the
// library, decoded with FFmpeg's PNG decoder and drawn, at its own size,
// centred on a black frame.

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;

namespace vx {

// A decoded picture: rows of blue, green, red and alpha bytes, tightly
// packed, top row first.
struct PlaceholderPicture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;
};

// The decoder of placeholder pictures. It is started for one generation of
// the placeholder frames and shut down after it.
class PictureDecoder
{
public:
    PictureDecoder() = default;
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder &) = delete;
    PictureDecoder &operator=(const PictureDecoder &) = delete;

    bool startup();
    // Reads and decodes the PNG file at `path`; false for a missing,
    // unreadable, oversized or undecodable file.
    bool load(const std::string &path, PlaceholderPicture *picture);
    void shutdown();

private:
    AVCodecContext *context_ = nullptr;
};

// Largest file and picture side accepted as a placeholder.
inline constexpr std::uint64_t kMaxPlaceholderFileBytes = 64ull << 20;
inline constexpr int kMaxPlaceholderSide = 8192;

// A width x height frame of packed blue, green, red bytes: black, with the
// picture at its own size centred on it (a picture larger than the frame
// shows its centre) and composited over black by its alpha. False when the
// frame cannot be allocated.
bool DrawPlaceholder(const PlaceholderPicture &picture, int width, int height, std::vector<std::uint8_t> *bgr);

} // namespace vx
