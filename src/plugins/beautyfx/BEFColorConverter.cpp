/*
 * Converts frames between pixel layouts on the GPU by drawing a full-screen quad through a
 * format-specific fragment shader. BEFColorConverter compiles a program from the virtual vertex
 * and fragment sources; render then binds the input texture, attaches the output texture to the
 * converter's framebuffer and draws. Subclasses supply only a shader, extra uniforms and a kind,
 * and the kind sets the viewport height. BEFConverterTask pairs one converter with its output
 * texture, and BEFConverterSet builds one task per conversion slot on first use. The free
 * functions size, create, fill and read back textures, and every GL call needs the effect context
 * to be current.
 */
#include "BEFColorConverter.h"

#include "BEGLContext.h"

#include <cstdio>
#include <new>
#include <string>

namespace BEF {

using namespace begl;
using BYTED_EFFECT::PIXEL_FORMAT_BGR;
using BYTED_EFFECT::PIXEL_FORMAT_BGRA;
using BYTED_EFFECT::PIXEL_FORMAT_I420;
using BYTED_EFFECT::PIXEL_FORMAT_RGB;
using BYTED_EFFECT::PIXEL_FORMAT_RGBA;
using BYTED_EFFECT::PIXEL_FORMAT_YUY2;

namespace {

// Kinds of converter; only the RGBA to I420 kind renders a taller viewport.
constexpr int kKindSwap = 0;
constexpr int kKindYuy2ToRgba = 2;
constexpr int kKindI420ToRgba = 3;
// render reads only this kind, which it uses for the taller I420 viewport; the other kinds only
// label the converter.
constexpr int kKindRgbaToI420 = 4;

// A flip negates the clip-space position on that axis and leaves the texture coordinates alone, so
// the picture is mirrored.
constexpr const char *kVertexShader = R"(
attribute vec3 attPosition;
attribute vec2 attUV;
varying vec2 textureCoordinate;
uniform float u_flipX;
uniform float u_flipY;
void main() {
    gl_Position = vec4(attPosition.x * u_flipX, attPosition.y * u_flipY, attPosition.z, 1.0);
    textureCoordinate = attUV;
}
)";

// Plain copy; BEFColorConverter itself uses it.
constexpr const char *kCopyShader = R"(
varying vec2 textureCoordinate;
uniform sampler2D u_inputTexture;
void main() {
    gl_FragColor = texture2D(u_inputTexture, textureCoordinate);
}
)";

// Swapping the red and blue channels is its own inverse, so both the BGRA to RGBA and the RGBA to
// BGRA converters use this shader.
constexpr const char *kSwapShader = R"(
varying vec2 textureCoordinate;
uniform sampler2D u_inputTexture;
void main() {
    gl_FragColor = texture2D(u_inputTexture, textureCoordinate).bgra;
}
)";

// Input: the YUY2 bytes as an RGBA texture of width W/2, each texel Y0 U Y1 V.
constexpr const char *kYuy2ToRgbaShader = R"(
varying vec2 textureCoordinate;
uniform sampler2D u_inputTexture;
uniform vec4 u_rangeMin;
uniform vec4 u_rangeMax;
uniform mat4 u_yuvMat;
uniform vec2 u_outputSize;
void main() {
    float x = textureCoordinate.x;
    float width = u_outputSize.x;
    float odd = floor(mod(x * width, 2.0));
    vec4 pair = texture2D(u_inputTexture, vec2(x + 0.5 / width - odd / width, textureCoordinate.y));
    vec4 yuv = vec4(odd < 0.5 ? pair.r : pair.b, pair.g, pair.a, 1.0);
    gl_FragColor = clamp(yuv, u_rangeMin, u_rangeMax) * u_yuvMat;
}
)";

// Input: the whole I420 buffer as one single-channel texture W wide and
// H * 3/2 high (Y rows, then the U plane, then the V plane, each chroma plane
// read as W-wide rows). Every byte is sampled at its texel's centre: with
// linear filtering anything else would blend neighbouring bytes, which for
// the chroma planes belong to other rows or to the other planes.
constexpr const char *kI420ToRgbaShader = R"(
varying vec2 textureCoordinate;
uniform sampler2D u_inputTexture;
uniform vec4 u_rangeMin;
uniform vec4 u_rangeMax;
uniform mat4 u_yuvMat;
uniform vec2 u_outputSize;
float byteAt(float offset, float width, float rows) {
    float row = floor((offset + 0.5) / width);
    float column = offset - row * width;
    return texture2D(u_inputTexture, vec2((column + 0.5) / width, (row + 0.5) / rows)).r;
}
void main() {
    float width = u_outputSize.x;
    float height = u_outputSize.y;
    float rows = floor(height * 3.0 / 2.0);
    float x = floor(textureCoordinate.x * width);
    float y = floor(textureCoordinate.y * height);
    float chromaWidth = floor(width / 2.0);
    float chroma = floor(y / 2.0) * chromaWidth + floor(x / 2.0);
    float luma = texture2D(u_inputTexture, vec2(textureCoordinate.x, (y + 0.5) / rows)).r;
    float u = byteAt(width * height + chroma, width, rows);
    float v = byteAt(width * height + chromaWidth * floor(height / 2.0) + chroma, width, rows);
    gl_FragColor = clamp(vec4(luma, u, v, 1.0), u_rangeMin, u_rangeMax) * u_yuvMat;
}
)";

// Output: a single-channel texture W wide and H * 3/2 high in I420 layout.
// Each U or V row holds two chroma rows: the left half, then the right half.
constexpr const char *kRgbaToI420Shader = R"(
varying vec2 textureCoordinate;
uniform sampler2D u_inputTexture;
uniform mat4 u_yuvMat;
uniform vec2 u_outputSize;
vec4 yuvAt(vec2 position) {
    vec4 c = texture2D(u_inputTexture, position);
    vec4 overWhite = vec4(1.0 - c.a + c.a * c.rgb, 1.0);
    return overWhite * u_yuvMat;
}
void main() {
    float x = textureCoordinate.x;
    float y = textureCoordinate.y;
    float side = x < 0.5 ? 0.0 : 1.0;
    float value;
    if (y < 2.0 / 3.0) {
        value = yuvAt(vec2(x, y * 3.0 / 2.0)).r;
    } else if (y < 5.0 / 6.0) {
        value = yuvAt(vec2((x - side / 2.0) * 2.0, (y - 2.0 / 3.0) * 6.0 + side / u_outputSize.y)).g;
    } else {
        value = yuvAt(vec2((x - side / 2.0) * 2.0, (y - 5.0 / 6.0) * 6.0 + side / u_outputSize.y)).b;
    }
    gl_FragColor = vec4(value);
}
)";

// Row-vector matrices, four floats per output component (c0, c1, c2, 1 in).
constexpr GLfloat kYuvToRgbBt709[16] = {
    1.16438401f, 0.0f,          1.79274094f,   -0.972944975f, //
    1.16438401f, -0.213248998f, -0.532908976f, 0.301483005f,  //
    1.16438401f, 2.11240196f,   0.0f,          -1.13340199f,  //
    0.0f,        0.0f,          0.0f,          1.0f,
};
// Selected when colorSpace is 2, which is the default the YUV converters set. Uploaded without
// transposing and applied as vector times matrix, each row of four gives one output channel, and
// the fourth entry is added through the constant 1 input.
constexpr GLfloat kYuvToRgbBt601[16] = {
    1.16438401f, 0.0f,          1.59602702f,   -0.874202013f, //
    1.16438401f, -0.391761988f, -0.812968016f, 0.531668007f,  //
    1.16438401f, 2.01723194f,   0.0f,          -1.08563101f,  //
    0.0f,        0.0f,          0.0f,          1.0f,
};
// The RGB to YUV matrices are used only by the I420 output converter, again one row per output
// channel.
constexpr GLfloat kRgbToYuvBt709[16] = {
    0.183f,  0.614f,  0.062f,  0.0625f, //
    -0.101f, -0.339f, 0.439f,  0.5f,    //
    0.439f,  -0.399f, -0.040f, 0.5f,    //
    0.0f,    0.0f,    0.0f,    1.0f,
};
constexpr GLfloat kRgbToYuvBt601[16] = {
    0.257f,  0.504f,  0.098f,  0.0625f, //
    -0.148f, -0.291f, 0.439f,  0.5f,    //
    0.439f,  -0.368f, -0.071f, 0.5f,    //
    0.0f,    0.0f,    0.0f,    1.0f,
};
// Returned for any colorSpace other than 1 or 2, so the values pass through the matrix unchanged.
constexpr GLfloat kIdentity[16] = {
    1.0f, 0.0f, 0.0f, 0.0f, //
    0.0f, 1.0f, 0.0f, 0.0f, //
    0.0f, 0.0f, 1.0f, 0.0f, //
    0.0f, 0.0f, 0.0f, 1.0f,
};

const GLfloat *matrixFor(int colorSpace, const GLfloat *bt709, const GLfloat *bt601)
{
    switch (colorSpace) {
    case 1:
        return bt709;
    case 2:
        return bt601;
    default:
        return kIdentity;
    }
}

// The shader name is returned even when compilation fails, and the caller deletes it either way.
// Success is reported only through *compiled.
GLuint compileShader(GLenum type, const std::string &source, bool *compiled)
{
    const GLuint shader = glCreateShader(type);
    const char *text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    *compiled = status == GL_TRUE;
    return shader;
}

// A zero name is skipped, and the name is reset to 0, so a second call deletes nothing.
void deleteTexture(GLuint &texture)
{
    if (texture)
        glDeleteTextures(1, &texture);
    texture = 0;
}

} // namespace

// --- BEFColorConverter

BEFColorConverter::BEFColorConverter()
{
    // render reads these values through parameter(); any nonzero value flips that axis.
    m_parameters["flipX"] = 0;
    m_parameters["flipY"] = 0;
}

// abandonGLObjects zeroes both names beforehand, so a converter that has been abandoned deletes
// nothing here.
BEFColorConverter::~BEFColorConverter()
{
    if (m_framebuffer)
        glDeleteFramebuffers(1, &m_framebuffer);
    if (m_program)
        glDeleteProgram(m_program);
}

void BEFColorConverter::abandonGLObjects()
{
    m_framebuffer = 0;
    m_program = 0;
}

const char *BEFColorConverter::vertexShaderSource() const
{
    return kVertexShader;
}

const char *BEFColorConverter::fragmentShaderSource() const
{
    return kCopyShader;
}

// A return of 0 lets render draw; any other value skips the draw.
int BEFColorConverter::setExtraUniforms()
{
    return 0;
}

// The framebuffer is created even when compilation fails. The fragment shader is compiled only
// after the vertex shader succeeds. The program keeps the shaders it linked, so both can be
// deleted at once. On failure the method returns -1, and m_program is either 0 or an unlinked
// program whose uniform lookups fail in render.
int BEFColorConverter::compileProgram()
{
    glGenFramebuffers(1, &m_framebuffer);
    bool vertexCompiled = false;
    bool fragmentCompiled = false;
    bool linked = false;
    const GLuint vertex = compileShader(GL_VERTEX_SHADER, vertexShaderSource(), &vertexCompiled);
    GLuint fragment = 0;
    // The precision line is prepended because GLSL ES fragment shaders have no default float
    // precision.
    if (vertexCompiled)
        fragment = compileShader(GL_FRAGMENT_SHADER, std::string("precision highp float;\n") + fragmentShaderSource(),
                                 &fragmentCompiled);
    if (vertexCompiled && fragmentCompiled) {
        m_program = glCreateProgram();
        glAttachShader(m_program, vertex);
        glAttachShader(m_program, fragment);
        glLinkProgram(m_program);
        GLint status = GL_FALSE;
        glGetProgramiv(m_program, GL_LINK_STATUS, &status);
        linked = status == GL_TRUE;
    }
    if (vertex)
        glDeleteShader(vertex);
    if (fragment)
        glDeleteShader(fragment);
    return linked ? 0 : -1;
}

// The caller's framebuffer binding is saved and restored. An output texture of 0 draws into the
// default framebuffer instead. If the program lacks any of the five standard names, nothing is
// bound or drawn. width and height are stored first because setExtraUniforms reads them as the
// shader's output size.
int BEFColorConverter::render(GLuint inputTexture, GLuint outputTexture, int width, int height)
{
    if (width < 1 || height < 1)
        return -1;
    m_width = width;
    m_height = height;
    GLint savedFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer);

    if (outputTexture) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outputTexture, 0);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    const GLint position = glGetAttribLocation(m_program, "attPosition");
    const GLint uv = glGetAttribLocation(m_program, "attUV");
    const GLint input = glGetUniformLocation(m_program, "u_inputTexture");
    const GLint flipX = glGetUniformLocation(m_program, "u_flipX");
    const GLint flipY = glGetUniformLocation(m_program, "u_flipY");
    if (position != -1 && uv != -1 && input != -1 && flipX != -1 && flipY != -1) {
        glUseProgram(m_program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, inputTexture);
        glUniform1i(input, 0);
        glUniform1f(flipX, parameter("flipX") != 0 ? -1.0f : 1.0f);
        glUniform1f(flipY, parameter("flipY") != 0 ? -1.0f : 1.0f);

        // The strip covers the whole clip space. The first vertex (-1,-1) gets UV (0,0), so the
        // bottom-left of the input lands at the bottom-left of the output.
        static const GLfloat positions[] = {-1.f, -1.f, 0.f, 1.f, -1.f, 0.f, -1.f, 1.f, 0.f, 1.f, 1.f, 0.f};
        static const GLfloat coordinates[] = {0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 1.f};
        GLuint vertexArray = 0;
        GLuint buffers[2] = {};
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, sizeof positions, positions, GL_STATIC_DRAW);
        glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(GLuint(position));
        glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, sizeof coordinates, coordinates, GL_STATIC_DRAW);
        glVertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(GLuint(uv));

        if (setExtraUniforms() == 0) {
            // For RGBA to I420 the viewport is 1.5 times taller, to hold the Y rows and then the U
            // and V planes. For example, 640x480 gives a 640x720 viewport; an odd height such as
            // 481 gives 721 rows.
            glViewport(0, 0, width, m_kind == kKindRgbaToI420 ? height * 3 / 2 : height);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        // Made per call, so dropped per call, drawn or not.
        glDisableVertexAttribArray(GLuint(position));
        glDisableVertexAttribArray(GLuint(uv));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDeleteBuffers(2, buffers);
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vertexArray);
        // Pending errors are read and dropped here, so render's return value covers only the calls
        // after this point.
        glGetError();
    }

    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    return int(glGetError());
}

// --- swaps

const char *BGRA_RGBAConverter::fragmentShaderSource() const
{
    return kSwapShader;
}

const char *RGBA_BGRAConverter::fragmentShaderSource() const
{
    return kSwapShader;
}

// --- YUV family

YUV_RGBAConverter::YUV_RGBAConverter()
{
    // videoRange 1 clamps the YUV input to narrower limited-range bounds before the matrix is
    // applied. Any other value clamps to 0..1, which leaves byte input unchanged. colorSpace 2
    // selects BT.601 in matrixFor.
    m_parameters["videoRange"] = 0;
    m_parameters["colorSpace"] = 2;
}

// Every uniform must exist or the method returns -1, and render then skips the draw. The order of
// the lookups matters to RGBA_I420Converter, whose program has no u_rangeMin.
int YUV_RGBAConverter::setExtraUniforms()
{
    glUseProgram(m_program);
    const GLint rangeMin = glGetUniformLocation(m_program, "u_rangeMin");
    if (rangeMin == -1)
        return -1;
    const GLint rangeMax = glGetUniformLocation(m_program, "u_rangeMax");
    if (rangeMax == -1)
        return -1;
    const GLint matrix = glGetUniformLocation(m_program, "u_yuvMat");
    if (matrix == -1)
        return -1;
    const GLint outputSize = glGetUniformLocation(m_program, "u_outputSize");
    if (outputSize == -1)
        return -1;

    if (parameter("videoRange") == 1) {
        glUniform4f(rangeMin, 0.0627451017f, 0.0627451017f, 0.0627451017f, 1.0f);
        glUniform4f(rangeMax, 0.921568632f, 0.941176474f, 0.941176474f, 1.0f);
    } else {
        glUniform4f(rangeMin, 0.0f, 0.0f, 0.0f, 1.0f);
        glUniform4f(rangeMax, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    glUniformMatrix4fv(matrix, 1, GL_FALSE, matrixFor(parameter("colorSpace"), kYuvToRgbBt709, kYuvToRgbBt601));
    // m_width and m_height are set by render before it calls this method, so the size passed to
    // the shader is that of the current frame.
    glUniform2f(outputSize, float(m_width), float(m_height));
    return 0;
}

YUY2_RGBAConverter::YUY2_RGBAConverter()
{
    // The kind only affects the viewport; YUY2 output keeps the full height.
    m_kind = kKindYuy2ToRgba;
}

const char *YUY2_RGBAConverter::fragmentShaderSource() const
{
    return kYuy2ToRgbaShader;
}

I420_RGBAConverter::I420_RGBAConverter()
{
    m_kind = kKindI420ToRgba;
}

const char *I420_RGBAConverter::fragmentShaderSource() const
{
    return kI420ToRgbaShader;
}

RGBA_I420Converter::RGBA_I420Converter()
{
    m_kind = kKindRgbaToI420;
}

const char *RGBA_I420Converter::fragmentShaderSource() const
{
    return kRgbaToI420Shader;
}

int RGBA_I420Converter::setExtraUniforms()
{
    // The range uniforms are not in this program, so this step stops early.
    YUV_RGBAConverter::setExtraUniforms();
    glUseProgram(m_program);
    const GLint matrix = glGetUniformLocation(m_program, "u_yuvMat");
    const GLint outputSize = glGetUniformLocation(m_program, "u_outputSize");
    if (matrix == -1 || outputSize == -1)
        return -1;
    // Same colorSpace codes as the input converters, so by default (2) RGB to YUV uses BT.601.
    glUniformMatrix4fv(matrix, 1, GL_FALSE, matrixFor(parameter("colorSpace"), kRgbToYuvBt709, kRgbToYuvBt601));
    glUniform2f(outputSize, float(m_width), float(m_height));
    return 0;
}

// BGR shares the swap converter with BGRA because textureLayout uploads BGR as GL_RGB, which the
// shader samples with alpha 1. RGB sources, any other destination and every other pair give
// nullptr.
std::unique_ptr<BEFColorConverter> createColorConverter(pixel_format_type source, pixel_format_type destination)
{
    if (destination == PIXEL_FORMAT_RGBA) {
        switch (source) {
        case PIXEL_FORMAT_BGRA:
        case PIXEL_FORMAT_BGR:
            return std::make_unique<BGRA_RGBAConverter>();
        case PIXEL_FORMAT_I420:
            return std::make_unique<I420_RGBAConverter>();
        case PIXEL_FORMAT_YUY2:
            return std::make_unique<YUY2_RGBAConverter>();
        default:
            return nullptr;
        }
    }
    if (source == PIXEL_FORMAT_RGBA && destination == PIXEL_FORMAT_I420)
        return std::make_unique<RGBA_I420Converter>();
    if (source == PIXEL_FORMAT_RGBA && destination == PIXEL_FORMAT_BGRA)
        return std::make_unique<RGBA_BGRAConverter>();
    return nullptr;
}

// --- BEFConverterTask

BEFConverterTask::BEFConverterTask(pixel_format_type source, pixel_format_type destination)
    : m_converter(createColorConverter(source, destination)), m_destination(destination)
{
    // The compile result is not checked. A task without a working converter still allocates and
    // returns its output texture, but nothing is drawn into it.
    if (m_converter)
        m_converter->compileProgram();
    m_outputTexture = createTexture();
}

BEFConverterTask::~BEFConverterTask()
{
    m_converter.reset();
    deleteTexture(m_outputTexture);
}

void BEFConverterTask::abandonGLObjects()
{
    if (m_converter)
        m_converter->abandonGLObjects();
    m_outputTexture = 0;
}

GLuint BEFConverterTask::run(GLuint inputTexture, int width, int height)
{
    // Storage is reallocated on every call in the destination layout. For example, an I420
    // destination at 640x480 becomes a GL_RED texture of 640x720.
    allocateTextureStorage(m_outputTexture, width, height, m_destination);
    if (m_converter)
        m_converter->render(inputTexture, m_outputTexture, width, height);
    return m_outputTexture;
}

// --- BEFConverterSet

BEFConverterSet::~BEFConverterSet()
{
    for (auto &task : m_tasks)
        task.reset();
    // The set owns the readback framebuffer only after createReadbackFramebuffer has run; before
    // that the name is 0 and nothing is deleted.
    if (m_readbackFramebuffer)
        glDeleteFramebuffers(1, &m_readbackFramebuffer);
}

void BEFConverterSet::createReadbackFramebuffer()
{
    glGenFramebuffers(1, &m_readbackFramebuffer);
}

void BEFConverterSet::abandonGLObjects()
{
    for (auto &task : m_tasks) {
        if (task)
            task->abandonGLObjects();
    }
    m_readbackFramebuffer = 0;
}

GLuint BEFConverterSet::convert(GLuint texture, pixel_format_type source, pixel_format_type destination, int width,
                                int height)
{
    // Slots: 0 for BGRA or BGR to RGBA, 1 for I420 to RGBA, 2 for RGBA to I420, 3 for RGBA to BGRA
    // and 4 for YUY2 to RGBA. A slot's task is built on its first use, so the first convert call
    // of each kind compiles a program in the current context.
    int slot = -1;
    if (destination == PIXEL_FORMAT_RGBA) {
        if (source == PIXEL_FORMAT_BGRA || source == PIXEL_FORMAT_BGR)
            slot = 0;
        else if (source == PIXEL_FORMAT_I420)
            slot = 1;
        else if (source == PIXEL_FORMAT_YUY2)
            slot = 4;
    } else if (source == PIXEL_FORMAT_RGBA) {
        if (destination == PIXEL_FORMAT_I420)
            slot = 2;
        else if (destination == PIXEL_FORMAT_BGRA)
            slot = 3;
    }
    // Unsupported pairs return kNoConvertedTexture, and no task is created for them.
    if (slot < 0)
        return kNoConvertedTexture;
    if (!m_tasks[slot])
        m_tasks[slot] = std::make_unique<BEFConverterTask>(source, destination);
    return m_tasks[slot]->run(texture, width, height);
}

// --- textures

TextureLayout textureLayout(pixel_format_type format, int width, int height)
{
    // The layout is the texture's format and size for width x height pixels. YUY2 packs two pixels
    // into one RGBA texel, so 640x480 becomes 320x480, and an odd width of 5 becomes 2 texels.
    // I420 keeps all three planes in one texture, so 640x480 becomes 640x720.
    switch (format) {
    case PIXEL_FORMAT_RGB:
    case PIXEL_FORMAT_BGR:
        return {GL_RGB, width, height};
    case PIXEL_FORMAT_YUY2:
        return {GL_RGBA, width / 2, height};
    case PIXEL_FORMAT_I420:
        // Mesa takes the unsized single-channel format as it is, also on GLES 3.
        return {GL_RED, width, height * 3 / 2};
    case PIXEL_FORMAT_RGBA:
    case PIXEL_FORMAT_BGRA:
    default:
        return {GL_RGBA, width, height};
    }
}

// The texture gets linear filtering and edge clamping but no storage; uploadTexture or
// allocateTextureStorage sizes it later.
GLuint createTexture()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// The internal format equals the pixel format, which gives unsized formats. A null data pointer
// only allocates storage. Errors from glTexImage2D are read and discarded.
void uploadTexture(const void *data, int width, int height, GLuint texture, pixel_format_type format)
{
    const TextureLayout layout = textureLayout(format, width, height);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(layout.format), layout.width, layout.height, 0, layout.format,
                 GL_UNSIGNED_BYTE, data);
    glGetError();
    glBindTexture(GL_TEXTURE_2D, 0);
}

void allocateTextureStorage(GLuint texture, int width, int height, pixel_format_type format)
{
    uploadTexture(nullptr, width, height, texture, format);
}

// destination must hold width x rows bytes for I420 and four times that otherwise. For example,
// I420 at 640x480 needs 640 x 720 = 460800 bytes, and RGBA at the same size needs 1228800. The
// caller's framebuffer binding is restored afterwards; the viewport stays set to the read size.
void readTexturePixels(BEFConverterSet *converterSet, GLuint texture, void *destination, int width, int height,
                       pixel_format_type format)
{
    // The implementation's read format of a single-channel attachment is
    // GL_RED on Mesa, so I420 reads back as single bytes.
    const bool i420 = format == PIXEL_FORMAT_I420;
    const GLenum glFormat = i420 ? GL_RED : GL_RGBA;
    const int rows = i420 ? height * 3 / 2 : height;
    GLint savedFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, converterSet ? converterSet->readbackFramebuffer() : 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glViewport(0, 0, width, rows);
    glReadPixels(0, 0, width, rows, glFormat, GL_UNSIGNED_BYTE, destination);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
}

// Each pixel is composited over white and alpha is dropped, keeping the channel order. Example: a
// value of 100 with alpha 128 gives a = 0.50196, then 100 x 0.50196 = 50.2 plus background 127.0,
// which truncates to 177. destination must hold width x height x 3 bytes.
void packRGBAToRGB(const uint8_t *source, uint8_t *destination, int width, int height)
{
    const size_t pixels = size_t(width) * size_t(height);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t *in = source + i * 4;
        uint8_t *out = destination + i * 3;
        const float alpha = float(in[3] / 255.0);
        const double background = (1.0 - alpha) * 255.0;
        for (int c = 0; c < 3; ++c)
            out[c] = uint8_t(double(float(in[c]) * alpha) + background);
    }
}

// Returns the staging image together with a GL texture of the same size with RGBA storage, or
// {nullptr, 0} on any failure. The context argument is unused. The caller owns the GL texture and
// must delete it in the GL context. For example, a 1920x1080 frame allocates 8294400 staging
// bytes.
std::pair<std::shared_ptr<BYTED_EFFECT::BEStagingImage>, GLuint>
createSharedTexture(BYTED_EFFECT::BEGLContext &, std::shared_ptr<BYTED_EFFECT::HostGraphicsDevice> device,
                    std::shared_ptr<BYTED_EFFECT::HostFrameCopier> deviceContext, int width, int height)
{
    if (!device || !deviceContext || width <= 0 || height <= 0)
        return {nullptr, 0};
    std::shared_ptr<BYTED_EFFECT::BEStagingImage> image;
    try {
        image = std::make_shared<BYTED_EFFECT::BEStagingImage>(width, height);
    } catch (const std::bad_alloc &) {
        std::fputs("Failed to create D3D11 texture.\n", stderr);
        return {nullptr, 0};
    }
    GLuint texture = createTexture();
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const GLenum error = glGetError();
    glBindTexture(GL_TEXTURE_2D, 0);
    // A zero texture name and a GL error are treated alike. The texture is deleted and the image
    // is dropped when the function returns.
    if (!texture || error != GL_NO_ERROR) {
        std::fprintf(stderr, "Failed to create pbuffer from d3d share handle, err:%u\n", unsigned(error));
        deleteTexture(texture);
        return {nullptr, 0};
    }
    return {std::move(image), texture};
}

} // namespace BEF

namespace BYTED_EFFECT {

// The shared pointers are moved in, so the object becomes one owner of the staging image, the
// device and the copier; the GL texture name is only stored.
BED3D11TexturePrivate::BED3D11TexturePrivate(int width, int height, GLuint glTexture,
                                             std::shared_ptr<BEStagingImage> texture,
                                             std::shared_ptr<HostGraphicsDevice> device,
                                             std::shared_ptr<HostFrameCopier> context)
    : m_width(width), m_height(height), m_glTexture(glTexture), m_texture(std::move(texture)),
      m_device(std::move(device)), m_context(std::move(context))
{
}

// Members go context, device, texture; the GL name belongs to the GL thread.
BED3D11TexturePrivate::~BED3D11TexturePrivate() = default;

} // namespace BYTED_EFFECT
