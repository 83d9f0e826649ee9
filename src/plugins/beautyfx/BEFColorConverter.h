#pragma once

// GPU services of the effect handle, all used on its GL thread with its
// context current: the colour converters (small GLES programs turning one
// texture layout into another), the per-pair converter task and the
// handle's converter set, texture upload, storage and readback, the RGBA to
// RGB packing, and the shared textures.

#include "BEGLFunctions.h"

#include "BED3D11Texture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace BYTED_EFFECT {
class BEGLContext;
}

namespace BEF {

using BYTED_EFFECT::pixel_format_type;

// What BEFConverterSet::convert answers for a pair outside its table.
inline constexpr GLuint kNoConvertedTexture = 0xFFFFFFFFu;

class BEFColorConverter
{
public:
    BEFColorConverter();
    virtual ~BEFColorConverter();

    BEFColorConverter(const BEFColorConverter &) = delete;
    BEFColorConverter &operator=(const BEFColorConverter &) = delete;

    // Draws inputTexture into outputTexture (0: the bound framebuffer 0) at
    // width x height. The result of glGetError, or -1 for a size below 1.
    virtual int render(GLuint inputTexture, GLuint outputTexture, int width, int height);
    virtual const char *vertexShaderSource() const;
    virtual const char *fragmentShaderSource() const;
    virtual int setExtraUniforms();

    // 0 when the program linked, else -1.
    int compileProgram();
    // A parameter's value; an absent name is added with 0.
    int &parameter(const std::string &name) { return m_parameters[name]; }
    int kind() const { return m_kind; }
    GLuint program() const { return m_program; }

    // Forgets the GL names without deleting them, for when the context that
    // owns them is not current (they go with the context).
    void abandonGLObjects();

protected:
    GLuint m_framebuffer = 0;
    GLuint m_program = 0;
    int m_width = 0;
    int m_height = 0;
    std::unordered_map<std::string, int> m_parameters;
    int m_kind = 0;
};

class BGRA_RGBAConverter : public BEFColorConverter
{
public:
    const char *fragmentShaderSource() const override;
};

class RGBA_BGRAConverter : public BEFColorConverter
{
public:
    const char *fragmentShaderSource() const override;
};

class YUV_RGBAConverter : public BEFColorConverter
{
public:
    YUV_RGBAConverter();
    int setExtraUniforms() override;
};

class YUY2_RGBAConverter : public YUV_RGBAConverter
{
public:
    YUY2_RGBAConverter();
    const char *fragmentShaderSource() const override;
};

class I420_RGBAConverter : public YUV_RGBAConverter
{
public:
    I420_RGBAConverter();
    const char *fragmentShaderSource() const override;
};

class RGBA_I420Converter : public YUV_RGBAConverter
{
public:
    RGBA_I420Converter();
    const char *fragmentShaderSource() const override;
    int setExtraUniforms() override;
};

// The converter of the converter set's table for the pair, or none.
std::unique_ptr<BEFColorConverter> createColorConverter(pixel_format_type source, pixel_format_type destination);

// One converter with its output texture.
class BEFConverterTask
{
public:
    BEFConverterTask(pixel_format_type source, pixel_format_type destination);
    ~BEFConverterTask();

    BEFConverterTask(const BEFConverterTask &) = delete;
    BEFConverterTask &operator=(const BEFConverterTask &) = delete;

    // Converts into the output texture, sized for the destination format, and
    // returns its name.
    GLuint run(GLuint inputTexture, int width, int height);
    void abandonGLObjects();

private:
    std::unique_ptr<BEFColorConverter> m_converter;
    GLuint m_outputTexture = 0;
    pixel_format_type m_destination;
};

// One handle's converters, made on first use, and its readback framebuffer.
class BEFConverterSet
{
public:
    BEFConverterSet() = default;
    // Deletes the made tasks and the readback framebuffer: the owning
    // context must be current, unless abandonGLObjects ran first.
    ~BEFConverterSet();

    BEFConverterSet(const BEFConverterSet &) = delete;
    BEFConverterSet &operator=(const BEFConverterSet &) = delete;

    void createReadbackFramebuffer();
    GLuint readbackFramebuffer() const { return m_readbackFramebuffer; }

    // The converted texture's name; kNoConvertedTexture for a pair outside
    // the table, without touching GL.
    GLuint convert(GLuint texture, pixel_format_type source, pixel_format_type destination, int width, int height);
    void abandonGLObjects();

private:
    static constexpr int kSlots = 5;
    std::unique_ptr<BEFConverterTask> m_tasks[kSlots];
    GLuint m_readbackFramebuffer = 0;
};

// --- textures

// How a CPU frame of a format lies in a texture: GL format (internal and
// external, GL_UNSIGNED_BYTE) and texture size.
struct TextureLayout
{
    GLenum format = GL_RGBA;
    int width = 0;
    int height = 0;
};
TextureLayout textureLayout(pixel_format_type format, int width, int height);

// A new texture with linear filtering and edge clamping, left unbound.
GLuint createTexture();
// Level 0 from the layout table; data may be null to allocate only.
void uploadTexture(const void *data, int width, int height, GLuint texture, pixel_format_type format);
void allocateTextureStorage(GLuint texture, int width, int height, pixel_format_type format);
// Reads a texture into memory: I420 as height x 3/2 rows of single bytes,
// every other format as height rows of RGBA pixels (width x 4 bytes).
void readTexturePixels(BEFConverterSet *converterSet, GLuint texture, void *destination, int width, int height,
                       pixel_format_type format);
// Composites 4-byte pixels over white into 3-byte pixels, keeping the order.
void packRGBAToRGB(const uint8_t *source, uint8_t *destination, int width, int height);

// A staging image with a GL texture of its size in the current context, or
// (null, 0). Takes the two references and drops them before returning.
std::pair<std::shared_ptr<BYTED_EFFECT::BEStagingImage>, GLuint>
createSharedTexture(BYTED_EFFECT::BEGLContext &glContext, std::shared_ptr<BYTED_EFFECT::HostGraphicsDevice> device,
                    std::shared_ptr<BYTED_EFFECT::HostFrameCopier> deviceContext, int width, int height);

} // namespace BEF

namespace BYTED_EFFECT {

class BED3D11TexturePrivate : public BED3D11Texture
{
public:
    BED3D11TexturePrivate(int width, int height, GLuint glTexture, std::shared_ptr<BEStagingImage> texture,
                          std::shared_ptr<HostGraphicsDevice> device, std::shared_ptr<HostFrameCopier> context);
    ~BED3D11TexturePrivate() override;

    int getWidth() override { return m_width; }
    int getHeight() override { return m_height; }
    std::shared_ptr<HostGraphicsDevice> getDevice() override { return m_device; }
    std::shared_ptr<HostFrameCopier> getContext() override { return m_context; }
    std::shared_ptr<BEStagingImage> getTexture() override { return m_texture; }

    // The name through which the effect handle samples and renders the image.
    GLuint glTexture() const { return m_glTexture; }

private:
    int m_width;
    int m_height;
    GLuint m_glTexture;
    std::shared_ptr<BEStagingImage> m_texture;
    std::shared_ptr<HostGraphicsDevice> m_device;
    std::shared_ptr<HostFrameCopier> m_context;
};

} // namespace BYTED_EFFECT
