// The model names and pictures of the device types.

#include "VideoDeviceInfo.h"

#include <algorithm>
#include <array>

namespace {

// Ends in a slash because picturePath appends a row's file name directly, so "W520.png" becomes
// ":res2/data/image/picture/device/W520.png".
constexpr const char *kPictureFolder = ":res2/data/image/picture/device/";
// Read only by deviceRotateImageForType, and only for rows whose hasTurnedPicture is true; every
// other row takes its file from the plain folder.
constexpr const char *kTurnedPictureFolder = ":res2/data/image/picture/device_rotate/";

// One device type per row; names and picture files may repeat across rows, as 0x00E5, 0x00EB,
// 0x00EC and 0x00ED all use "Z915_AF.png".
struct ProductRow
{
    // The DeviceType value as an integer and the key findRow searches on; each value occurs once
    // in the table.
    qint32 type;
    const char *name;
    // A file in the picture folder; empty for a type without a picture.
    const char *picture;
    // True where the turned folder holds the same file name.
    bool hasTurnedPicture;
};

// Ascending by type.
constexpr std::array<ProductRow, 38> kProductRows{{
    {0x009B, "W520", "W520.png", false},
    {0x00A5, "Z27T 4K", "Z27T4K.png", false},
    {0x00C0, "ORBI", "Orbi.png", true},
    {0x00C7, "Zeff+", "Zeff_Plus.png", false},
    {0x00C8, "Zeff", "Zeff.png", false},
    {0x00DB, "REMOTE", "", false},
    {0x00DD, "G9403", "G9403.png", true},
    {0x00E1, "Z27T 4K Dual", "Z27T_4K_Dual.png", false},
    {0x00E5, "Z27T 4K", "Z915_AF.png", false},
    {0x00E6, "W310", "W310.png", false},
    {0x00E8, "Kelo", "Kelo.png", false},
    {0x00E9, "Z915 2K", "Z915_2K.png", false},
    {0x00EB, "Kelo 4K", "Z915_AF.png", false},
    {0x00EC, "Z915 4K", "Z915_AF.png", false},
    {0x00ED, "Z915 AF", "Z915_AF.png", false},
    {0x00EF, "W310 Light", "W310_Light.png", false},
    {0x00F1, "Z915 Ultra", "Z915_Ultra.png", false},
    {0x00F3, "Z27T 4K", "Z27T4K.png", false},
    {0x00FC, "Varlo", "G5821.png", false},
    {0x00FD, "Kelo 4K Dual", "Kelo_4K_Dual.png", false},
    {0x0101, "Zeff Dual", "Zeff_Dual.png", false},
    {0x0102, "Orbi Dual", "Orbi.png", true},
    {0x0105, "Z915 Ultra Hello", "Z915_Ultra_WH.png", false},
    {0x0110, "W340", "W340.png", false},
    {0x0111, "Z36Q 4K Dual", "Z27T_4K_Dual.png", false},
    {0x0116, "ORBI Pro", "Orbi_Pro.png", true},
    {0x0118, "ORBI 2K", "Orbi2k.png", true},
    {0x0125, "Z27T 4K Light", "Z27T_Light.png", false},
    {0x0126, "G9403", "G9403.png", true},
    {0x0128, "Varlo SE", "G5822.png", false},
    {0x0129, "W310QT", "W310_Light.png", false},
    {0x012D, "W310QT", "W310_Light.png", false},
    {0x0134, "Z915 Ultra", "Z915_Ultra.png", false},
    {0x0135, "Z915 UltraX", "Z915_UX.png", false},
    {0x0136, "Z27T 4K", "Z915_AF.png", false},
    {0x0137, "Z27T 4K Dual", "Z27T_4K_Dual.png", false},
    {0x013A, "Z915 2K", "Z915_2K.png", false},
    {0x013C, "Kelo", "Kelo.png", false},
}};

// Checked at compile time because findRow's binary search depends on this order: a row inserted
// out of order stops the build instead of making lookups miss.
static_assert(std::is_sorted(kProductRows.begin(), kProductRows.end(),
                             [](const ProductRow &a, const ProductRow &b) { return a.type < b.type; }));

// Returns the row whose type equals the given one, or null for any type not listed; the three
// public lookups turn null into an empty QString.
const ProductRow *findRow(DeviceType type)
{
    const auto value = static_cast<qint32>(type);
    // lower_bound stops at the first row whose type is not below the value, so 0x00E7 lands on the
    // 0x00E8 row and the equality test that follows rejects it.
    const auto it = std::lower_bound(kProductRows.begin(), kProductRows.end(), value,
                                     [](const ProductRow &row, qint32 v) { return row.type < v; });
    return (it != kProductRows.end() && it->type == value) ? &*it : nullptr;
}

QString picturePath(const char *folder, const char *file)
{
    // An empty file name, as on the REMOTE row, gives an empty path instead of the bare folder.
    if (!*file)
        return QString();
    return QLatin1String(folder) + QLatin1String(file);
}

} // namespace

QString VideoDeviceInfo::productNameForType(const DeviceType &type)
{
    const ProductRow *row = findRow(type);
    return row ? QString::fromLatin1(row->name) : QString();
}

QString VideoDeviceInfo::deviceImageForType(const DeviceType &type)
{
    const ProductRow *row = findRow(type);
    return row ? picturePath(kPictureFolder, row->picture) : QString();
}

// Gives the same path as deviceImageForType unless the row has a turned picture; ORBI takes its
// file from the device_rotate folder, W520 from the plain one.
QString VideoDeviceInfo::deviceRotateImageForType(const DeviceType &type)
{
    const ProductRow *row = findRow(type);
    if (!row)
        return QString();
    return picturePath(row->hasTurnedPicture ? kTurnedPictureFolder : kPictureFolder, row->picture);
}
