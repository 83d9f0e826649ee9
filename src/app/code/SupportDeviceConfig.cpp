/*
 * Keeps the program's catalogue of USB devices it knows and of their firmware upgrade settings,
 * and builds the upgrade objects for a device type. Two constant tables, one of USB rows and one
 * of upgrade rows, are indexed by product id into maps by initSupportDeviceConfig, which must run
 * before the lookups; until then every find returns null, while the device list and the
 * HID-version query already read the tables. The upgrade factories find a type's upgrade row and
 * choose the controller class, the client service, the file count or the query address from it.
 * Query addresses are built from the build's host macros and, through UpgradeServerPolicy, moved
 * to hosts from the application configuration, which are resolved once under a mutex and cached;
 * resetForTests empties both the catalogue and that cache.
 */
#include "SupportDeviceConfig.h"

#include "UpgradeServers.h"
#include "frameworks/upgrade/network/HttpSecurity.h"
#include "app/code/controller/upgrade/Fic760xSingleUpgradeController.h"
#include "app/code/controller/upgrade/G9403UpgradeController.h"
#include "app/code/controller/upgrade/OrbiUpgradeController.h"
#include "app/code/controller/upgrade/SonixUpgradeController.h"
#include "app/code/controller/upgrade/V2SingleUpgradeController.h"
#include "app/code/controller/upgrade/ZeffUpgradeController.h"
#include "frameworks/upgrade/base/Fic760xDeviceClientSevice.h"
#include "frameworks/upgrade/base/PostDeviceClientSevice.h"
#include "frameworks/upgrade/base/VXUpgradeInfoModel.h"

#include "app/code/model/AppConfig.h"
#include <QDebug>
#include <QHostAddress>
#include <QMutex>
#include <QRegularExpression>
#include <QUrl>
#include <array>

#include <optional>
#include <unordered_map>

namespace {

// A row under the vendor id 0x328F whose kind is Excluded and whose usage page, protocol version
// and three flags are all zero, so the upgrade, Sonix and HID queries answer false for it; it
// still counts as known to isUnsupportedDevice, which checks only that a row exists.
constexpr UsbSupportDevice excluded(quint16 productId)
{
    return {0x328F, productId, UsbSupportKind::Excluded, 0, 0, 0, 0, 0};
}

// vendor id, product id, kind, usage page, HID protocol version,
// supportUpgrade, hasHid, supportSonix
constexpr UsbSupportDevice kSupportDeviceTable[] = {
    {0x1D6B, 0x1760, UsbSupportKind::Upgrade, 0, 0, 1, 0, 0}, // FIC760x chip in upgrade mode
    {0x1D6B, 0x7609, UsbSupportKind::Upgrade, 0, 0, 1, 0, 0}, // FIC760x chip in upgrade mode
    {0x1D6B, 0x7629, UsbSupportKind::Upgrade, 0, 0, 1, 0, 0}, // FIC760x chip in upgrade mode
    {0x1D6B, 0xC762, UsbSupportKind::Upgrade, 0, 0, 1, 0, 0}, // FIC760x chip in upgrade mode
    {0x0C45, 0x6377, UsbSupportKind::Upgrade, 0, 0, 1, 0, 1}, // Sonix chip in upgrade mode
    excluded(0x007C), // Z915 2K
    excluded(0x0112), // Z731 4K
    excluded(0x0103), // Z731
    excluded(0x0104), // Z731 2K
    excluded(0x006E), // W310
    excluded(0x00AD), // W310
    excluded(0x00D2), // W310
    excluded(0x0075), // Z842
    excluded(0x00BA), // Z842
    excluded(0x00DA), // Z842
    excluded(0x00B4), // Z842 4K
    excluded(0x009B), // W520
    excluded(0x004E), // Z847
    excluded(0x0074), // Z847
    excluded(0x00C4), // Z847
    excluded(0x003C), // Z858
    excluded(0x0072), // Z858
    excluded(0x002D), // Z863
    excluded(0x0034), // Z864
    excluded(0x008C), // Z875 Pro
    excluded(0x00B3), // Z875 Pro
    excluded(0x1912), // Z875 Pro
    excluded(0x00DF), // Z875 Pro
    excluded(0x00B7), // Z875 Pro 4K
    excluded(0x00DC), // Z875 Pro 4K
    excluded(0x004A), // Z886
    excluded(0x006A), // Z886 Pro
    excluded(0x006D), // Z915
    excluded(0x00A3), // Z915 2K
    excluded(0x00D3), // Z915 2K
    excluded(0x008B), // Z915 2K
    excluded(0x00B6), // Z915 4K
    excluded(0x0093), // Z915 4K
    excluded(0x00A7), // Z915 AF
    excluded(0x00CF), // Kelo
    excluded(0x00AF), // Kelo 4K
    excluded(0x00A5), // Z27T 4K
    excluded(0x00A4), // Z27T 2K
    excluded(0x00A6), // Z27T
    excluded(0x00FE), // Z27T AF
    {0x328F, 0x00E6, UsbSupportKind::Normal, 0xFFA0, 1, 1, 1, 0}, // W310
    {0x328F, 0x0110, UsbSupportKind::Normal, 0xFFA0, 1, 1, 1, 0}, // W340
    {0x328F, 0x00F3, UsbSupportKind::Normal, 0xFFA0, 1, 1, 1, 0}, // Z27T 4K
    {0x328F, 0x00E9, UsbSupportKind::Normal, 0xFFA0, 1, 1, 1, 0}, // Z915 2K
    {0x328F, 0x013A, UsbSupportKind::Normal, 0xFFA0, 1, 1, 1, 0}, // Z915 2K
    {0x328F, 0x00E8, UsbSupportKind::Normal, 0xFFA0, 1, 1, 1, 0}, // Kelo
    {0x328F, 0x013C, UsbSupportKind::Normal, 0xFFA0, 1, 1, 1, 0}, // Kelo
    {0x328F, 0x00ED, UsbSupportKind::Normal, 0xFFA0, 1, 1, 1, 0}, // Z915 AF
    {0x328F, 0x00EB, UsbSupportKind::Normal, 0xFFA0, 1, 1, 1, 0}, // Kelo 4K
    {0x328F, 0x00E5, UsbSupportKind::Normal, 0xFFA0, 1, 1, 1, 0}, // Z27T 4K
    {0x328F, 0x00EC, UsbSupportKind::Normal, 0xFFA0, 1, 1, 1, 0}, // Z915 4K
    {0x328F, 0x0136, UsbSupportKind::Normal, 0xFFA0, 1, 1, 1, 0}, // Z27T 4K
    {0x328F, 0x0125, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // Z27T 4K Light
    {0x328F, 0x00C0, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // ORBI
    {0x328F, 0x00C6, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // (no product name)
    {0x328F, 0x00C7, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // Zeff+
    {0x328F, 0x00C8, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // Zeff
    {0x328F, 0x00E1, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // Z27T 4K Dual
    {0x328F, 0x0137, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // Z27T 4K Dual
    {0x328F, 0x0111, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // Z36Q 4K Dual
    {0x328F, 0x00DD, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // G9403
    {0x328F, 0x0126, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // G9403
    {0x328F, 0x00DB, UsbSupportKind::Remote, 0x0083, 2, 0, 1, 0}, // remote control
    {0x328F, 0x00EF, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // W310 Light
    {0x328F, 0x00FD, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // Kelo 4K Dual
    {0x328F, 0x00F1, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // Z915 Ultra
    {0x328F, 0x0134, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // Z915 Ultra
    {0x328F, 0x0101, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // Zeff Dual
    {0x328F, 0x0118, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // ORBI 2K
    {0x328F, 0x0102, UsbSupportKind::Normal, 0x0083, 2, 0, 1, 0}, // Orbi Dual
    {0x328F, 0x0116, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // ORBI Pro
    {0x328F, 0x0105, UsbSupportKind::Normal, 0, 0, 1, 0, 1}, // Z915 Ultra Hello
    {0x328F, 0x00FC, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // Varlo
    {0x328F, 0x0128, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // Varlo SE
    {0x328F, 0x0135, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // Z915 UX
    {0x328F, 0x0129, UsbSupportKind::Normal, 0x0083, 2, 0, 1, 0}, // W310QT
    {0x328F, 0x012D, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0}, // W310QT
};

// The firmware of a model is found either by the firmware server's model
// query or in a per-model file on the web server.
#define MODEL_QUERY(modelId)                                                  \
    "https://" TAVRO_FIRMWARE_API_HOST "/api/v3/firmware/models/" modelId,    \
        "http://" TAVRO_FIRMWARE_TEST_HOST ":8383/v3/firmware/models/" modelId
// Like MODEL_QUERY, it expands to two comma-separated string literals that fill an upgrade row's
// production and test addresses, glued to the build's host macros at compile time: the first path
// goes under "/device_software/" on the web host over https, the second under port 8080 of the
// test host over plain http.
#define MODEL_FILE(productionPath, testPath)                                  \
    "https://" TAVRO_FIRMWARE_WEB_HOST "/device_software/" productionPath,     \
        "http://" TAVRO_FIRMWARE_TEST_HOST ":8080/" testPath

// type, controller, client service, serial-number flash offset, file count,
// production address, test address
constexpr UpgradeConfig kUpgradeConfigTable[] = {
    // Zeff
    {DeviceType(0x00C8), UpgradeControllerKind::Zeff, ClientServiceKind::PostMultiGroup, -1, 5,
     MODEL_QUERY("Zeff")},
    // Zeff+
    {DeviceType(0x00C7), UpgradeControllerKind::Zeff, ClientServiceKind::PostMultiGroup, -1, 5,
     MODEL_QUERY("Zeff-Plus")},
    // ORBI
    {DeviceType(0x00C0), UpgradeControllerKind::OrbiVariant1, ClientServiceKind::PostMultiGroup, -1, 7,
     MODEL_QUERY("Orbi")},
    // ORBI 2K
    {DeviceType(0x0118), UpgradeControllerKind::OrbiVariant1, ClientServiceKind::PostMultiGroup, -1, 7,
     MODEL_QUERY("Orbi-2K")},
    // ORBI Pro
    {DeviceType(0x0116), UpgradeControllerKind::OrbiVariant2, ClientServiceKind::PostMultiGroup, -1, 6,
     MODEL_QUERY("G9411")},
    // Z27T 4K Dual
    {DeviceType(0x00E1), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Fic760x, 0x51000, 1,
     MODEL_FILE("TAVRO_STUDIO/z27t4k_dual/device_upgrade_z27t4k_dual.json",
               "z27t4k_dual/device_upgrade_z27t4k_dual.json")},
    // Z27T 4K Dual
    {DeviceType(0x0137), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Post, 0x51000, 1,
     MODEL_QUERY("Z27T-4K-Dual-0137")},
    // Z36Q 4K Dual
    {DeviceType(0x0111), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Fic760x, 0x51000, 1,
     MODEL_FILE("TAVRO_STUDIO/z36q4k_dual/device_upgrade_z36q4k_dual.json",
               "z36q4k_dual/device_upgrade_z36q4k_dual.json")},
    // W310 Light
    {DeviceType(0x00EF), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Fic760x, 0x51000, 1,
     MODEL_FILE("TAVRO_STUDIO/w310_light/device_upgrade_w310_light.json",
               "w310_light/device_upgrade_w310_light.json")},
    // Kelo 4K Dual
    {DeviceType(0x00FD), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Fic760x, 0x51000, 1,
     MODEL_FILE("TAVRO_STUDIO/kelo4k_dual/device_upgrade_kelo4k_dual.json",
               "kelo4k_dual/device_upgrade_kelo4k_dual.json")},
    // Zeff Dual
    {DeviceType(0x0101), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Fic760x, 0x51000, 1,
     MODEL_FILE("TAVRO_STUDIO/zeff_dual/device_upgrade_zeff_dual.json",
               "zeff_dual/device_upgrade_zeff_dual.json")},
    // Z915 Ultra
    {DeviceType(0x00F1), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Fic760x, 0x51000, 1,
     MODEL_FILE("TAVRO_STUDIO/z915_ultra/device_upgrade_z915_ultra.json",
               "z915_ultra/device_upgrade_z915_ultra.json")},
    // Z915 Ultra
    {DeviceType(0x0134), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Post, 0x51000, 1,
     MODEL_QUERY("Z915-Ultra-SR")},
    // Z915 2K
    {DeviceType(0x00E9), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Fic760x, 0x51000, 1,
     MODEL_FILE("Z27T/device_upgrade_Z915_2K_FIC7606_NEW.json",
               "TavroLink_device_json_3_0/device_upgrade_Z915_2K_FIC7606_NEW.json")},
    // Z915 2K
    {DeviceType(0x013A), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Post, 0x51000, 1,
     MODEL_QUERY("Z915-2K-013A")},
    // Kelo
    {DeviceType(0x00E8), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Fic760x, 0x51000, 1,
     MODEL_FILE("Z27T/device_upgrade_Kelo_FIC7606_NEW.json",
               "TavroLink_device_json_3_0/device_upgrade_Kelo_FIC7606_NEW.json")},
    // Kelo
    {DeviceType(0x013C), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Post, 0x51000, 1,
     MODEL_QUERY("Kelo-013C")},
    // Z915 AF
    {DeviceType(0x00ED), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Fic760x, 0x51000, 1,
     MODEL_FILE("Z27T/device_upgrade_Z915_AF_NEW.json",
               "TavroLink_device_json_3_0/device_upgrade_Z915_AF_NEW.json")},
    // Kelo 4K
    {DeviceType(0x00EB), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Fic760x, 0x51000, 1,
     MODEL_FILE("Z27T/device_upgrade_Kelo_4K_NEW.json",
               "TavroLink_device_json_3_0/device_upgrade_Kelo_4K_NEW.json")},
    // Z27T 4K
    {DeviceType(0x00E5), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Fic760x, 0x51000, 1,
     MODEL_FILE("Z27T/device_upgrade_Z27T_4K_NEW.json",
               "TavroLink_device_json_3_0/device_upgrade_Z27T_4K_NEW.json")},
    // Z27T 4K
    {DeviceType(0x0136), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Post, 0x51000, 1,
     MODEL_QUERY("Z27T-4K-0136")},
    // Z915 4K
    {DeviceType(0x00EC), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Fic760x, 0x51000, 1,
     MODEL_FILE("Z27T/device_upgrade_Z915_4K_FIC760X_NEW.json",
               "TavroLink_device_json_3_0/device_upgrade_Z915_4K_FIC760X_NEW.json")},
    // Z27T 4K Light
    {DeviceType(0x0125), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Post, 0x51000, 1,
     MODEL_QUERY("Z27T-4K-Light")},
    // W310
    {DeviceType(0x00E6), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Fic760x, 0x51000, 1,
     MODEL_FILE("Z27T/device_upgrade_W310_NEW.json",
               "TavroLink_device_json_3_0/device_upgrade_W310_NEW.json")},
    // W340
    {DeviceType(0x0110), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Fic760x, 0x51000, 1,
     MODEL_FILE("W340/device_upgrade_W340.json",
               "TavroLink_device_json_3_0/device_upgrade_W340.json")},
    // Z27T 4K
    {DeviceType(0x00F3), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Fic760x, 0x51000, 1,
     MODEL_FILE("Z27T/device_upgrade_Z27T_4K_7605.json",
               "TavroLink_device_json_3_0/device_upgrade_Z27T_4K_7605.json")},
    // G9403
    {DeviceType(0x00DD), UpgradeControllerKind::G9403, ClientServiceKind::Post, -1, 10,
     MODEL_QUERY("G9403")},
    // G9403
    {DeviceType(0x0126), UpgradeControllerKind::G9403, ClientServiceKind::Post, -1, 10,
     MODEL_QUERY("ORBI-Wireless")},
    // Z915 Ultra Hello
    {DeviceType(0x0105), UpgradeControllerKind::Sonix, ClientServiceKind::Post, -1, 1,
     MODEL_QUERY("Z915-Ultra-WH")},
    // Varlo SE
    {DeviceType(0x0128), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Post, 0x51000, 1,
     MODEL_QUERY("G5822")},
    // Varlo
    {DeviceType(0x00FC), UpgradeControllerKind::V2Single, ClientServiceKind::Post, -1, 1,
     MODEL_QUERY("G5821")},
    // Z915 UX
    {DeviceType(0x0135), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Post, 0x71000, 1,
     MODEL_QUERY("Z915-Ultra-X")},
    // W310QT
    {DeviceType(0x012D), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Post, 0x51000, 1,
     MODEL_QUERY("W310QT")},
};

#undef MODEL_QUERY
#undef MODEL_FILE

// The live catalogue: the tables in use and the maps built from them by initSupportDeviceConfig.
struct Catalogue
{
    // Spans do not own their rows, so tables handed to initSupportDeviceConfig must stay alive for
    // as long as the catalogue is used. By default they point at the built-in tables, which is why
    // getSupportDeviceList and getHidProtocolVersion give answers even before initialisation while
    // the maps are still empty.
    std::span<const UsbSupportDevice> supportTable{kSupportDeviceTable};
    std::span<const UpgradeConfig> upgradeTable{kUpgradeConfigTable};
    // Node-based maps: a record's address stays valid for the whole run.
    std::unordered_map<DeviceType, UsbSupportDevice> supportDeviceMap;
    // Keyed by each row's deviceType; the support map beside it is keyed by product id alone, so
    // the vendor id plays no part in those lookups.
    std::unordered_map<DeviceType, UpgradeConfig> upgradeConfigMap;
};

// Made on the first call, as a function-local static; resetForTests swaps its contents for a fresh
// default catalogue.
Catalogue &catalogue()
{
    static Catalogue instance;
    return instance;
}

// Lower-case hexadecimal without padding or prefix, for the log lines: 0x00C8 gives "c8".
QString hex(qint64 value)
{
    return QString::number(value, 16);
}

// Used by the yes/no queries so that an unknown type leaves a debug line; isUnsupportedDevice
// calls findSupportDevice directly and logs nothing.
const UsbSupportDevice *findOrLog(DeviceType type)
{
    const UsbSupportDevice *device = SupportDeviceConfig::findSupportDevice(type);
    if (!device)
        qDebug().noquote() << "Device type not found in support device map:" << hex(type);
    return device;
}

const UpgradeConfig *findUpgradeOrLog(DeviceType type)
{
    const UpgradeConfig *config = SupportDeviceConfig::findUpgradeConfig(type);
    if (!config)
        qDebug().noquote() << "Device type not found in upgrade config map:" << hex(type);
    return config;
}

} // namespace

void SupportDeviceConfig::initSupportDeviceConfig()
{
    initSupportDeviceConfig(kSupportDeviceTable, kUpgradeConfigTable);
}

// Fills the maps from the given tables. The maps are not cleared first: a second call keeps the
// earlier records, and since try_emplace never overwrites, a repeated product id warns and keeps
// the row met first, in table order or from the earlier call.
void SupportDeviceConfig::initSupportDeviceConfig(std::span<const UsbSupportDevice> supportTable,
                                                  std::span<const UpgradeConfig> upgradeTable)
{
    Catalogue &c = catalogue();
    c.supportTable = supportTable;
    c.upgradeTable = upgradeTable;
    for (const UsbSupportDevice &device : supportTable) {
        // Only the product id forms the key, so two rows with the same product id under different
        // vendor ids collide here and the later one is dropped with a warning.
        const auto [it, inserted] = c.supportDeviceMap.try_emplace(DeviceType(device.productId), device);
        if (!inserted) {
            qWarning().noquote() << QStringLiteral("Duplicate PID found in support device list: ")
                                        + hex(device.productId);
        }
    }
    // Same rule for the upgrade rows: the first row for a deviceType wins and each later one only
    // warns.
    for (const UpgradeConfig &config : upgradeTable) {
        const auto [it, inserted] = c.upgradeConfigMap.try_emplace(config.deviceType, config);
        if (!inserted) {
            qWarning().noquote() << QStringLiteral("Duplicate PID found in upgrade config list: ")
                                        + hex(config.deviceType);
        }
    }
}

// The compile-time tables, whatever initSupportDeviceConfig was given.
std::span<const UsbSupportDevice> SupportDeviceConfig::builtInSupportDeviceTable()
{
    return kSupportDeviceTable;
}

std::span<const UpgradeConfig> SupportDeviceConfig::builtInUpgradeConfigTable()
{
    return kUpgradeConfigTable;
}

// A copy of the table in use, in its order, with the Excluded and upgrade-mode rows and any
// duplicates that the map dropped.
QList<UsbSupportDevice> SupportDeviceConfig::getSupportDeviceList()
{
    const std::span<const UsbSupportDevice> table = catalogue().supportTable;
    return QList<UsbSupportDevice>(table.begin(), table.end());
}

// The pointer stays valid across later insertions because the map is node-based, but not across
// resetForTests, which replaces the whole catalogue.
const UsbSupportDevice *SupportDeviceConfig::findSupportDevice(DeviceType type)
{
    const auto &map = catalogue().supportDeviceMap;
    const auto it = map.find(type);
    return it == map.end() ? nullptr : &it->second;
}

bool SupportDeviceConfig::isSupportUpgradeDevice(DeviceType type)
{
    const UsbSupportDevice *device = findOrLog(type);
    return device && device->supportUpgrade;
}

bool SupportDeviceConfig::isSupportSonixDevice(DeviceType type)
{
    const UsbSupportDevice *device = findOrLog(type);
    return device && device->supportSonix;
}

// True only for a row whose kind is Upgrade, such as 0x1760; the int is converted to DeviceType
// before the lookup.
bool SupportDeviceConfig::isUpgradeFailedDevice(int productId)
{
    const UsbSupportDevice *device = findOrLog(DeviceType(productId));
    return device && device->kind == UsbSupportKind::Upgrade;
}

bool SupportDeviceConfig::isUnsupportedDevice(DeviceType type)
{
    // 0xFFFF counts as unsupported even if a row carried it; every other type is unsupported only
    // when it has no row, so an Excluded row such as 0x007C yields false.
    if (type == DeviceType(0xFFFF))
        return true;
    return findSupportDevice(type) == nullptr;
}

quint16 SupportDeviceConfig::getHidProtocolVersion(quint16 vendorId, quint16 productId)
{
    // The table, not the map: rows sharing a product id under different
    // vendor ids are told apart here.
    for (const UsbSupportDevice &device : catalogue().supportTable) {
        if (device.vendorId == vendorId && device.productId == productId)
            return device.hidProtocolVersion;
    }
    // Zero when no row has both ids, e.g. for a product id missing from the table; (0x328F,
    // 0x00C0) gives 2 and (0x328F, 0x00E6) gives 1.
    return 0;
}

// Null before initialisation and for any type missing from the upgrade table.
const UpgradeConfig *SupportDeviceConfig::findUpgradeConfig(DeviceType type)
{
    const auto &map = catalogue().upgradeConfigMap;
    const auto it = map.find(type);
    return it == map.end() ? nullptr : &it->second;
}

// The controller is made with new and no parent, so the caller owns it and must delete it; null
// for an unknown type.
BaseDeviceUpgradeController *SupportDeviceConfig::createUpgController(DeviceType type)
{
    const UpgradeConfig *config = findUpgradeOrLog(type);
    if (!config)
        return nullptr;
    switch (config->controllerKind) {
    case UpgradeControllerKind::Fic760xSingle:
        return new Fic760xSingleUpgradeController(nullptr, config->snFlashOffset);
    case UpgradeControllerKind::Zeff:
        // Zeff and the first Orbi variant pass 1 as the third argument and the second Orbi variant
        // passes 2; all three, like the FIC760x controller, also get the row's flash offset.
        return new ZeffUpgradeController(nullptr, config->snFlashOffset, 1);
    case UpgradeControllerKind::OrbiVariant1:
        return new OrbiUpgradeController(nullptr, config->snFlashOffset, 1);
    case UpgradeControllerKind::OrbiVariant2:
        return new OrbiUpgradeController(nullptr, config->snFlashOffset, 2);
    case UpgradeControllerKind::G9403:
        // These three take no flash offset, which is why their table rows carry -1 there.
        return new G9403UpgradeController(nullptr);
    case UpgradeControllerKind::V2Single:
        return new V2SingleUpgradeController(nullptr);
    case UpgradeControllerKind::Sonix:
        return new SonixUpgradeController(nullptr);
    }
    // Reached only for a controller kind outside the cases above.
    return nullptr;
}

// One shared info model per call, sized by the row's file count: 0x00DD (G9403) gives 10, 0x00C8
// (Zeff) gives 5.
std::shared_ptr<VXUpgradeInfoModel> SupportDeviceConfig::createUpglnfoModel(DeviceType type)
{
    const UpgradeConfig *config = findUpgradeOrLog(type);
    if (!config)
        return {};
    return std::make_shared<VXUpgradeInfoModel>(type, config->fileCount);
}

std::shared_ptr<VXDeviceClientSevice>
SupportDeviceConfig::genClientService(DeviceType type, bool production,
                                      QPointer<QNetworkAccessManager> manager)
{
    const UpgradeConfig *config = findUpgradeOrLog(type);
    if (!config)
        return {};
    // The production flag and the network manager are passed through unchanged; the kind alone
    // chooses the class.
    switch (config->clientServiceKind) {
    case ClientServiceKind::Fic760x:
        return std::make_shared<Fic760xDeviceClientSevice>(type, production, manager);
    case ClientServiceKind::Zeff:
        return std::make_shared<ZeffDeviceClientSevice>(type, production, manager);
    case ClientServiceKind::Orbi:
        return std::make_shared<OrbiDeviceClientSevice>(type, production, manager);
    case ClientServiceKind::Post:
        // Post and PostMultiGroup build the same class and differ only in this last flag, false
        // here and true below.
        return std::make_shared<PostDeviceClientSevice>(type, production, manager, false);
    case ClientServiceKind::PostMultiGroup:
        return std::make_shared<PostDeviceClientSevice>(type, production, manager, true);
    }
    return {};
}

// Picks the production or test address of the type's row, moves it to the configured host, then
// checks it; an address that fails the check is logged in redacted form and an empty string is
// returned.
QString SupportDeviceConfig::getConfigUrlWithType(DeviceType type, bool production)
{
    const UpgradeConfig *config = findUpgradeOrLog(type);
    if (!config)
        return {};
    const QString url = UpgradeServerPolicy::withConfiguredHost(
        QString::fromUtf8(production ? config->productionUrl : config->testUrl));
    // An empty address skips the check and comes back empty as it is.
    if (!url.isEmpty() && !UpgradeServerPolicy::isAddressAllowed(url, vx::http::isDeveloperBuild())) {
        qWarning().noquote() << "Firmware query address not allowed in this build:" << vx::http::redactText(url);
        return {};
    }
    return url;
}

// The address must parse in strict mode, name a host and use http or https in any letter case;
// past that, vx::http::plainHttpAllowed decides, given the parsed address and whether this is a
// developer build.
bool UpgradeServerPolicy::isAddressAllowed(const QString &url, bool developerBuild)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return false;
    return vx::http::plainHttpAllowed(parsed, developerBuild);
}

namespace {

// One firmware server: the host compiled into the build and the host actually used, which is the
// same text when nothing valid was configured.
struct ServerHost
{
    const char *buildHost;
    QString host;
};

// The build host is always kept beside the result so that withConfiguredHost can recognise
// addresses that still carry it.
ServerHost resolveHost(const char *key, const QString &configured, const char *buildHost)
{
    if (configured.isEmpty())
        return {buildHost, QString::fromLatin1(buildHost)};
    // Configured text that is not a bare host name, for example one carrying a port or a path, is
    // refused with a warning and the build's host is used.
    if (!UpgradeServerPolicy::isHostText(configured)) {
        qWarning().noquote() << "[AppConfig]" << key << "is no host name, the build's is kept:" << configured;
        return {buildHost, QString::fromLatin1(buildHost)};
    }
    qInfo().noquote() << "[AppConfig]" << key << configured;
    // Logged so that a moved server can be seen in the log.
    return {buildHost, configured};
}

using ServerHosts = std::array<ServerHost, 3>;

// Resolved from the application configuration on first use.
struct ServerHostCache
{
    QMutex mutex;
    std::optional<ServerHosts> hosts;
};

ServerHostCache &serverHostCache()
{
    static ServerHostCache cache;
    return cache;
}

// Resolved once, on first use, under the mutex; later changes of the configuration are not seen
// until resetForTests clears the cache. The array is returned by value, so callers read it without
// holding the lock.
ServerHosts serverHosts()
{
    ServerHostCache &cache = serverHostCache();
    QMutexLocker locker(&cache.mutex);
    if (!cache.hosts) {
        const AppConfig *config = AppConfig::getInstance();
        // The order API, web, test is the order that firmwareServerHost indexes with the server's
        // enum value.
        cache.hosts = ServerHosts{
            resolveHost("firmwareApiHost", config->firmwareApiHost(), TAVRO_FIRMWARE_API_HOST),
            resolveHost("firmwareWebHost", config->firmwareWebHost(), TAVRO_FIRMWARE_WEB_HOST),
            resolveHost("firmwareTestHost", config->firmwareTestHost(), TAVRO_FIRMWARE_TEST_HOST),
        };
    }
    return *cache.hosts;
}

} // namespace

// Empties the maps, points the spans back at the built-in tables and forgets the resolved hosts,
// so the next call resolves them again from the configuration.
void SupportDeviceConfig::resetForTests()
{
    catalogue() = Catalogue{};
    ServerHostCache &cache = serverHostCache();
    QMutexLocker locker(&cache.mutex);
    cache.hosts.reset();
}

QString UpgradeServerPolicy::firmwareServerHost(FirmwareServer server)
{
    return serverHosts()[static_cast<std::size_t>(server)].host;
}

// One run of letters, digits, dots and hyphens, or a bracketed run of hexadecimal digits, colons
// and dots; "host:8080" fails on its colon and an empty text fails because at least one character
// is needed.
bool UpgradeServerPolicy::isHostText(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:[A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])$"));
    return pattern.match(text).hasMatch();
}

QString UpgradeServerPolicy::withConfiguredHost(const QString &url)
{
    for (const ServerHost &server : serverHosts()) {
        const QString buildHost = QString::fromLatin1(server.buildHost);
        // A server that kept its build host needs no rewriting.
        if (server.host == buildHost)
            continue;
        for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")}) {
            const QString prefix = scheme + buildHost;
            if (!url.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            // The whole host, not the start of a longer one.
            if (url.size() > prefix.size() && !QStringLiteral(":/?#").contains(url.at(prefix.size())))
                continue;
            // The scheme is matched in any case but written back in lower case; an address that
            // ends right after the host is rewritten too, since nothing follows to check.
            return scheme + server.host + url.mid(prefix.size());
        }
    }
    // No configured server matched, or the host only began like a build host (B followed by a
    // letter), so the address is kept unchanged.
    return url;
}
