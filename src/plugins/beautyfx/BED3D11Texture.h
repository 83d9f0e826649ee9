#pragma once

// The textures shared between the media engine and the effect engine. The
// engine renders with its own GL context, so a shared texture here is a BGRA
// staging image that the engine copies frames into and out of, bound to a GL
// texture of the effect engine's context into which the image is uploaded
// and from which the result is read back (EffectHandle::setInput).

#include <cstdint>
#include <memory>
#include <vector>

namespace BYTED_EFFECT {

// CPU pixel layouts of the effect handle; the values are part of its interface.
enum pixel_format_type : int32_t {
    PIXEL_FORMAT_RGBA = 1,
    PIXEL_FORMAT_RGB = 2,
    PIXEL_FORMAT_BGRA = 3,
    PIXEL_FORMAT_BGR = 4,
    PIXEL_FORMAT_YUY2 = 5,
    PIXEL_FORMAT_I420 = 6,
};

// The media engine's graphics device: its EGL display and context, filled
// inside the engine's graphics context. No GL header is needed to hold one.
struct HostGraphicsDevice
{
    void *display = nullptr; // EGLDisplay
    void *context = nullptr; // EGLContext
};

// The engine-side object that copies frames between the engine's textures
// and the staging images; made by the engine's side, carried along here.
class HostFrameCopier
{
public:
    virtual ~HostFrameCopier() = default;
};

// A BGRA picture in system memory: width x height pixels, rows of width x 4
// bytes, no padding.
struct BEStagingImage
{
    BEStagingImage(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4) {}

    int width;
    int height;
    std::vector<uint8_t> pixels;
};

class BED3D11Texture
{
public:
    BED3D11Texture() = default;
    BED3D11Texture(const BED3D11Texture &) = default;
    BED3D11Texture &operator=(const BED3D11Texture &) = default;

    virtual int getWidth() = 0;
    virtual int getHeight() = 0;
    // The device the texture was made for.
    virtual std::shared_ptr<HostGraphicsDevice> getDevice() = 0;
    // The copier passed at creation.
    virtual std::shared_ptr<HostFrameCopier> getContext() = 0;
    // The staging image the engine copies frames into and out of.
    virtual std::shared_ptr<BEStagingImage> getTexture() = 0;
    virtual ~BED3D11Texture() = default;
};

} // namespace BYTED_EFFECT
