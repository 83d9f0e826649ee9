/*
 * Feeds composed canvas frames to two outlets: the shared frame block that the filter library
 * reads, through vx::SharedMemoryWriter, and the kernel's loopback node, through
 * VirtualVideoDevice. setCurResolution and setFps open the block on demand and announce the
 * format; setCurResolution also reopens the node at the canvas size. startWork creates an input
 * stream whose consumer runs writeFrame for each frame, getVideoReceiver hands that stream to the
 * graph while working, and stopWork drops it before closing both outlets. Building the single
 * instance logs whether the filter's COM class is registered in either registry view and whether a
 * loopback node exists.
 */
#include "app/code/controller/media/WinVirtualCamera.h"

#include "app/code/controller/media/VirtualVideoDevice.h"

#include "dshow/combaseapi.h"
#include "dshow/winreg.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <array>
#include <atomic>
#include <string>

namespace {

// {4A197D07-74F1-4730-AA47-3267604D0857}
constexpr CLSID kVirtualCameraClass = {0x4A197D07, 0x74F1, 0x4730, {0xAA, 0x47, 0x32, 0x67, 0x60, 0x4D, 0x08, 0x57}};
// The same class key, in the 64-bit view and in the redirected 32-bit view.
constexpr char16_t kClassKey64[] = u"SOFTWARE\\Classes\\CLSID\\{4A197D07-74F1-4730-AA47-3267604D0857}";
constexpr char16_t kClassKey32[] = u"SOFTWARE\\Classes\\WOW6432Node\\CLSID\\{4A197D07-74F1-4730-AA47-3267604D0857}";
// Buffer length in UTF-16 units; a longer registered path fails to read and is reported as
// missing.
constexpr DWORD kPathUnits = 260;

constexpr int kWriteAttempts = 3;
// A frame fails only after all three tries. Failures are logged at the 1st, 301st, 601st and so
// on.
constexpr int kFailureLogEvery = 300;

// Frames that stayed unwritten after every attempt, over the process's life.
std::atomic<int> g_writeFailures{0};

struct Registration
{
    bool registered = false;
    QString path;
};

// The server path of one registry view and whether it names a file.
Registration readRegistration(const char16_t *classKey)
{
    Registration result;
    HKEY key = nullptr;
    // A missing class key leaves registered false and the path empty.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, classKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return result;
    std::array<WCHAR, kPathUnits> buffer{};
    DWORD size = DWORD(buffer.size() * sizeof(WCHAR));
    // Reads the default value of the InprocServer32 subkey as a string; size is given in bytes,
    // not units.
    const LSTATUS status = RegGetValueW(key, u"InprocServer32", nullptr, RRF_RT_REG_SZ, nullptr, buffer.data(), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        result.path = QStringLiteral("<InprocServer32 missing>");
        return result;
    }
    result.path = QString::fromUtf16(buffer.data());
    const QFileInfo file(result.path);
    // A path naming a directory or nothing on disk does not count as registered.
    result.registered = file.exists() && !file.isDir();
    return result;
}

// Both separators count as one; compared without regard to case.
bool samePlace(const QString &registered, const QString &expected)
{
    QString normalised = registered;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Only the registered side needs normalising, since the expected path is already cleaned; for
    // example, C:\App\x.dll matches c:/app/X.DLL.
    return QDir::cleanPath(normalised).compare(expected, Qt::CaseInsensitive) == 0;
}

void selfTestVcamCreation()
{
    // COM is initialised just for this check and released only when this call's initialisation
    // succeeded; an apartment already set to another mode fails init and is left alone.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IUnknown *filter = nullptr;
    // The filter is created and released at once, only to prove that its library loads; a failure
    // logs the HRESULT in hex.
    const HRESULT created = CoCreateInstance(kVirtualCameraClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                             reinterpret_cast<void **>(&filter));
    if (filter)
        filter->Release();
    if (SUCCEEDED(init))
        CoUninitialize();
    if (FAILED(created))
        qCritical() << "WinVirtualCamera: self-test FAILED, CoCreateInstance hr =" << Qt::hex << Qt::showbase
                    << quint32(created);
    else
        qInfo() << "WinVirtualCamera: self-test passed, filter can be loaded by DirectShow apps";
}

// Linux applications read the virtual camera from a loopback node, which
// only the user can load: its absence is a fact to note, not a fault.
void selfTestLoopbackNode()
{
    // Uses the same search as VirtualVideoDevice::open, so the log names the node that open would
    // take.
    const std::string node = VirtualVideoDevice::findLoopbackNode();
    if (node.empty())
        qInfo() << "WinVirtualCamera: no v4l2 loopback device is loaded; Linux applications do not see the virtual "
                   "camera";
    else
        qInfo().noquote() << "WinVirtualCamera: self-test passed, v4l2 loopback device" << QString::fromStdString(node)
                          << "can be read by Linux applications";
}

} // namespace

WinVirtualCamera *WinVirtualCamera::getInstance()
{
    // Built on the first call, which also runs the registration and loopback checks below.
    static WinVirtualCamera instance;
    return &instance;
}

WinVirtualCamera::WinVirtualCamera() : videoDevice(std::make_unique<VirtualVideoDevice>())
{
    // Only hosts of the filter library's DirectShow layer look for its
    // registration here, and nothing registers it on a plain installation:
    // without one there is no filter to create and nothing is amiss.
    if (isRegistered()) {
        qInfo() << "WinVirtualCamera: virtual camera is registered";
        selfTestVcamCreation();
    } else {
        qInfo() << "WinVirtualCamera: virtual camera is not registered in the system";
    }
    // The loopback check runs whether or not the filter is registered.
    selfTestLoopbackNode();
}

WinVirtualCamera::~WinVirtualCamera()
{
    qInfo() << "~WinVirtualCamera()";
    // stopWork stops the stream and closes the block and the node before the stream pointer is
    // released.
    if (working)
        stopWork();
    // The writer's own destructor unmaps without touching the flags.
    inputStream.reset();
}

bool WinVirtualCamera::isRegistered() const
{
    // Both views are read and logged even when the first one is registered.
    const Registration view64 = readRegistration(kClassKey64);
    const Registration view32 = readRegistration(kClassKey32);
    qInfo() << "WinVirtualCamera: registry check, 64-bit:" << view64.registered << "dll:" << view64.path
            << "32-bit:" << view32.registered << "dll:" << view32.path;
    const QString expected64 = virtualCameraExpectedPath64();
    const QString expected32 = virtualCameraExpectedPath32();
    // A registration outside the install folder only draws a warning; it still counts as
    // registered.
    if (view64.registered && !samePlace(view64.path, expected64))
        qWarning() << "WinVirtualCamera: 64-bit registration points outside current install dir, registered:"
                   << view64.path << "expected:" << expected64;
    if (view32.registered && !samePlace(view32.path, expected32))
        qWarning() << "WinVirtualCamera: 32-bit registration points outside current install dir, registered:"
                   << view32.path << "expected:" << expected32;
    return view64.registered || view32.registered;
}

bool WinVirtualCamera::openWriter(const char *caller)
{
    // open is tried only while the block is closed.
    if (writer.opened() || writer.open())
        return true;
    qCritical().noquote() << "WinVirtualCamera: shared memory open failed in" << caller;
    return false;
}

void WinVirtualCamera::setCurResolution(std::pair<int, int> res)
{
    // A zero width or height is refused before the block is touched.
    if (res.first == 0 || res.second == 0) {
        qCritical() << "0 == res.first || 0 == res.second";
        return;
    }
    if (!openWriter("setCurResolution"))
        return;
    writer.setInputResolution(res);
    qInfo() << "setCurResolution" << res;
    // The node is reopened at every announced size; if that fails, the block keeps the resolution
    // already written.
    videoDevice->open(res.first, res.second);
}

void WinVirtualCamera::setFps(unsigned fps)
{
    // Only 30 and 60 are accepted; 25, for example, is logged and ignored.
    if (fps != 30 && fps != 60) {
        qCritical() << "Invalid fps" << fps;
        return;
    }
    if (!openWriter("setFps"))
        return;
    writer.setFps(fps);
    qInfo() << "setFps" << fps;
}

void WinVirtualCamera::startWork()
{
    if (working)
        return;
    working = true;
    std::lock_guard lock(mutex);
    // A fresh stream on each start; writeFrame runs for each frame pushed into it.
    inputStream = std::make_shared<vx::Stream<vx::FramePtr>>();
    inputStream->start([this](vx::FramePtr &&frame) { writeFrame(frame); });
}

void WinVirtualCamera::stopWork()
{
    if (!working)
        return;
    working = false;
    std::lock_guard lock(mutex);
    if (inputStream) {
        inputStream->stop();
        inputStream.reset();
    }
    writer.close();
    videoDevice->close();
}

bool WinVirtualCamera::isWorking() const
{
    // Reads the writer's state, not the working flag, so after setCurResolution it is true even
    // before startWork.
    return writer.opened();
}

vx::FrameSenderHandle WinVirtualCamera::getVideoReceiver()
{
    std::lock_guard lock(mutex);
    // Before startWork or after stopWork the graph gets an empty handle.
    return working && inputStream ? vx::FrameSenderHandle(inputStream) : vx::FrameSenderHandle();
}

void WinVirtualCamera::setVideoEnabled(bool) {}

bool WinVirtualCamera::isVideoEnabled()
{
    return videoEnabled;
}

void WinVirtualCamera::writeFrame(const vx::FramePtr &frame)
{
    // Skips null frames, frames disabled at the source and non-video frames.
    if (!frame || !frame->frame || !frame->enabled || frame->type != vx::FrameType::Video)
        return;
    if (!writer.opened() || !videoEnabled)
        return;
    const AVFrame *picture = frame->frame;
    if (picture->width == 0 || picture->height == 0) {
        qCritical() << "0 == frame->data->width || 0 == frame->data->height";
        return;
    }
    // The node gets each frame first and on its own; its write returns quietly when the node is
    // closed.
    videoDevice->write(picture);
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        if (writer.writeFrame(picture))
            return;
    }
    // The count spans the whole process, across starts and stops.
    const int failures = ++g_writeFailures;
    if (failures % kFailureLogEvery == 1)
        qWarning() << "WinVirtualCamera: write to shared memory failed, total count:" << failures;
}
