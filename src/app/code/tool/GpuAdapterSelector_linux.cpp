// Adapters on Linux: the DRM render nodes of /sys/class/drm and Mesa's
// software renderer; devices are EGL contexts on the adapter's EGL device.
#include "GpuAdapterSelector.h"

#include "app/code/tool/utils/SysfsRoot.h"

#include "app/code/tool/RunGuardLinux.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QThread>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>

namespace {

// Caps the connector entries describeOutputs lists. Once items holds this many, every further
// connector is skipped.
constexpr int kMaxOutputs = 16;
// If the GLX renderer query returns this vendor value, currentContextAdapter treats the context as
// Mesa's software renderer.
constexpr quint32 kMesaSoftwareVendor = 0xFFFFFFFFu;
// Attribute codes passed to glXQueryCurrentRendererIntegerMESA to read the renderer's vendor and
// device id.
constexpr int kGlxRendererVendorId = 0x8183;
constexpr int kGlxRendererDeviceId = 0x8184;

// Returns at most the file's first 4096 bytes with surrounding whitespace removed. An unreadable
// or missing file yields an empty string, which callers treat as having no value.
QString readTrimmed(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.read(4096)).trimmed();
}

// Parses a sysfs number. With base 16 a leading "0x" is dropped first, so "0x00ff" gives 255.
// Empty or malformed text yields nullopt, which callers turn into 0.
std::optional<quint64> readNumber(const QString &path, int base)
{
    QString text = readTrimmed(path);
    if (base == 16 && text.startsWith(QLatin1String("0x")))
        text = text.mid(2);
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, base);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

// "226:128" of a sysfs "dev" file.
bool parseDeviceNumber(const QString &text, quint32 *major, quint32 *minor)
{
    // Fails on anything other than exactly two colon-separated parts, or on a non-numeric half;
    // readRenderNode then drops the node.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return false;
    bool okMajor = false;
    bool okMinor = false;
    *major = parts.at(0).toUInt(&okMajor);
    *minor = parts.at(1).toUInt(&okMinor);
    return okMajor && okMinor;
}

// Takes the kernel driver's name from the last component of the resolved driver symlink. The
// result is empty when no driver is bound.
QString driverName(const QString &deviceDir)
{
    const QFileInfo link(deviceDir + QStringLiteral("/driver"));
    const QString target = link.canonicalFilePath();
    return target.isEmpty() ? QString() : QFileInfo(target).fileName();
}

// Mesa's loader finds a GPU by the path tag udev gives it.
QString pathTag(const QString &deviceDir)
{
    // Builds "<bus>-<device name>" with ':' and '.' replaced by '_', so a PCI device
    // "0000:01:00.0" becomes "pci-0000_01_00_0". The bus falls back to "pci" when the subsystem
    // link can't be resolved.
    const QString subsystem = QFileInfo(QFileInfo(deviceDir + QStringLiteral("/subsystem")).canonicalFilePath()).fileName();
    QString name = QFileInfo(deviceDir).fileName();
    name.replace(QLatin1Char(':'), QLatin1Char('_')).replace(QLatin1Char('.'), QLatin1Char('_'));
    return (subsystem.isEmpty() ? QStringLiteral("pci") : subsystem) + QLatin1Char('-') + name;
}

// Reads one adapter from a sysfs render node directory. Returns nullopt when the dev file doesn't
// parse or the device link doesn't resolve; enumerateAdapters keeps that nullopt in its place.
std::optional<GpuAdapterInfo> readRenderNode(const QString &nodeDir)
{
    quint32 major = 0;
    quint32 minor = 0;
    if (!parseDeviceNumber(readTrimmed(nodeDir + QStringLiteral("/dev")), &major, &minor))
        return std::nullopt;
    const QString deviceDir = QFileInfo(nodeDir + QStringLiteral("/device")).canonicalFilePath();
    if (deviceDir.isEmpty())
        return std::nullopt;

    GpuAdapterInfo adapter;
    adapter.vendorId = quint32(readNumber(deviceDir + QStringLiteral("/vendor"), 16).value_or(0));
    adapter.deviceId = quint32(readNumber(deviceDir + QStringLiteral("/device"), 16).value_or(0));
    // Only some drivers publish their memory; others count as having none.
    adapter.dedicatedVideoMemory = readNumber(deviceDir + QStringLiteral("/mem_info_vram_total"), 10).value_or(0);
    adapter.sharedSystemMemory = readNumber(deviceDir + QStringLiteral("/mem_info_gtt_total"), 10).value_or(0);
    // The LUID holds the render node's major and minor numbers. findDevice and
    // currentContextAdapter compare EGL device numbers against exactly these two values.
    adapter.luid.HighPart = qint32(major);
    adapter.luid.LowPart = minor;
    // The canonical sysfs device path. findDevice compares it with the owner of a card node, and
    // adapterDriverVersion and describeOutputs read files below it.
    adapter.devicePath = deviceDir;
    adapter.selectionValue = pathTag(deviceDir);
    const QString driver = driverName(deviceDir);
    // For example, driver "foo" with vendor 0x10 and device 0x2a on 0000:01:00.0 gives "foo
    // [0010:002a] 0000:01:00.0". Ids are zero-padded to four hex digits.
    adapter.description = QStringLiteral("%1 [%2:%3] %4")
                              .arg(driver.isEmpty() ? QStringLiteral("unknown") : driver)
                              .arg(adapter.vendorId, 4, 16, QLatin1Char('0'))
                              .arg(adapter.deviceId, 4, 16, QLatin1Char('0'))
                              .arg(QFileInfo(deviceDir).fileName());
    return adapter;
}

// Returns the number after "renderD", so "renderD129" gives 129. Sorting by this number puts
// renderD1000 after renderD129, which plain string order would not.
int nodeNumber(const QString &name)
{
    return name.mid(int(qstrlen("renderD"))).toInt();
}

// --- EGL

struct EglDevices
{
    // Extension entry points looked up once by egl(). Any of them is null when the EGL library
    // doesn't provide it.
    PFNEGLQUERYDEVICESEXTPROC queryDevices = nullptr;
    PFNEGLQUERYDEVICESTRINGEXTPROC queryDeviceString = nullptr;
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay = nullptr;
    PFNEGLQUERYDISPLAYATTRIBEXTPROC queryDisplayAttrib = nullptr;

    // queryDisplayAttrib isn't required here; currentContextAdapter checks it separately before
    // using it.
    bool usable() const { return queryDevices && queryDeviceString && getPlatformDisplay; }

    QList<EGLDeviceEXT> devices() const
    {
        if (!usable())
            return {};
        EGLint count = 0;
        // The first call only asks for the count. The second fills the list and may report fewer
        // devices, hence the resize. A count of zero or a failed call gives an empty list.
        if (!queryDevices(0, nullptr, &count) || count <= 0)
            return {};
        QList<EGLDeviceEXT> list(count);
        if (!queryDevices(count, list.data(), &count))
            return {};
        list.resize(count);
        return list;
    }

    bool isSoftware(EGLDeviceEXT device) const
    {
        // A device counts as software when its extension string contains EGL_MESA_device_software.
        // A null string counts as hardware.
        const char *extensions = queryDeviceString(device, EGL_EXTENSIONS);
        return extensions && std::strstr(extensions, "EGL_MESA_device_software");
    }

    // The device number of the node EGL opened for the device, if any.
    bool deviceNumber(EGLDeviceEXT device, EGLint which, dev_t *number) const
    {
        // `which` selects a render node or a primary card node. The st_rdev of that file gives its
        // major:minor. Returns false when EGL names no file or stat fails.
        const char *file = queryDeviceString(device, which);
        struct stat info;
        if (!file || ::stat(file, &info) != 0)
            return false;
        *number = info.st_rdev;
        return true;
    }
};

const EglDevices &egl()
{
    // A function-local static: the pointers are resolved on first use and shared by every later
    // caller.
    static const EglDevices functions = [] {
        EglDevices f;
        f.queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
        f.queryDeviceString =
            reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
        f.getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        f.queryDisplayAttrib =
            reinterpret_cast<PFNEGLQUERYDISPLAYATTRIBEXTPROC>(eglGetProcAddress("eglQueryDisplayAttribEXT"));
        return f;
    }();
    return functions;
}

// True when any EGL device advertises the Mesa software extension. This decides whether
// enumerateAdapters appends the software adapter.
bool hasSoftwareDevice()
{
    const EglDevices &functions = egl();
    const QList<EGLDeviceEXT> devices = functions.devices();
    return std::any_of(devices.begin(), devices.end(), [&](EGLDeviceEXT d) { return functions.isSoftware(d); });
}

// The software adapter has no device path, ids or memory, and its LUID is default. Only its flag
// marks it, and findDevice uses that flag to pick the software EGL device.
GpuAdapterInfo softwareAdapter()
{
    GpuAdapterInfo adapter;
    adapter.description = QStringLiteral("Mesa software renderer");
    adapter.flags = GpuAdapterInfo::kSoftwareFlag;
    return adapter;
}

// The EGL device of the adapter: the software device, or the one whose DRM
// node belongs to the adapter's sysfs device.
EGLDeviceEXT findDevice(const GpuAdapterInfo &adapter)
{
    const EglDevices &functions = egl();
    const QString root = QString::fromStdString(vx::sysfs::root());
    // Software devices match only the software adapter, and hardware devices only hardware
    // adapters. A hardware device first tries its render node's major:minor against the LUID.
    // Failing that, its card node is resolved through /dev/char/<major>:<minor>/device under the
    // sysfs root and compared with devicePath.
    for (EGLDeviceEXT device : functions.devices()) {
        if (functions.isSoftware(device)) {
            if (adapter.isSoftware())
                return device;
            continue;
        }
        if (adapter.isSoftware())
            continue;
        dev_t number = 0;
        if (functions.deviceNumber(device, EGL_DRM_RENDER_NODE_FILE_EXT, &number) &&
            qint32(major(number)) == adapter.luid.HighPart && quint32(minor(number)) == adapter.luid.LowPart)
            return device;
        if (functions.deviceNumber(device, EGL_DRM_DEVICE_FILE_EXT, &number)) {
            const QString owner = QFileInfo(QStringLiteral("%1/dev/char/%2:%3/device")
                                                .arg(root)
                                                .arg(major(number))
                                                .arg(minor(number)))
                                      .canonicalFilePath();
            if (!owner.isEmpty() && owner == adapter.devicePath)
                return device;
        }
    }
    // No device matched. createDevice reports this as EGL_BAD_DEVICE_EXT.
    return EGL_NO_DEVICE_EXT;
}

// A fallback by renderer name, consulted when the GLX vendor reading doesn't already mark the
// context as software.
bool looksLikeSoftwareRenderer(const QString &renderer)
{
    return renderer.contains(QLatin1String("llvmpipe")) || renderer.contains(QLatin1String("softpipe")) ||
           renderer.contains(QLatin1String("swrast"));
}

// The Linux GpuPlatform returned by system(). Adapters come from sysfs render nodes plus an
// optional software entry. Probing and identifying contexts go through EGL device extensions, with
// a GLX query as the second route.
class LinuxGpuPlatform : public GpuPlatform
{
public:
    // Opening succeeds only when the three required EGL device entry points resolved.
    bool open() override { return egl().usable(); }

    QList<std::optional<GpuAdapterInfo>> enumerateAdapters() override
    {
        const QString drm = QString::fromStdString(vx::sysfs::root()) + QStringLiteral("/class/drm");
        QStringList nodes = QDir(drm).entryList({QStringLiteral("renderD*")},
                                                QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
        // Adapters appear in render-node number order, with each unparseable node kept as nullopt
        // and the software adapter last when EGL offers one.
        std::sort(nodes.begin(), nodes.end(),
                  [](const QString &a, const QString &b) { return nodeNumber(a) < nodeNumber(b); });
        QList<std::optional<GpuAdapterInfo>> adapters;
        for (const QString &node : std::as_const(nodes))
            adapters.append(readRenderNode(drm + QLatin1Char('/') + node));
        if (hasSoftwareDevice())
            adapters.append(softwareAdapter());
        return adapters;
    }

    // Most dedicated memory first, the software renderer last.
    std::optional<QList<std::optional<GpuAdapterInfo>>> adaptersByPerformance() override
    {
        QList<GpuAdapterInfo> adapters;
        // Nodes that failed to parse are dropped here, so positions in this list don't match those
        // of enumerateAdapters.
        for (const std::optional<GpuAdapterInfo> &adapter : enumerateAdapters()) {
            if (adapter)
                adapters.append(*adapter);
        }
        // stable_sort keeps node order among equal memory values. Adapters whose driver publishes
        // no VRAM total count as 0 and stay in enumeration order behind those that publish one.
        std::stable_sort(adapters.begin(), adapters.end(), [](const GpuAdapterInfo &a, const GpuAdapterInfo &b) {
            if (a.isSoftware() != b.isSoftware())
                return !a.isSoftware();
            return a.dedicatedVideoMemory > b.dedicatedVideoMemory;
        });
        QList<std::optional<GpuAdapterInfo>> order;
        for (const GpuAdapterInfo &adapter : std::as_const(adapters))
            order.append(adapter);
        return order;
    }

    // The kernel driver and its version: a new kernel or driver module gives
    // the forced adapter another chance.
    QString adapterDriverVersion(const GpuAdapterInfo &adapter) override
    {
        // Returns "<driver> <version>", taken from the module's sysfs version file or else from
        // the running kernel's release. Gives "unknown" for the software adapter (empty path), an
        // unbound device, or when neither source has text.
        if (adapter.devicePath.isEmpty())
            return QStringLiteral("unknown");
        const QString driver = driverName(adapter.devicePath);
        if (driver.isEmpty())
            return QStringLiteral("unknown");
        QString version = readTrimmed(QString::fromStdString(vx::sysfs::root()) + QStringLiteral("/module/%1/version").arg(driver));
        if (version.isEmpty()) {
            struct utsname names;
            if (::uname(&names) == 0)
                version = QString::fromLocal8Bit(names.release);
        }
        return version.isEmpty() ? QStringLiteral("unknown") : driver + QLatin1Char(' ') + version;
    }

    // Lists connectors as "<name> <w>x<h> attached|detached". For example, card0-HDMI-A-1 with
    // first mode 1920x1080 gives "HDMI-A-1 1920x1080 attached". Detached connectors, and modes
    // that don't split into exactly two parts on 'x', report 0x0.
    QString describeOutputs(const GpuAdapterInfo &adapter) override
    {
        QStringList items;
        if (!adapter.devicePath.isEmpty()) {
            const QString drm = QString::fromStdString(vx::sysfs::root()) + QStringLiteral("/class/drm");
            // The device's own drm folder names its card nodes. Their connectors are then found as
            // "<card>-*" entries in class/drm, sorted by name.
            const QStringList cards = QDir(adapter.devicePath + QStringLiteral("/drm"))
                                          .entryList({QStringLiteral("card*")}, QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString &card : cards) {
                const QStringList connectors = QDir(drm).entryList(
                    {card + QStringLiteral("-*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
                for (const QString &connector : connectors) {
                    // Ends this card's connectors at the cap. Later cards hit the same check at
                    // once, so the total never exceeds kMaxOutputs.
                    if (items.size() >= kMaxOutputs)
                        break;
                    const QString dir = drm + QLatin1Char('/') + connector;
                    const bool attached = readTrimmed(dir + QStringLiteral("/enabled")) == QLatin1String("enabled");
                    QString mode = readTrimmed(dir + QStringLiteral("/modes")).section(QLatin1Char('\n'), 0, 0);
                    const QStringList size = mode.split(QLatin1Char('x'));
                    const int width = attached && size.size() == 2 ? size.at(0).toInt() : 0;
                    const int height = attached && size.size() == 2 ? size.at(1).toInt() : 0;
                    items.append(QStringLiteral("%1 %2x%3 %4")
                                     .arg(connector.mid(card.size() + 1))
                                     .arg(width)
                                     .arg(height)
                                     .arg(attached ? QStringLiteral("attached") : QStringLiteral("detached")));
                }
            }
        }
        // The software adapter and devices without connectors land here. The fixed text keeps the
        // same "outputs=N [...]" shape.
        if (items.isEmpty())
            return QStringLiteral("outputs=0 [无显示输出：混合显卡模式下的独显，或未接屏]");
        return QStringLiteral("outputs=%1 [%2]").arg(items.size()).arg(items.join(QStringLiteral("; ")));
    }

    // The desktop's per-program choice reaches the program as DRI_PRIME in
    // its environment, which the diagnostic block shows on its own line.
    QString programGpuPreference() override { return QStringLiteral("<无 UserGpuPreferences 注册表项，全部走系统默认>"); }

    // Probes an adapter by creating an EGL context on its device and destroying it at once. On
    // failure *code gets the EGL error, or EGL_NOT_INITIALIZED or EGL_BAD_DEVICE_EXT when
    // functions or a matching device are missing, and the thread's EGL state is released.
    bool createDevice(const GpuAdapterInfo &adapter, quint32 *code) override
    {
        const EglDevices &functions = egl();
        const auto fail = [code](EGLint error) {
            *code = quint32(error);
            eglReleaseThread();
            return false;
        };
        if (!functions.usable())
            return fail(EGL_NOT_INITIALIZED);
        const EGLDeviceEXT device = findDevice(adapter);
        if (device == EGL_NO_DEVICE_EXT)
            return fail(EGL_BAD_DEVICE_EXT);
        const EGLDisplay display = functions.getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
        if (display == EGL_NO_DISPLAY)
            return fail(eglGetError());
        // The display is left initialised: an abandoned attempt on the same
        // device may still be using it.
        EGLint majorVersion = 0;
        EGLint minorVersion = 0;
        if (!eglInitialize(display, &majorVersion, &minorVersion))
            return fail(eglGetError());
        if (!eglBindAPI(EGL_OPENGL_API))
            return fail(eglGetError());
        // First tries a context without a config. If that fails, any OpenGL-renderable config is
        // chosen and creation is retried once.
        EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
        if (context == EGL_NO_CONTEXT) {
            const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
            EGLConfig config = nullptr;
            EGLint configs = 0;
            if (!eglChooseConfig(display, attributes, &config, 1, &configs) || configs < 1)
                return fail(eglGetError());
            context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
            if (context == EGL_NO_CONTEXT)
                return fail(eglGetError());
        }
        // Only whether a context could be made matters, so it is destroyed at once and the
        // thread's EGL state released.
        eglDestroyContext(display, context);
        eglReleaseThread();
        return true;
    }

    // Identifies which adapter the current GL context runs on. EGL is tried first, through the
    // current display's device. Otherwise Mesa's GLX renderer ids are matched against sysfs ids.
    // With no ids, a software-looking renderer name or a single hardware adapter decides. Each
    // miss fills failure.
    Readback currentContextAdapter() override
    {
        Readback result;
        QOpenGLContext *context = QOpenGLContext::currentContext();
        QString renderer;
        if (context) {
            if (const GLubyte *text = context->functions()->glGetString(GL_RENDERER))
                renderer = QString::fromUtf8(reinterpret_cast<const char *>(text));
        }
        const QList<std::optional<GpuAdapterInfo>> adapters = enumerateAdapters();
        // Only hardware adapters match by LUID, because the software adapter's default LUID holds
        // no node number.
        const auto byLuid = [&](const GpuAdapterInfo::LUID &luid) -> std::optional<GpuAdapterInfo> {
            for (const auto &adapter : adapters) {
                if (adapter && adapter->luid == luid && !adapter->isSoftware())
                    return adapter;
            }
            return std::nullopt;
        };
        // The software result carries a default LUID and is named by the GL renderer string when
        // one was read.
        const auto software = [&] {
            result.ok = true;
            result.luid = GpuAdapterInfo::LUID{};
            result.name = renderer.isEmpty() ? softwareAdapter().description : renderer;
            return result;
        };
        const auto hardware = [&](const GpuAdapterInfo &adapter) {
            result.ok = true;
            result.luid = adapter.luid;
            result.name = renderer.isEmpty() ? adapter.description : renderer;
            return result;
        };

        // EGL: the display's device names its node.
        const EglDevices &functions = egl();
        if (eglGetCurrentContext() != EGL_NO_CONTEXT && functions.queryDisplayAttrib && functions.queryDeviceString) {
            EGLAttrib attribute = 0;
            if (functions.queryDisplayAttrib(eglGetCurrentDisplay(), EGL_DEVICE_EXT, &attribute) && attribute) {
                const auto device = reinterpret_cast<EGLDeviceEXT>(attribute);
                if (functions.isSoftware(device))
                    return software();
                dev_t number = 0;
                if (functions.deviceNumber(device, EGL_DRM_RENDER_NODE_FILE_EXT, &number)) {
                    GpuAdapterInfo::LUID luid;
                    luid.HighPart = qint32(major(number));
                    luid.LowPart = quint32(minor(number));
                    if (const auto adapter = byLuid(luid))
                        return hardware(*adapter);
                    // A render node outside the enumerated adapters still counts as success,
                    // reporting its node numbers and the renderer string.
                    result.ok = true;
                    result.luid = luid;
                    result.name = renderer;
                    return result;
                }
            }
        }

        // EGL gave no answer. The GLX route below needs a Qt context to look up the Mesa query
        // function.
        if (!context) {
            result.failure = QStringLiteral("no current OpenGL context");
            return result;
        }
        // GLX: Mesa tells the PCI ids of the renderer.
        using QueryRenderer = int (*)(int attribute, unsigned int *value);
        const auto query = reinterpret_cast<QueryRenderer>(context->getProcAddress("glXQueryCurrentRendererIntegerMESA"));
        unsigned int vendor = 0;
        unsigned int device = 0;
        const bool haveIds =
            query && query(kGlxRendererVendorId, &vendor) && query(kGlxRendererDeviceId, &device);
        // Either a vendor reading of kMesaSoftwareVendor or an llvmpipe/softpipe/swrast renderer
        // name makes the result software.
        if ((haveIds && vendor == kMesaSoftwareVendor) || looksLikeSoftwareRenderer(renderer))
            return software();
        QList<GpuAdapterInfo> hardwareAdapters;
        for (const auto &adapter : adapters) {
            if (adapter && !adapter->isSoftware())
                hardwareAdapters.append(*adapter);
        }
        // Once ids were read, only an exact vendor and device match succeeds. Two identical cards
        // resolve to the first in node order.
        if (haveIds) {
            for (const GpuAdapterInfo &adapter : std::as_const(hardwareAdapters)) {
                if (adapter.vendorId == vendor && adapter.deviceId == device)
                    return hardware(adapter);
            }
            result.failure = QStringLiteral("no adapter with vendor 0x%1 device 0x%2")
                                 .arg(vendor, 0, 16)
                                 .arg(device, 0, 16);
            return result;
        }
        // Without ids, a lone hardware adapter is taken as the renderer's. With several, the
        // renderer string can't choose between them.
        if (hardwareAdapters.size() == 1)
            return hardware(hardwareAdapters.first());
        result.failure = QStringLiteral("renderer \"%1\" names no known adapter").arg(renderer);
        return result;
    }
};

// Only a QGuiApplication on a platform other than offscreen or minimal counts as having a screen.
bool screenAvailable()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Shows a modal message box and runs a local event loop until the window is hidden, for example by
// its OK button. Returns at once when the QML box can't be created.
void showBox(const QString &text)
{
    // Declared before box, so the window is destroyed before its engine.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> box(
        RunGuardLinux::createMessageBox(engine, QStringLiteral("TAVRO STUDIO"), text));
    if (!box)
        return;
    QEventLoop loop;
    QObject::connect(box.get(), &QWindow::visibleChanged, &loop, [&loop](bool visible) {
        if (!visible)
            loop.quit();
    });
    box->raise();
    box->requestActivate();
    loop.exec();
}

} // namespace

// Each call builds a new LinuxGpuPlatform, while the EGL entry points stay shared through egl().
std::shared_ptr<GpuPlatform> GpuPlatform::system()
{
    return std::make_shared<LinuxGpuPlatform>();
}

namespace vx::gpu {

// The notice always goes to stderr. A box follows only when screenAvailable holds, which also
// guarantees that app below is non-null.
void showRestartNotice(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    if (!screenAvailable())
        return;
    QCoreApplication *app = QCoreApplication::instance();
    // Windows belong to the GUI thread; another caller waits there until the
    // box is dismissed.
    if (QThread::currentThread() == app->thread())
        showBox(text);
    else
        QMetaObject::invokeMethod(app, [text] { showBox(text); }, Qt::BlockingQueuedConnection);
}

} // namespace vx::gpu
