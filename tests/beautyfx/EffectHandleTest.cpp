/*
 * Exercises effect handles made by the effect manager against the test build of the effect SDK,
 * whose journal records each SDK call with its arguments and calling thread. The fixture makes a
 * manager and a device host per test and clears the journal after that setup. TearDown destroys
 * every handle made through makeHandle before it drops the device and the manager, so a test calls
 * destroy() only when the release must happen mid-test. Frames are built by picture(), pushed
 * through setInput and read back from getOutputBuffer. They are compared with expected bytes or
 * with a reference handle's output, while thread counts, stderr and the engine log check the side
 * effects.
 */
#include "BEGLFunctions.h"

#include "BeautyTestSupport.h"
#include "IEffectManager.h"

#include <effect_sdk_test.h>

#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace BYTED_EFFECT;
using tavro::test::beauty::EngineLog;
using tavro::test::beauty::modelDir;
using tavro::test::beauty::journalCalls;
using tavro::test::beauty::nodePath;
using tavro::test::beauty::SdkCall;

namespace {

// Linux keeps at most 15 characters of a thread name, so this is the handle's GL thread name cut
// to that length; journal entries made on that thread carry exactly this string.
constexpr const char *kGlThreadName = "[BEAUTY][gl ren"; // as the system keeps it

// Adds nothing to HostFrameCopier: the tests only need an instance to pass to createD3D11Texture
// and to compare with getContext().
struct TestCopier : HostFrameCopier
{
};

// Bytes in the handle's output buffer for one frame: 3 per pixel for RGB/BGR, 1.5 for I420 (a full
// luma plane plus two quarter-size chroma planes), and 4 for every other format, so YUY2 comes out
// as 4-byte RGBA. For 8x4 I420 the result is 32*3/2 = 48.
size_t outputSize(pixel_format_type format, int width, int height)
{
    switch (format) {
    case PIXEL_FORMAT_RGB:
    case PIXEL_FORMAT_BGR:
        return size_t(width * height * 3);
    case PIXEL_FORMAT_I420:
        return size_t(width * height * 3 / 2);
    default:
        return size_t(width * height * 4);
    }
}

size_t inputSize(pixel_format_type format, int width, int height)
{
    // Only YUY2 input differs from its output size: it is packed at 2 bytes per pixel, so an 8x4
    // YUY2 frame is 64 bytes in and 128 bytes out.
    return format == PIXEL_FORMAT_YUY2 ? size_t(width * height * 2) : outputSize(format, width, height);
}

// A frame of the format whose bytes are all distinct enough to show a swap;
// the YUV layouts keep to colours inside the RGB range, with one chroma.
std::vector<uint8_t> picture(pixel_format_type format, int width, int height, int seed)
{
    std::vector<uint8_t> bytes(inputSize(format, width, height));
    // Each 4-byte YUY2 group is Y0 U Y1 V. The two lumas vary with seed and position inside
    // 60..199, while U and V stay at 110 and 150 for every pixel.
    if (format == PIXEL_FORMAT_YUY2) {
        for (size_t i = 0; i < bytes.size(); i += 4) {
            bytes[i] = uint8_t(60 + (seed * 37 + int(i)) % 140);
            bytes[i + 1] = 110;
            bytes[i + 2] = uint8_t(60 + (seed * 37 + int(i) + 50) % 140);
            bytes[i + 3] = 150;
        }
    } else if (format == PIXEL_FORMAT_I420) {
        // The luma plane varies, the next quarter-size plane (bytes up to luma*5/4) is U at 110
        // and the rest is V at 150. For 8x4 that is bytes 0..31 luma, 32..39 U and 40..47 V.
        const size_t luma = size_t(width * height);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = i < luma ? uint8_t(60 + (seed * 37 + int(i) * 3) % 140) : (i < luma * 5 / 4 ? 110 : 150);
    } else {
        // In packed RGB layouts the byte steps by 7 per position and by 41 per seed, wrapping
        // modulo 256, so neighbouring channels differ and a channel swap changes the bytes.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(seed * 41 + int(i) * 7);
    }
    return bytes;
}

// Converts YUY2 to RGBA with BT.601 limited-range coefficients. Each 4-byte group gives two pixels
// that share U (byte 1) and V (byte 3), taking Y from byte 0 and then from byte 2, and alpha is
// always 255.
std::vector<uint8_t> yuy2ToRgba(const std::vector<uint8_t> &yuy2)
{
    std::vector<uint8_t> rgba;
    // Clamps to 0..255 and rounds to the nearest integer before narrowing, so out-of-range results
    // saturate instead of wrapping.
    auto channel = [](double value) { return uint8_t(std::lround(std::clamp(value, 0.0, 255.0))); };
    for (size_t i = 0; i < yuy2.size(); i += 4) {
        for (int half = 0; half < 2; ++half) {
            const double y = 1.164 * (yuy2[i + size_t(half) * 2] - 16);
            const int u = yuy2[i + 1] - 128;
            const int v = yuy2[i + 3] - 128;
            rgba.insert(rgba.end(), {channel(y + 1.596 * v), channel(y - 0.392 * u - 0.813 * v),
                                     channel(y + 2.017 * u), 255});
        }
    }
    return rgba;
}

// Largest absolute per-byte difference. A size mismatch returns 256, which is above any possible
// byte difference, so every tolerance check fails on it.
int maxDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

int processCount()
{
    // Counts bef_effect_ai_process_texture entries in the journal, that is, the frames that
    // reached the SDK since the last clear or reset.
    return int(effect_sdk_test::calls("bef_effect_ai_process_texture").size());
}

int threadCount()
{
    int count = 0;
    // Each entry under /proc/self/task is one thread of this process, so this gives a live thread
    // count that shows whether initialisation started a thread.
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

class EffectHandleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skips the test when no GL is available. The exit-leak variable is cleared so that a
        // value left by an earlier test cannot keep SDK instances alive on destroy.
        BEAUTY_SKIP_WITHOUT_GL();
        unsetenv("TAVRO_BEAUTY_EXIT_LEAK");
        effect_sdk_test::reset();
        m_manager = createEffectManager();
        m_device = std::make_unique<tavro::test::beauty::DeviceHost>();
        // Clearing after the manager and device exist leaves only the calls made by the test body
        // in the journal.
        effect_sdk_test::clearJournal();
    }

    void TearDown() override
    {
        // Handles still listed are destroyed before the device host is reset, because they were
        // created bound to its display.
        for (IEffectHandle *handle : m_handles)
            m_manager->destroyEffectHandle(handle);
        m_device.reset();
        destroyEffectManager(m_manager);
    }

    // Handles are bound to the test's device display unless told otherwise.
    IEffectHandle *makeHandle() { return makeHandle(m_device->host()); }
    // Records every handle so that TearDown destroys it. The tests pass a null host to bind a
    // handle to the default display.
    IEffectHandle *makeHandle(HostGraphicsDevice *host)
    {
        m_handles.push_back(m_manager->createEffectHandle(host));
        return m_handles.back();
    }

    IEffectHandle *readyHandle(HostGraphicsDevice *host)
    {
        IEffectHandle *handle = makeHandle(host);
        // A failed initialize marks the test as failed but still returns the handle, so the test
        // goes on with it.
        EXPECT_TRUE(handle->initialize(modelDir().c_str(), 64, 64));
        return handle;
    }
    IEffectHandle *readyHandle()
    {
        IEffectHandle *handle = makeHandle();
        EXPECT_TRUE(handle->initialize(modelDir().c_str(), 64, 64));
        return handle;
    }

    void destroy(IEffectHandle *handle)
    {
        // Removes the handle from the list before destroying it, so TearDown does not destroy it a
        // second time. The handle must have come from makeHandle, or erase would be given end().
        m_handles.erase(std::find(m_handles.begin(), m_handles.end(), handle));
        m_manager->destroyEffectHandle(handle);
    }

    std::vector<uint8_t> process(IEffectHandle *handle, const std::vector<uint8_t> &frame, int width, int height,
                                 pixel_format_type format)
    {
        // Feeds one CPU frame and copies outputSize bytes from getOutputBuffer. With asynchronous
        // readback these bytes may belong to an earlier frame.
        handle->setInput(width, height, frame.data(), format);
        const uint8_t *output = handle->getOutputBuffer();
        return std::vector<uint8_t>(output, output + outputSize(format, width, height));
    }

    IEffectManager *m_manager = nullptr;
    std::unique_ptr<tavro::test::beauty::DeviceHost> m_device;
    std::vector<IEffectHandle *> m_handles;
};

} // namespace

TEST_F(EffectHandleTest, InitialiseWithoutAFolderStartsNothing)
{
    IEffectHandle *handle = makeHandle();
    const int threads = threadCount();
    // A null folder must fail before any thread is started or any SDK call is made.
    EXPECT_FALSE(handle->initialize(nullptr, 1280, 720));
    EXPECT_EQ(threadCount(), threads);
    EXPECT_TRUE(effect_sdk_test::journal().empty());
}

TEST_F(EffectHandleTest, AnEmptyFolderGivesAContextButNoSdkInstance)
{
    IEffectHandle *handle = makeHandle();
    // An empty folder succeeds without bef_effect_ai_create, yet the handle can still create a
    // shared texture, so its GL side works without an SDK instance.
    EXPECT_TRUE(handle->initialize("", 1920, 1080));
    EXPECT_TRUE(effect_sdk_test::calls("bef_effect_ai_create").empty());
    EXPECT_EQ(effect_sdk_test::liveHandles(), 0);
    auto texture = handle->createD3D11Texture(std::make_shared<HostGraphicsDevice>(), std::make_shared<TestCopier>(),
                                              16, 8);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), 16);
    handle->destroyD3D11Texture(texture.get());
}

TEST_F(EffectHandleTest, ARefusedModelReleasesTheInstanceAndSaysWhy)
{
    tavro::test::TempDir emptyModel;
    const std::string folder = emptyModel.path().toStdString();
    EngineLog log;
    IEffectHandle *handle = makeHandle();
    // The empty temporary folder holds no model, so the SDK's init fails.
    EXPECT_FALSE(handle->initialize(folder.c_str(), 640, 360));

    // Order on failure: create, set the render API, init, then destroy the instance right away.
    const std::vector<std::string> expected = {"bef_effect_ai_create", "bef_effect_ai_set_render_api",
                                               "bef_effect_ai_init", "bef_effect_ai_destroy"};
    EXPECT_EQ(effect_sdk_test::functionNames(), expected);
    // init receives the width, the height, the folder and an empty fourth argument, all recorded
    // as strings.
    EXPECT_EQ(effect_sdk_test::calls("bef_effect_ai_init").at(0).args,
              (std::vector<std::string>{"640", "360", folder, ""}));
    // The instance is destroyed on the GL thread, not on the test thread.
    EXPECT_EQ(effect_sdk_test::calls("bef_effect_ai_destroy").at(0).thread, kGlThreadName);
    EXPECT_EQ(effect_sdk_test::liveHandles(), 0);
    EXPECT_EQ(log.count("[volcengine-beauty] SDK error id=" + std::to_string(BEF_RESULT_RESOURCE_MISSING) +
                        ", EffectHandle::init: init effect handle failed, model_dir=" + folder),
              1);

    // A second call finds the GL thread running: the first result stands,
    // and nothing is initialised again.
    EXPECT_FALSE(handle->initialize(modelDir().c_str(), 1920, 1080));
    EXPECT_EQ(effect_sdk_test::calls("bef_effect_ai_init").size(), 1u);
}

TEST_F(EffectHandleTest, IdentityKeepsEveryCpuLayout)
{
    IEffectHandle *handle = readyHandle();
    const int width = 8;
    const int height = 4;
    struct Case
    {
        pixel_format_type format;
        int tolerance;
    };
    // Packed RGB layouts must come back byte for byte. YUY2 and I420 go through colour conversion,
    // so they may differ by 2 levels.
    const Case cases[] = {
        {PIXEL_FORMAT_RGBA, 0}, {PIXEL_FORMAT_RGB, 0},  {PIXEL_FORMAT_BGRA, 0},
        {PIXEL_FORMAT_BGR, 0},  {PIXEL_FORMAT_YUY2, 2}, {PIXEL_FORMAT_I420, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format));
        const std::vector<uint8_t> frame = picture(c.format, width, height, 1);
        // RGBA for YUY2 (BT.601, limited range); the input's own layout otherwise.
        const std::vector<uint8_t> expected = c.format == PIXEL_FORMAT_YUY2 ? yuy2ToRgba(frame) : frame;
        EXPECT_LE(maxDifference(process(handle, frame, width, height, c.format), expected), c.tolerance);
    }
}

TEST_F(EffectHandleTest, FormatsOutsideTheTableAndEmptyFramesAreIgnored)
{
    IEffectHandle *handle = readyHandle();
    const std::vector<uint8_t> frame(8 * 4 * 4, 100);
    // Formats 0 and 7 are outside the handled table, and zero width or null data also drop the
    // frame before any processing call.
    handle->setInput(8, 4, frame.data(), pixel_format_type(0));
    handle->setInput(8, 4, frame.data(), pixel_format_type(7));
    handle->setInput(0, 4, frame.data(), PIXEL_FORMAT_RGBA);
    handle->setInput(8, 4, nullptr, PIXEL_FORMAT_RGBA);
    EXPECT_EQ(processCount(), 0);
}

TEST_F(EffectHandleTest, AsynchronousReadbackLagsOneFrameAfterAFirstSynchronousRead)
{
    IEffectHandle *handle = readyHandle();
    IEffectHandle *reference = readyHandle();
    EXPECT_FALSE(handle->setAsyncReadback(true));

    const pixel_format_type formats[] = {PIXEL_FORMAT_RGBA, PIXEL_FORMAT_RGB,  PIXEL_FORMAT_BGR,
                                         PIXEL_FORMAT_BGRA, PIXEL_FORMAT_YUY2, PIXEL_FORMAT_I420};
    int width = 8;
    for (pixel_format_type format : formats) {
        SCOPED_TRACE("format " + std::to_string(format));
        // A new size makes new pixel pack buffers, so each format has a first read.
        width += 4;
        const int height = 4;
        std::vector<std::vector<uint8_t>> frames;
        std::vector<std::vector<uint8_t>> processed;
        // reference stays in synchronous readback, so it gives the true output of each of the
        // three frames.
        for (int seed = 0; seed < 3; ++seed) {
            frames.push_back(picture(format, width, height, seed + 2));
            processed.push_back(process(reference, frames.back(), width, height, format));
        }
        // The first frame at a new size is read synchronously, and each later call returns the
        // output of the frame before it.
        EXPECT_EQ(process(handle, frames[0], width, height, format), processed[0]) << "first: this frame";
        EXPECT_EQ(process(handle, frames[1], width, height, format), processed[0]) << "second: the first";
        EXPECT_EQ(process(handle, frames[2], width, height, format), processed[1]) << "third: the second";
    }
}

TEST_F(EffectHandleTest, ComposerNodeLists)
{
    const std::string a = nodePath("beauty_IOS_lite");
    const std::string b = nodePath("sharpen_IOS_lite");
    struct Case
    {
        const char *name;
        std::vector<std::string> paths;
        std::vector<std::string> tags;
        std::vector<SdkCall> calls;
        bool refused;
    };
    // Duplicates are dropped and keep their first tag, and empty paths are dropped. The tags
    // variant of set_nodes is used only when tags are given, and a load with timeout -1 follows
    // only a non-empty list. Fewer tags than paths makes no SDK call and logs the refusal once.
    const Case cases[] = {
        {"a repeated path keeps its first place and tag",
         {a, b, a},
         {"t1", "t2", "t3"},
         {{"bef_effect_ai_composer_set_nodes_with_tags", {"2", a, b, "t1", "t2"}},
          {"bef_effect_ai_load_resource_with_timeout", {"-1"}}},
         false},
        {"an empty path takes no place", {a, "", b}, {}, {{"bef_effect_ai_composer_set_nodes", {"2", a, b}},
                                                         {"bef_effect_ai_load_resource_with_timeout", {"-1"}}},
         false},
        {"an empty list clears and loads nothing", {}, {}, {{"bef_effect_ai_composer_set_nodes", {"0"}}}, false},
        {"fewer tags than paths", {a, b}, {"t1"}, {}, true},
    };
    IEffectHandle *handle = readyHandle();
    // One handle serves every case. The journal and the log are reset per case, so each case
    // compares only its own calls.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineLog log;
        effect_sdk_test::clearJournal();
        handle->setComposerNodes(c.paths, c.tags);
        EXPECT_EQ(journalCalls(), c.calls);
        EXPECT_EQ(log.count("[volcengine-beauty] composer nodes refused: 1 tags for 2 paths"), c.refused ? 1 : 0);
        EXPECT_EQ(log.count("SDK error"), 0);
    }
}

TEST_F(EffectHandleTest, SdkErrorsAreLoggedWithTheFunctionsName)
{
    IEffectHandle *handle = readyHandle();
    EngineLog log;
    // The failures are injected after initialisation, so only the two later calls return the error
    // ids.
    effect_sdk_test::setFailure("bef_effect_ai_composer_append_nodes_with_tags", -31);
    effect_sdk_test::setFailure("bef_effect_ai_set_intensity", -32);
    handle->appendComposerNodes({nodePath("beauty_IOS_lite")}, {"smooth"});
    handle->setFilterIntensity(0.5f);
    EXPECT_EQ(log.count("[volcengine-beauty] SDK error id=-31, bef_effect_ai_composer_append_nodes"), 1);
    EXPECT_EQ(log.count("[volcengine-beauty] SDK error id=-32, bef_effect_ai_set_intensity"), 1);
    // The intensity reaches the SDK as its second argument, formatted as "0.5".
    EXPECT_EQ(effect_sdk_test::calls("bef_effect_ai_set_intensity").at(0).args,
              (std::vector<std::string>{"12", "0.5"}));
}

TEST_F(EffectHandleTest, AfterStopNothingIsProcessed)
{
    IEffectHandle *handle = readyHandle();
    auto host = std::make_shared<HostGraphicsDevice>();
    auto copier = std::make_shared<TestCopier>();
    // Both textures are made before stop, so each form of setInput gets valid arguments
    // afterwards. After stop, creation returns null and neither form reaches process_texture.
    auto input = handle->createD3D11Texture(host, copier, 8, 4);
    auto output = handle->createD3D11Texture(host, copier, 8, 4);
    ASSERT_TRUE(input && output);

    handle->stop();
    EXPECT_EQ(handle->createD3D11Texture(host, copier, 8, 4), nullptr);
    const std::vector<uint8_t> frame(8 * 4 * 4, 100);
    handle->setInput(8, 4, frame.data(), PIXEL_FORMAT_RGBA);
    handle->setInput(input.get(), output.get());
    EXPECT_EQ(processCount(), 0);
}

TEST_F(EffectHandleTest, ExitLeakDecidesWhetherTheSdkInstanceIsDestroyed)
{
    const struct
    {
        const char *value; // null: unset
        bool destroyed;
    } cases[] = {{"1", false}, {"0", true}, {nullptr, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            setenv("TAVRO_BEAUTY_EXIT_LEAK", c.value, 1);
        else
            unsetenv("TAVRO_BEAUTY_EXIT_LEAK");
        effect_sdk_test::clearJournal();
        IEffectHandle *handle = readyHandle();
        const int live = effect_sdk_test::liveHandles();
        destroy(handle);
        const auto destroys = effect_sdk_test::calls("bef_effect_ai_destroy");
        ASSERT_EQ(destroys.size(), c.destroyed ? 1u : 0u);
        if (c.destroyed) {
            EXPECT_EQ(destroys[0].thread, kGlThreadName);
        }
        EXPECT_EQ(effect_sdk_test::liveHandles(), c.destroyed ? live - 1 : live);
    }
    // Leaves the variable unset so that later tests destroy their instances.
    unsetenv("TAVRO_BEAUTY_EXIT_LEAK");
}

namespace {

struct RecordingListener : IEffectOutputListener
{
    void onFrameProcessed(ProcessedFrameInfo *info, uint32_t outputTexture) override
    {
        // Copies width*height*4 bytes, so info->pixels must hold at least that much RGBA data.
        pixels.assign(info->pixels, info->pixels + size_t(info->width * info->height * 4));
        width = info->width;
        inputTexture = info->inputTexture;
        output = outputTexture;
    }
    std::vector<uint8_t> pixels;
    int width = 0;
    uint32_t inputTexture = 0;
    uint32_t output = 0;
};

} // namespace

TEST_F(EffectHandleTest, SharedTexturesCarryBgraBytesThroughTheEffect)
{
    IEffectHandle *handle = readyHandle();
    auto host = std::make_shared<HostGraphicsDevice>();
    auto copier = std::make_shared<TestCopier>();

    testing::internal::CaptureStderr();
    // Zero width returns null quietly, with nothing written to stderr.
    EXPECT_EQ(handle->createD3D11Texture(host, copier, 0, 4), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Wider than any GL texture may be: GL_INVALID_VALUE.
    testing::internal::CaptureStderr();
    EXPECT_EQ(handle->createD3D11Texture(host, copier, 1 << 20, 1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to create pbuffer from d3d share handle, err:1281\n");

    const int width = 8;
    const int height = 4;
    auto input = handle->createD3D11Texture(host, copier, width, height);
    auto output = handle->createD3D11Texture(host, copier, width, height);
    ASSERT_TRUE(input && output);
    EXPECT_EQ(input->getDevice(), host);
    EXPECT_EQ(input->getContext(), copier);

    // The host texture exposes its contents as a byte vector in BGRA order.
    std::vector<uint8_t> &in = input->getTexture()->pixels;
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i * 5 + 3);
    const uint8_t red[] = {0, 0, 255, 255}; // BGRA
    std::copy(std::begin(red), std::end(red), in.begin());

    RecordingListener listener;
    handle->setOutputListener(&listener);
    handle->setInput(input.get(), output.get());
    // The listener is cleared right after the call, yet its fields are checked afterwards, so the
    // callback has already run inside setInput.
    handle->setOutputListener(nullptr);

    // The identity effect keeps the BGRA bytes unchanged from the input texture to the output
    // texture.
    EXPECT_EQ(output->getTexture()->pixels, in);
    // What the effect sampled: red is red.
    ASSERT_EQ(listener.width, width);
    EXPECT_EQ(std::vector<uint8_t>(listener.pixels.begin(), listener.pixels.begin() + 4),
              (std::vector<uint8_t>{255, 0, 0, 255}));
    // The listener sees GL texture names: the input is non-zero and the output is a different
    // texture.
    EXPECT_NE(listener.inputTexture, 0u);
    EXPECT_NE(listener.output, listener.inputTexture);

    handle->destroyD3D11Texture(input.get());
    handle->destroyD3D11Texture(output.get());
}

// On the default display, which the handles initialise and terminate.
TEST_F(EffectHandleTest, ReleasingOneHandleKeepsAnotherOnTheSameDisplayWorking)
{
    // Both handles use the null host and so share the default display. Destroying the first must
    // not terminate the display the second still uses.
    IEffectHandle *first = readyHandle(nullptr);
    IEffectHandle *second = readyHandle(nullptr);
    const std::vector<uint8_t> frame = picture(PIXEL_FORMAT_RGBA, 8, 4, 5);
    EXPECT_EQ(process(first, frame, 8, 4, PIXEL_FORMAT_RGBA), frame);
    destroy(first);
    EngineLog log;
    EXPECT_EQ(process(second, frame, 8, 4, PIXEL_FORMAT_RGBA), frame);
    EXPECT_EQ(log.count("SDK error"), 0);
}

TEST_F(EffectHandleTest, TheEffectsOfTheNodesReachThePixels)
{
    IEffectHandle *handle = readyHandle();
    const std::string smoothNode = nodePath("beauty_IOS_lite");
    const std::string whitenNode = nodePath("whiten_clear_IOS_lite");
    const std::string sharpNode = nodePath("sharpen_IOS_lite");
    const std::string reshapeNode = nodePath("reshape_v8_lite");
    handle->setComposerNodes({smoothNode, whitenNode, sharpNode, reshapeNode},
                             {"smooth", "whiten", "sharp", "Face_ALL_nature"});

    const int width = 32;
    const int height = 32;
    std::vector<uint8_t> frame(size_t(width * height * 4));
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = (i % 4 == 3) ? 255 : uint8_t(40 + (i * 2654435761u >> 7) % 160);
    // Returns the mean and population variance of the first channel of each pixel only.
    auto stats = [](const std::vector<uint8_t> &rgba) {
        double sum = 0;
        double squares = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            sum += rgba[i];
            squares += double(rgba[i]) * rgba[i];
        }
        const double n = double(rgba.size() / 4);
        return std::pair<double, double>{sum / n, squares / n - (sum / n) * (sum / n)};
    };
    // The baseline is taken with the nodes set, before any key is raised.
    const auto [baseMean, baseVariance] = stats(process(handle, frame, width, height, PIXEL_FORMAT_RGBA));

    struct Case
    {
        std::string node;
        const char *key;
        int mean;     // -1 lower, 0 same, 1 higher
        int variance; // the same
    };
    const Case cases[] = {
        {whitenNode, "whiten", 1, 0},
        {smoothNode, "smooth", 0, -1},
        {sharpNode, "sharp", 0, 1},
        {reshapeNode, "Internal_Deform_Eye", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // Each key is raised to 0.8 for one frame and then reset to 0, so the cases do not add up.
        handle->updateComposerNode(c.node.c_str(), c.key, 0.8f);
        const std::vector<uint8_t> result = process(handle, frame, width, height, PIXEL_FORMAT_RGBA);
        handle->updateComposerNode(c.node.c_str(), c.key, 0.0f);
        const auto [mean, variance] = stats(result);
        // Whitening must lift the mean by more than 10 levels. Smoothing must halve the variance,
        // and sharpening must raise it by half.
        if (c.mean > 0) {
            EXPECT_GT(mean, baseMean + 10);
        }
        if (c.variance < 0) {
            EXPECT_LT(variance, baseVariance * 0.5);
        }
        if (c.variance > 0) {
            EXPECT_GT(variance, baseVariance * 1.5);
        }
        if (c.mean == 0 && c.variance == 0) {
            EXPECT_EQ(result, frame) << "no face model: reshaping changes no pixel";
        }
    }
}

namespace {

// Destroys its handle from inside a processing call, on the GL thread.
struct DestroyingListener : IEffectOutputListener
{
    // Runs inside setInput on the handle's GL thread and tries to destroy the handle from there.
    void onFrameProcessed(ProcessedFrameInfo *, uint32_t) override { manager->destroyEffectHandle(handle); }
    IEffectManager *manager = nullptr;
    IEffectHandle *handle = nullptr;
};

} // namespace

TEST_F(EffectHandleTest, TheManagerRefusesNullAndADestroyOnTheHandlesOwnThread)
{
    // A null handle and a null manager must both be ignored without a crash.
    m_manager->destroyEffectHandle(nullptr);
    destroyEffectManager(nullptr);

    IEffectHandle *handle = readyHandle();
    DestroyingListener listener;
    listener.manager = m_manager;
    listener.handle = handle;
    handle->setOutputListener(&listener);
    EngineLog log;
    const std::vector<uint8_t> frame(8 * 4 * 4, 90);
    handle->setInput(8, 4, frame.data(), PIXEL_FORMAT_RGBA);
    handle->setOutputListener(nullptr);
    // The destroy inside the callback is refused and logged once, so the handle stays in m_handles
    // and TearDown destroys it later.
    EXPECT_EQ(log.count("[volcengine-beauty] destroyEffectHandle refused on the handle's own GL thread"), 1);
    // Still alive and working.
    EXPECT_EQ(process(handle, frame, 8, 4, PIXEL_FORMAT_RGBA), frame);
}

TEST(EffectManagerWithoutLibraries, MakesHandlesWhoseInitialisationFails)
{
    // With library names that do not exist, GL cannot load. The manager and handle are still
    // created, but initialize fails with BEF_RESULT_NO_GL.
    setAngleLibraryNames("libEGL-not-here.so.1", "libGLESv2-not-here.so.2");
    effect_sdk_test::reset();
    const int live = effect_sdk_test::liveHandles();
    EngineLog log;
    IEffectManager *manager = createEffectManager();
    ASSERT_NE(manager, nullptr);
    IEffectHandle *handle = manager->createEffectHandle(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(handle->initialize(modelDir().c_str(), 1920, 1080));
    // stdout is captured only to keep the loader's messages out of the test output.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.count("[volcengine-beauty] SDK error id=" + std::to_string(BEF_RESULT_NO_GL) +
                        ", EffectHandle::init: init effect handle failed"),
              1);
    manager->destroyEffectHandle(handle);
    destroyEffectManager(manager);
    // No SDK instance is left behind by the failed handle.
    EXPECT_EQ(effect_sdk_test::liveHandles(), live);
    // Restores the real library names for the tests that follow.
    setAngleLibraryNames(kEglLibraryName, kGlesLibraryName);
}
