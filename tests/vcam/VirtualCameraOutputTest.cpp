// The program's virtual-camera output: its registration check, its COM
// self-test against the file registry and the filter library and its check
// of the loopback node, the frame block it announces and writes, the
// v4l2loopback node it feeds, and the whole road from the engine's canvas to
// a host of the filter library, also switched through the media controller.
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/controller/media/WinVirtualCamera.h"
#include "app/code/model/UIToAVConverter.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/obs_core/CanvasCapture.h"

#include "FilterHost.h"
#include "VcamTestSupport.h"
#include "support/FakeV4l2Device.h"
#include "support/LogCapture.h"
#include "support/ObsEngine.h"
#include "support/SysfsTree.h"
#include "dllmain.h"

#include <obs.hpp>

#include "dshow/combaseapi.h"
#include "dshow/winreg.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
}

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

struct WinVirtualCameraTestAccess
{
    static std::unique_ptr<WinVirtualCamera> create() { return std::unique_ptr<WinVirtualCamera>(new WinVirtualCamera); }
};

namespace {

using namespace std::chrono_literals;
using namespace tavro::test;

const std::u16string kClassKey64 = u"SOFTWARE\\Classes\\CLSID\\{4A197D07-74F1-4730-AA47-3267604D0857}";
const std::u16string kClassKey32 = u"SOFTWARE\\Classes\\WOW6432Node\\CLSID\\{4A197D07-74F1-4730-AA47-3267604D0857}";
constexpr auto kSlowMachine = 60s;

std::u16string utf16(const QString &text)
{
    return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
}

// The class key of one view; `server` set: its InprocServer32 default value.
void registerView(const std::u16string &classKey, const std::optional<QString> &server)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, classKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (server) {
        HKEY serverKey = nullptr;
        ASSERT_EQ(RegCreateKeyExW(key, u"InprocServer32", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                  &serverKey, nullptr),
                  ERROR_SUCCESS);
        const std::u16string value = utf16(*server);
        ASSERT_EQ(RegSetValueExW(serverKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                 DWORD((value.size() + 1) * sizeof(char16_t))),
                  ERROR_SUCCESS);
        RegCloseKey(serverKey);
    }
    RegCloseKey(key);
}

void unregisterAll()
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassKey64.c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassKey32.c_str());
}

// A frame as a producer of unpooled frames hands it on: its planes, with
// the strides of `source`, in one buffer that the frame frees.
vx::FramePtr canvasFrame(const AVFrame *source)
{
    auto frame = std::make_shared<vx::Frame>(vx::FrameType::Video);
    AVFrame *copy = av_frame_alloc();
    copy->width = source->width;
    copy->height = source->height;
    copy->format = source->format;
    const int rows[3] = {source->height, (source->height + 1) / 2, (source->height + 1) / 2};
    std::size_t total = 0;
    for (int plane = 0; plane < 3; ++plane)
        total += std::size_t(source->linesize[plane]) * std::size_t(rows[plane]);
    auto *buffer = static_cast<std::uint8_t *>(av_malloc(total));
    for (int plane = 0; plane < 3; ++plane) {
        const std::size_t bytes = std::size_t(source->linesize[plane]) * std::size_t(rows[plane]);
        std::memcpy(buffer, source->data[plane], bytes);
        copy->data[plane] = buffer;
        copy->linesize[plane] = source->linesize[plane];
        buffer += bytes;
    }
    frame->frame = copy;
    return frame;
}

// A frame of a size with no pixels: enough for a write the block refuses.
vx::FramePtr emptyFrame(int width, int height)
{
    auto frame = std::make_shared<vx::Frame>(vx::FrameType::Video);
    frame->frame = av_frame_alloc();
    frame->frame->width = width;
    frame->frame->height = height;
    frame->frame->format = 0;
    return frame;
}

// Sends without ever letting the receiver's queue drop a frame.
void sendUndropped(const vx::FrameSenderHandle &receiver, vx::FramePtr frame)
{
    const std::shared_ptr<vx::FrameSender> sender = receiver.lock();
    ASSERT_TRUE(sender);
    for (int i = 0; i < 10000 && sender->size() >= 16; ++i)
        std::this_thread::sleep_for(1ms);
    sender->send(frame);
}

bool waitForBlockFrame(const std::vector<std::uint8_t> &expected, int width, int height)
{
    BlockView block;
    for (int i = 0; i < 5000; ++i) {
        if (block.valid() && vx::LoadFlag(block->readable) && block->frame.width == std::uint32_t(width)
            && block->frame.height == std::uint32_t(height)
            && std::memcmp(block->frame.data, expected.data(), expected.size()) == 0)
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// -- registration check and self-test ---------------------------------------

struct RegistrationCase
{
    const char *name;
    // Per view: no key (nullopt), a key without a server (empty), or the
    // server path (relative names lie in the case's own folder).
    std::optional<QString> server64;
    std::optional<QString> server32;
    bool registered;
    const char *warning; // the view the warning names, or null
};

void PrintTo(const RegistrationCase &c, std::ostream *out)
{
    *out << c.name;
}

class vcamRegistration : public ::testing::TestWithParam<RegistrationCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
    }
    void TearDown() override
    {
        QDir::setCurrent(previous);
        unregisterAll();
    }

    // Resolves the placeholders of a case: "@expected" is the expected
    // place of the 64-bit library, "@elsewhere" a file in the folder,
    // "@expectedInOtherCase" the expected place in other letters and with
    // backslashes (a file of that relative name is made in the folder), and
    // "@missing" a file that does not exist.
    std::optional<QString> resolve(const std::optional<QString> &server)
    {
        if (!server || server->isEmpty())
            return server;
        if (*server == "@expected")
            return virtualCameraExpectedPath64();
        if (*server == "@elsewhere") {
            const QString path = folder.filePath("elsewhere/tavro_virtual_camera_x64.so");
            QDir().mkpath(folder.filePath("elsewhere"));
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            return path;
        }
        if (*server == "@expectedInOtherCase") {
            QString other = virtualCameraExpectedPath64().toUpper();
            other.replace('/', '\\');
            QFile file(folder.filePath(other));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            return other;
        }
        if (*server == "@missing")
            return folder.filePath("gone/tavro_virtual_camera_x64.so");
        return server;
    }

    QTemporaryDir folder;
    QString previous;
    // The camera's loopback check touches no real video node.
    SysfsTree sysfs;
    FakeV4l2Device v4l2;
    LogCapture log;
};

TEST_P(vcamRegistration, ReadsBothViewsAndWarnsOnlyAboutAnotherPlace)
{
    const RegistrationCase &c = GetParam();
    // The library the build places beside the program is the expected one.
    ASSERT_TRUE(QFileInfo(virtualCameraExpectedPath64()).isFile()) << virtualCameraExpectedPath64().toStdString();
    const std::optional<QString> server64 = resolve(c.server64);
    const std::optional<QString> server32 = resolve(c.server32);
    if (server64)
        registerView(kClassKey64, server64->isEmpty() ? std::nullopt : server64);
    if (server32)
        registerView(kClassKey32, server32->isEmpty() ? std::nullopt : server32);

    const auto camera = WinVirtualCameraTestAccess::create();
    log.clear();
    EXPECT_EQ(camera->isRegistered(), c.registered);

    const QStringList check = log.matching(QtInfoMsg, "WinVirtualCamera: registry check, 64-bit:");
    ASSERT_EQ(check.size(), 1);
    // As the log quotes it: backslashes escaped.
    auto shown = [](const std::optional<QString> &server) {
        QString text = !server ? QString() : server->isEmpty() ? QStringLiteral("<InprocServer32 missing>") : *server;
        return text.replace("\\", "\\\\");
    };
    EXPECT_TRUE(check[0].contains("dll: \"" + shown(server64) + "\" 32-bit:")) << check[0].toStdString();
    EXPECT_TRUE(check[0].endsWith("dll: \"" + shown(server32) + "\"")) << check[0].toStdString();

    const QStringList warnings = log.matching(QtWarningMsg, "registration points outside current install dir");
    if (!c.warning) {
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    } else {
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].startsWith(QString("WinVirtualCamera: ") + c.warning)) << warnings[0].toStdString();
        EXPECT_TRUE(warnings[0].contains("expected:")) << warnings[0].toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, vcamRegistration,
    ::testing::Values(
        RegistrationCase{"NoKey", std::nullopt, std::nullopt, false, nullptr},
        RegistrationCase{"NoServerValue", QString(), std::nullopt, false, nullptr},
        RegistrationCase{"AtTheExpectedPlace", QString("@expected"), std::nullopt, true, nullptr},
        RegistrationCase{"Elsewhere", QString("@elsewhere"), std::nullopt, true,
                         "64-bit registration points outside"},
        RegistrationCase{"OtherCaseAndSeparators", QString("@expectedInOtherCase"), std::nullopt, true, nullptr},
        RegistrationCase{"MissingFile", QString("@missing"), std::nullopt, false, nullptr},
        RegistrationCase{"Only32BitElsewhere", std::nullopt, QString("@elsewhere"), true,
                         "32-bit registration points outside"}),
    [](const ::testing::TestParamInfo<RegistrationCase> &info) { return info.param.name; });

class vcamSelfTest : public ::testing::Test
{
protected:
    void TearDown() override { unregisterAll(); }
    ScopedBlockName blockName;
    SysfsTree sysfs;
    FakeV4l2Device v4l2;
    LogCapture log;
};

TEST_F(vcamSelfTest, CreatesTheRegisteredFilterAndUnloadsItAgain)
{
    registerView(kClassKey64, QString(TAVRO_VCAM_LIBRARY));
    const auto camera = WinVirtualCameraTestAccess::create();
    EXPECT_EQ(log.count(QtInfoMsg, "WinVirtualCamera: virtual camera is registered"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "WinVirtualCamera: self-test passed, filter can be loaded by DirectShow apps"), 1);
    EXPECT_EQ(log.count(QtCriticalMsg, "self-test FAILED"), 0);
    EXPECT_FALSE(tavro::dshow::IsServerLibraryLoaded(TAVRO_VCAM_LIBRARY));
    // The library was really loaded: it logged its host.
    EXPECT_NE(readFilterLog().find("Caller started or restarted with PID: " + std::to_string(::getpid())),
              std::string::npos);
}

TEST_F(vcamSelfTest, ARegisteredFilterThatCannotBeCreatedIsCritical)
{
    QTemporaryDir folder;
    const QString notALibrary = folder.filePath("tavro_virtual_camera_x64.so");
    QFile file(notALibrary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    file.close();
    registerView(kClassKey64, notALibrary);

    const auto camera = WinVirtualCameraTestAccess::create();
    const QStringList failed = log.matching(QtCriticalMsg, "WinVirtualCamera: self-test FAILED, CoCreateInstance hr = 0x");
    EXPECT_EQ(failed.size(), 1) << log.matching(QtCriticalMsg, QString()).join('\n').toStdString();
    // COM was left as it was found.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CoUninitialize();
}

// What Linux applications read is the loopback node: without a registration
// of the filter library the camera only notes whether one is loaded.
TEST_F(vcamSelfTest, WithoutARegistrationTheLoopbackNodeIsCheckedAndNothingIsAmiss)
{
    sysfs.addVideoNode(sysfs.addPlatformDevice("camera"), "video0", "Camera");
    v4l2.addNode("/dev/video0");
    {
        const auto camera = WinVirtualCameraTestAccess::create();
        EXPECT_EQ(log.count(QtInfoMsg, "WinVirtualCamera: virtual camera is not registered in the system"), 1);
        EXPECT_EQ(log.count(QtInfoMsg, "WinVirtualCamera: no v4l2 loopback device is loaded"), 1);
    }
    sysfs.addVideoNode(sysfs.addPlatformDevice("v4l2loopback"), "video7", "TAVRO Virtual Camera");
    v4l2.addLoopbackNode("/dev/video7");
    {
        const auto camera = WinVirtualCameraTestAccess::create();
        EXPECT_EQ(log.count(QtInfoMsg, "WinVirtualCamera: self-test passed, v4l2 loopback device /dev/video7 can be "
                                       "read by Linux applications"),
                  1);
    }
    EXPECT_EQ(v4l2.openCount(), 0);
    EXPECT_EQ(log.matching(QtCriticalMsg, QString()), QStringList());
    EXPECT_EQ(log.matching(QtWarningMsg, QString()), QStringList());
}

// -- the output ---------------------------------------------------------------

class vcamOutput : public ::testing::Test
{
protected:
    ScopedBlockName blockName;
    // No real video node is ever touched.
    SysfsTree sysfs;
    FakeV4l2Device v4l2;
    std::unique_ptr<WinVirtualCamera> camera = WinVirtualCameraTestAccess::create();
    LogCapture log;
};

TEST_F(vcamOutput, RefusedAnnouncementsLeaveTheBlockAlone)
{
    camera->setFps(25);
    EXPECT_EQ(log.count(QtCriticalMsg, "Invalid fps 25"), 1);
    camera->setCurResolution({1920, 0});
    camera->setCurResolution({0, 1080});
    EXPECT_EQ(log.count(QtCriticalMsg, "0 == res.first || 0 == res.second"), 2);
    EXPECT_FALSE(camera->isWorking());
    EXPECT_FALSE(BlockView().valid()) << "the block was never created";

    camera->setFps(60);
    EXPECT_TRUE(camera->isWorking());
    BlockView block;
    ASSERT_TRUE(block.valid());
    EXPECT_EQ(block->fps, 60u);
    EXPECT_EQ(block->alive, 1);
    EXPECT_EQ(log.count(QtInfoMsg, "setFps 60"), 1);
}

TEST_F(vcamOutput, StartWithoutAnnouncementDropsFramesSilently)
{
    camera->startWork();
    const vx::FrameSenderHandle receiver = camera->getVideoReceiver();
    ASSERT_TRUE(receiver.lock());
    const TestFrame picture(64, 36, 64, 32, 1);
    for (int i = 0; i < 5; ++i)
        sendUndropped(receiver, canvasFrame(picture.frame()));
    camera->stopWork();
    EXPECT_FALSE(camera->isWorking());
    EXPECT_FALSE(BlockView().valid());
    for (const LogCapture::Entry &entry : log.entries())
        EXPECT_NE(entry.type, QtCriticalMsg) << entry.text.toStdString();
}

TEST_F(vcamOutput, WritesAnnouncedFramesAndClosesTheBlockOnStop)
{
    camera->setCurResolution({640, 360});
    camera->setFps(30);
    EXPECT_EQ(log.count(QtInfoMsg, "setCurResolution std::pair(640,360)"), 1);
    EXPECT_TRUE(camera->isWorking());
    {
        BlockView block;
        ASSERT_TRUE(block.valid());
        EXPECT_EQ(block->inputWidth, 640);
        EXPECT_EQ(block->inputHeight, 360);
        EXPECT_EQ(block->fps, 30u);
    }
    EXPECT_FALSE(camera->getVideoReceiver().lock()) << "no receiver before the start";
    camera->startWork();
    const vx::FrameSenderHandle receiver = camera->getVideoReceiver();
    camera->startWork();
    EXPECT_TRUE(camera->getVideoReceiver() == receiver) << "a second start changes nothing";

    // Padded strides, as engine frames come.
    const TestFrame picture(640, 360, 704, 352, 4);
    sendUndropped(receiver, canvasFrame(picture.frame()));
    EXPECT_TRUE(waitForBlockFrame(picture.packed(), 640, 360));
    // A frame without a size is refused each time.
    sendUndropped(receiver, emptyFrame(640, 0));
    sendUndropped(receiver, emptyFrame(0, 360));
    ASSERT_TRUE(log.waitFor("0 == frame->data->width || 0 == frame->data->height", 2, 10000));

    camera->stopWork();
    camera->stopWork();
    EXPECT_FALSE(camera->isWorking());
    EXPECT_FALSE(camera->getVideoReceiver().lock());
    EXPECT_TRUE(receiver.expired()) << "the input stream went with the stop";
    BlockView block;
    ASSERT_TRUE(block.valid());
    EXPECT_EQ(block->alive, 0);
    EXPECT_EQ(block->readable, 0);
    EXPECT_EQ(block->writable, 0);
}

TEST_F(vcamOutput, RefusedWritesAreLoggedOnTheFirstAndEveryThreeHundredth)
{
    camera->setCurResolution({64, 36});
    camera->startWork();
    const vx::FrameSenderHandle receiver = camera->getVideoReceiver();
    {
        // A reader that never lets go of the block.
        BlockView block;
        ASSERT_TRUE(block.valid());
        vx::StoreFlag(block->writable, 0);
        for (int i = 0; i < 301; ++i)
            sendUndropped(receiver, emptyFrame(64, 36));
        ASSERT_TRUE(log.waitFor("total count: 301", 1, 30000));
    }
    const QStringList lines = log.matching(QtWarningMsg, "WinVirtualCamera: write to shared memory failed, total count:");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("total count: 1"));
    EXPECT_TRUE(lines[1].endsWith("total count: 301"));
    camera->stopWork();
}

TEST_F(vcamOutput, FeedsTheLoopbackNodeWithWholeFramesAtTheAnnouncedFormat)
{
    sysfs.addVideoNode(sysfs.addPlatformDevice("camera"), "video0", "Camera");
    v4l2.addNode("/dev/video0");
    const std::string loopback = "/dev/video7";
    sysfs.addVideoNode(sysfs.addPlatformDevice("v4l2loopback"), "video7", "TAVRO Virtual Camera");
    v4l2.addLoopbackNode(loopback);

    camera->setCurResolution({64, 36});
    const std::vector<FakeV4l2Device::OutputFormat> formats = v4l2.outputFormats(loopback);
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].width, 64u);
    EXPECT_EQ(formats[0].height, 36u);
    EXPECT_EQ(formats[0].pixelFormat, std::uint32_t(V4L2_PIX_FMT_YUV420));
    EXPECT_EQ(formats[0].sizeImage, 64u * 36 * 3 / 2);
    EXPECT_EQ(log.count(QtInfoMsg, "v4l2 loopback device \"/dev/video7\" set to 64 x 36"), 1);

    camera->startWork();
    const vx::FrameSenderHandle receiver = camera->getVideoReceiver();
    const TestFrame picture(64, 36, 96, 48, 9);
    // The canvas at a camera's own size (larger or smaller than the node's)
    // reaches the node scaled to the node's size; flat colours stay flat.
    struct Flat
    {
        int width;
        int height;
        std::uint8_t y, u, v;
    };
    const Flat others[] = {{128, 72, 200, 90, 160}, {128, 72, 200, 90, 160}, {32, 18, 40, 150, 70}};
    for (const Flat &other : others) {
        AVFrame *flat = av_frame_alloc();
        flat->width = other.width;
        flat->height = other.height;
        flat->format = AV_PIX_FMT_YUV420P;
        ASSERT_EQ(av_frame_get_buffer(flat, 0), 0);
        const std::uint8_t values[3] = {other.y, other.u, other.v};
        for (int plane = 0; plane < 3; ++plane)
            std::memset(flat->data[plane], values[plane],
                        std::size_t(flat->linesize[plane]) * (plane == 0 ? other.height : other.height / 2));
        sendUndropped(receiver, canvasFrame(flat));
        av_frame_free(&flat);
    }
    sendUndropped(receiver, canvasFrame(picture.frame()));
    ASSERT_TRUE(v4l2.waitForFrames(loopback, 4, 10s));
    const std::vector<std::vector<std::uint8_t>> written = v4l2.frames(loopback);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(written[i].size(), 64u * 36 * 3 / 2);
        const std::uint8_t values[3] = {others[i].y, others[i].u, others[i].v};
        const std::size_t starts[4] = {0, 64 * 36, 64 * 36 + 32 * 18, 64 * 36 * 3 / 2};
        for (int plane = 0; plane < 3; ++plane) {
            const auto begin = written[i].begin() + std::ptrdiff_t(starts[plane]);
            const auto end = written[i].begin() + std::ptrdiff_t(starts[plane + 1]);
            EXPECT_EQ(std::count(begin, end, values[plane]), end - begin) << "plane " << plane;
        }
    }
    EXPECT_TRUE(written[3] == picture.packed());
    // Each change of the canvas's size is told once.
    EXPECT_EQ(log.count(QtInfoMsg, "canvas frames of 128 x 72 are scaled to the v4l2 loopback device's 64 x 36"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "canvas frames of 32 x 18 are scaled to the v4l2 loopback device's 64 x 36"), 1);

    camera->stopWork();
    EXPECT_EQ(v4l2.frames(loopback).size(), 4u);
    EXPECT_EQ(v4l2.openCount(), 0);
    // The next announcement sets the format again.
    camera->setCurResolution({32, 18});
    EXPECT_EQ(v4l2.outputFormats(loopback).size(), 2u);
    EXPECT_EQ(log.count(QtInfoMsg, "no v4l2 loopback device"), 0);
}

// A 1080p canvas frame reaches the node as its rows packed plane after
// plane, whether its planes lie that way already (written as they are) or
// with padded rows (gathered first).
TEST_F(vcamOutput, GivesTheLoopbackNodeEachFrameRowsPackedWhateverItsLayout)
{
    const std::string loopback = "/dev/video7";
    sysfs.addVideoNode(sysfs.addPlatformDevice("v4l2loopback"), "video7", "TAVRO Virtual Camera");
    v4l2.addLoopbackNode(loopback);
    camera->setCurResolution({1920, 1080});
    camera->startWork();
    const vx::FrameSenderHandle receiver = camera->getVideoReceiver();
    const TestFrame packed(1920, 1080, 1920, 960, 3);
    const TestFrame padded(1920, 1080, 2048, 1088, 4);
    sendUndropped(receiver, canvasFrame(packed.frame()));
    sendUndropped(receiver, canvasFrame(padded.frame()));
    ASSERT_TRUE(v4l2.waitForFrames(loopback, 2, 10s));
    const std::vector<std::vector<std::uint8_t>> written = v4l2.frames(loopback);
    EXPECT_TRUE(written[0] == packed.packed());
    EXPECT_TRUE(written[1] == padded.packed());
    camera->stopWork();
}

TEST_F(vcamOutput, WithoutALoopbackNodeOneLineAndNothingElse)
{
    sysfs.addVideoNode(sysfs.addPlatformDevice("camera"), "video0", "Camera");
    v4l2.addNode("/dev/video0");
    camera->setCurResolution({64, 36});
    EXPECT_EQ(log.count(QtInfoMsg, "[VirtualCamera] no v4l2 loopback device"), 1);
    EXPECT_TRUE(camera->isWorking());
    EXPECT_EQ(v4l2.openCount(), 0);
}

// -- from the engine's canvas to a host of the filter library ----------------

class vcamCanvasToHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TAVRO_SKIP_WITHOUT_ENGINE();
        std::string error;
        ASSERT_TRUE(engine.start(&error)) << error;
        ASSERT_TRUE(engine.loadModules(&error)) << error;
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        comStarted = true;
        library = std::make_unique<FilterLibrary>(TAVRO_VCAM_LIBRARY);
        ASSERT_TRUE(library->loaded());
        ASSERT_EQ(library->DllRegisterServer(), S_OK);
        thread.start();
        capture = new CanvasCapture;
        capture->moveToThread(&thread);
    }

    void TearDown() override
    {
        if (graph) {
            graph->stop();
            graph->clear();
            graph->Release();
        }
        if (cameraPin)
            cameraPin->Release();
        if (filter)
            filter->Release();
        if (sink)
            sink->Release();
        if (capture)
            onCaptureThread([this] { delete capture; });
        thread.quit();
        thread.wait();
        if (camera)
            camera->stopWork();
        if (library && library->loaded())
            library->DllUnregisterServer();
        library.reset();
        if (comStarted)
            CoUninitialize();
    }

    template <typename F>
    void onCaptureThread(F &&work)
    {
        QMetaObject::invokeMethod(capture, std::forward<F>(work), Qt::BlockingQueuedConnection);
    }

    // The media controller's steps when the user turns the virtual camera on.
    void turnOn()
    {
        camera->setCurResolution({320, 180});
        camera->setFps(30);
        camera->startWork();
        const vx::FrameSenderHandle receiver = camera->getVideoReceiver();
        onCaptureThread([&] {
            capture->insertVideoSender(receiver);
            if (!capture->isWorking())
                capture->startWork();
        });
    }
    void turnOff()
    {
        const vx::FrameSenderHandle receiver = camera->getVideoReceiver();
        onCaptureThread([&] { capture->removeVideoSender(receiver); });
        camera->stopWork();
    }

    void showColour(std::array<uint8_t, 3> colour)
    {
        source = obs_source_create("vx_video_input", "vxcam-canvas", nullptr, nullptr);
        ASSERT_TRUE(source);
        obs_source_set_async_unbuffered(source, true);
        obs_scene_add(engine.scene(), source);
        SolidFrame frame(VIDEO_FORMAT_I420, 320, 180, colour[0], colour[1], colour[2]);
        obs_source_output_video2(source, frame.frame());
        ASSERT_TRUE(engine.waitForPicture([&](const ObsEngine::Picture &picture) {
            return regionHasColour(picture, 0, 0, picture.width, picture.height, colour, 3);
        }));
    }

    // The canvas as the block holds it: its luma is the one the host shows;
    // -1 when no canvas frame reached the block.
    static int blockCanvasLuma()
    {
        for (int i = 0; i < 5000; ++i) {
            BlockView block;
            if (block.valid() && vx::LoadFlag(block->readable) && block->frame.width == 320)
                return block->frame.data[90 * 320 + 160];
            std::this_thread::sleep_for(2ms);
        }
        return -1;
    }

    // A host runs the filter into its sink at 1280 x 720.
    void openHost()
    {
        ASSERT_EQ(CoCreateInstance(vx::CLSID_VirtualCamera, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void **>(&filter)),
                  S_OK);
        cameraPin = FirstPin(filter);
        ASSERT_NE(cameraPin, nullptr);
        sink = SinkFilter::create();
        graph = TestGraph::create();
        graph->AddFilter(filter, u"Camera");
        graph->AddFilter(sink, u"Sink");
        const CMediaType i420 = VideoType(MEDIASUBTYPE_I420, 1280, 720, 333333, 12);
        ASSERT_EQ(graph->ConnectDirect(cameraPin, sink->pin(), &i420), S_OK);
        ASSERT_EQ(graph->run(), S_OK);
    }

    // A host sample showing the canvas of that luma.
    static std::function<bool(const ReceivedSample &)> canvasSample(int canvasLuma)
    {
        return [canvasLuma](const ReceivedSample &s) {
            return s.data.size() >= 1280 * 720 && std::abs(int(s.data[360 * 1280 + 640]) - canvasLuma) <= 3;
        };
    }

    ScopedBlockName blockName;
    ObsEngine engine;
    bool comStarted = false;
    std::unique_ptr<FilterLibrary> library;
    QThread thread;
    CanvasCapture *capture = nullptr;
    std::unique_ptr<WinVirtualCamera> camera;
    OBSSourceAutoRelease source;
    TestGraph *graph = nullptr;
    IBaseFilter *filter = nullptr;
    IPin *cameraPin = nullptr;
    SinkFilter *sink = nullptr;
    LogCapture log;
};

TEST_F(vcamCanvasToHost, TheCanvasReachesTheHostThenThePlaceholderThenTheCanvasAgain)
{
    ASSERT_NO_FATAL_FAILURE(showColour({40, 200, 90}));
    camera = WinVirtualCameraTestAccess::create();
    turnOn();

    const int canvasLuma = blockCanvasLuma();
    ASSERT_GT(canvasLuma, 40) << "a canvas frame reached the block";

    // The host opens the camera: the filter reads the announced canvas.
    ASSERT_NO_FATAL_FAILURE(openHost());
    const auto isCanvas = canvasSample(canvasLuma);
    ASSERT_TRUE(sink->pin()->waitForSample(isCanvas, kSlowMachine, nullptr));

    // Turned off: the host falls back to its placeholder, centred on black.
    turnOff();
    ASSERT_TRUE(sink->pin()->waitForSample([](const ReceivedSample &s) { return s.data.at(0) == 16; }, kSlowMachine,
                                           nullptr));

    // Turned on again: the host that kept the block sees the canvas again.
    turnOn();
    ASSERT_TRUE(sink->pin()->waitForSample(isCanvas, kSlowMachine, nullptr));
    ASSERT_EQ(graph->stop(), S_OK);
}

// -- the same road switched through the media controller ----------------------

// As the signal bus switches them: the camera is opened at each switch-on with
// the canvas's output size, the microphone starts once per run.
class vcamSwitch : public vcamCanvasToHost
{
protected:
    void SetUp() override
    {
        vcamCanvasToHost::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Made on the main thread, as start-up makes them.
        GlobalSettingManage::getInstance();
        UIToAVConverter::getInstance();
        // The canvas size as the engine front end announces it.
        emit VXGlobalSignalSlot::getInstance()->OBSCanvasResolutionChanged({320, 180});
        controller = std::make_unique<VXMediaController>();
    }

    void TearDown() override
    {
        if (controller)
            controller->shutdown();
        controller.reset();
        vcamCanvasToHost::TearDown();
    }

    void switchTo(bool on, int times)
    {
        emit VXGlobalSignalSlot::getInstance()->enableVirtualDevice(on);
        const char *line = on ? "openVirtualCamera 2" : "closeVirtualCamera 2";
        ASSERT_TRUE(log.waitFor(line, times, 30000)) << line;
    }

    // The announced size of the open block; 0 x 0 when none is open.
    static std::pair<int, int> announced()
    {
        BlockView block;
        if (!block.valid() || !vx::LoadFlag(block->alive))
            return {0, 0};
        return {int(block->inputWidth), int(block->inputHeight)};
    }

    std::unique_ptr<VXMediaController> controller;
};

TEST_F(vcamSwitch, OnOffOnOpensTheCameraEachTimeAndStartsTheMicrophoneOnce)
{
    ASSERT_NO_FATAL_FAILURE(showColour({40, 200, 90}));
    switchTo(true, 1);
    EXPECT_EQ(announced(), std::make_pair(320, 180));
    EXPECT_TRUE(controller->isCanvasWork());
    const int canvasLuma = blockCanvasLuma();
    ASSERT_GT(canvasLuma, 40) << "a canvas frame reached the block";
    ASSERT_NO_FATAL_FAILURE(openHost());
    const auto isCanvas = canvasSample(canvasLuma);
    ASSERT_TRUE(sink->pin()->waitForSample(isCanvas, kSlowMachine, nullptr));

    switchTo(false, 1);
    EXPECT_EQ(log.count(QtInfoMsg, "closeVirtualCamera 1"), 1);
    ASSERT_TRUE(log.waitFor("updateCanvasCaptureState: stopped canvas capture", 1, 10000));
    EXPECT_FALSE(controller->isCanvasWork());
    ASSERT_TRUE(sink->pin()->waitForSample([](const ReceivedSample &s) { return s.data.at(0) == 16; }, kSlowMachine,
                                           nullptr));

    switchTo(true, 2);
    EXPECT_EQ(announced(), std::make_pair(320, 180));
    ASSERT_TRUE(sink->pin()->waitForSample(isCanvas, kSlowMachine, nullptr));

    // A portrait canvas opens the camera with width and height swapped.
    switchTo(false, 2);
    GlobalSettingManage::getInstance()->updateAspectRatio(AspectRatioType::Portrait, false);
    switchTo(true, 3);
    EXPECT_EQ(announced(), std::make_pair(180, 320));
    EXPECT_EQ(log.count(QtInfoMsg, "openVirtualCamera 1"), 3);
    EXPECT_EQ(log.count(QtInfoMsg, "winVMic_->startWork"), 1);
    ASSERT_EQ(graph->stop(), S_OK);
}

} // namespace
