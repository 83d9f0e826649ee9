#pragma once

#include "DeviceType.h"

#include <QHashFunctions>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <span>

class QNetworkAccessManager;
class BaseDeviceUpgradeController;
class VXDeviceClientSevice;
class VXUpgradeInfoModel;

// What the USB device manager does with a device that matches a row.
enum class UsbSupportKind : quint16 {
    Normal = 1,   // a supported device
    Upgrade = 2,  // a camera chip enumerating in its boot-loader mode
    Remote = 3,   // a remote-control receiver
    Excluded = 4, // an older model this program does not serve
};

// One row of the supported-device table.
struct UsbSupportDevice
{
    quint16 vendorId = 0;
    quint16 productId = 0;
    UsbSupportKind kind = UsbSupportKind::Normal;
    // Usage page of the HID control interface; 0 without HID control.
    quint16 usagePage = 0;
    // 1 or 2; 0 without HID control.
    quint16 hidProtocolVersion = 0;
    quint8 supportUpgrade : 1 = 0;
    quint8 hasHid : 1 = 0;
    quint8 supportSonix : 1 = 0;

    // The same physical model, whatever the other fields say.
    friend bool operator==(const UsbSupportDevice &a, const UsbSupportDevice &b) noexcept
    {
        return a.vendorId == b.vendorId && a.productId == b.productId;
    }
};

inline size_t qHash(const UsbSupportDevice &device, size_t seed = 0) noexcept
{
    return qHashMulti(seed, device.vendorId, device.productId);
}

// Which upgrade controller drives a device type.
enum class UpgradeControllerKind : qint32 {
    Fic760xSingle = 0,
    Zeff = 1,
    OrbiVariant1 = 2,
    OrbiVariant2 = 3,
    G9403 = 4,
    V2Single = 5,
    Sonix = 6,
};

// Which firmware-server client service serves a device type.
enum class ClientServiceKind : qint32 {
    Fic760x = 0,
    Zeff = 1,
    Orbi = 2,
    Post = 3,
    PostMultiGroup = 4,
};

// One row of the firmware-upgrade configuration table.
struct UpgradeConfig
{
    DeviceType deviceType;
    UpgradeControllerKind controllerKind;
    ClientServiceKind clientServiceKind;
    // Where the camera chip keeps its serial number in flash, read when the
    // USB descriptor's is unusable so that it survives the upgrade; -1: never.
    qint32 snFlashOffset;
    // Distinct firmware files of a complete package.
    qint32 fileCount;
    const char *productionUrl;
    const char *testUrl;
};

// The supported-device and firmware-upgrade tables. The maps are filled once
// at start-up, before any other thread exists, and only read afterwards, so
// no lookup takes a lock. Lookups take the product id as given; deriving a
// connected device's type is its caller's business.
class SupportDeviceConfig
{
public:
    SupportDeviceConfig() = delete;

    static void initSupportDeviceConfig();
    // Loads other tables in place of the built-in ones; both must stay alive
    // for the rest of the run.
    static void initSupportDeviceConfig(std::span<const UsbSupportDevice> supportTable,
                                        std::span<const UpgradeConfig> upgradeTable);

    // Back to no tables loaded, for tests that share one process; records
    // found before are gone.
    static void resetForTests();

    // The built-in tables, in their fixed order.
    static std::span<const UsbSupportDevice> builtInSupportDeviceTable();
    static std::span<const UpgradeConfig> builtInUpgradeConfigTable();

    static QList<UsbSupportDevice> getSupportDeviceList();
    static const UsbSupportDevice *findSupportDevice(DeviceType type);
    static bool isSupportUpgradeDevice(DeviceType type);
    static bool isSupportSonixDevice(DeviceType type);
    static bool isUpgradeFailedDevice(int productId);
    static bool isUnsupportedDevice(DeviceType type);
    static quint16 getHidProtocolVersion(quint16 vendorId, quint16 productId);

    static const UpgradeConfig *findUpgradeConfig(DeviceType type);
    static BaseDeviceUpgradeController *createUpgController(DeviceType type);
    static std::shared_ptr<VXUpgradeInfoModel> createUpglnfoModel(DeviceType type);
    static std::shared_ptr<VXDeviceClientSevice> genClientService(DeviceType type, bool production,
                                                                  QPointer<QNetworkAccessManager> manager);
    static QString getConfigUrlWithType(DeviceType type, bool production);
};

namespace UpgradeServerPolicy {

enum class FirmwareServer {
    Api,  // the firmware server's model query (HTTPS)
    Web,  // the web server with the per-model files and the program's update (HTTPS)
    Test, // the test server (plain HTTP)
};

// The server's host: the application configuration's "firmwareApiHost",
// "firmwareWebHost" or "firmwareTestHost" when it holds a host name or
// address, the build's setting otherwise. Resolved once.
QString firmwareServerHost(FirmwareServer server);
// A host name or address as the build settings take them: letters, digits,
// dots and dashes, or an IPv6 address in brackets.
bool isHostText(const QString &text);
// The address with a server host of the build replaced by the configured
// one; any other address unchanged.
QString withConfiguredHost(const QString &url);

// True when this build may query the given firmware address: any HTTPS
// address, plain HTTP to a loopback host, and plain HTTP to the test servers
// on the local network only in a developer build.
bool isAddressAllowed(const QString &url, bool developerBuild);

} // namespace UpgradeServerPolicy
