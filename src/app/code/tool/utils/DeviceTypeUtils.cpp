/*
 * Maps camera product ids to the id that owns their presets and to two command groups, and
 * converts the three light states to and from RGB. Each group test is a linear search of a small
 * constant array; the int and uint entry points reject values outside 0..0xFFFF before narrowing
 * to quint16.
 */
#include "DeviceTypeUtils.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace {

constexpr std::array<int, 10> kSharesPresetsOfC0 = {0xC0,  0xC6,  0xC7,   0xC8,  0xE1,
                                                   0xE6,  0x111, 0x137, 0x7609, 0xFFFF};
constexpr std::array<quint16, 5> kGroupA = {0xA5, 0xE1, 0xE6, 0x111, 0x137};
constexpr std::array<quint16, 4> kGroupB = {0x9B, 0xA5, 0xE6, 0x110};

template <typename Array, typename Value>
bool contains(const Array &values, Value value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The range check stops a wide value from wrapping into a group when it is cast: 0x100A5 as
// quint16 is 0xA5, which is in group A, but it fails here first; -1 fails on the signed branch.
template <typename Int>
bool inProductIdRange(Int value)
{
    if constexpr (std::is_signed_v<Int>) {
        if (value < 0)
            return false;
    }
    return quint64(value) <= 0xFFFF;
}

} // namespace

// For example, 0xE6 gives 0xC0, while 0x9B is not in the list and stays 0x9B.
int presetProductId(int productId)
{
    return contains(kSharesPresetsOfC0, productId) ? 0xC0 : productId;
}

bool isPidGroupA(quint16 productId)
{
    return contains(kGroupA, productId);
}

bool isPidGroupB(quint16 productId)
{
    return contains(kGroupB, productId);
}

bool isHidV1Device(int productId)
{
    return inProductIdRange(productId) && isPidGroupB(quint16(productId));
}

bool isOldHidCmdDevice(uint productId)
{
    return inProductIdRange(productId) && isPidGroupB(quint16(productId));
}

bool isReverseStaV2Device(uint productId)
{
    return inProductIdRange(productId) && isPidGroupA(quint16(productId));
}

bool isUvcRollFlipDevice(uint productId)
{
    return isReverseStaV2Device(productId);
}

bool usesRollForReverse(int productId)
{
    return inProductIdRange(productId) && isPidGroupA(quint16(productId));
}

// Full red wins over full blue, and green is never read, so (0, 0, 0) reads as green; each value
// lightTypeToRgb returns maps back to its own type.
Z27tLightType lightTypeFromRgb(quint8 red, quint8 green, quint8 blue)
{
    Q_UNUSED(green);
    if (red == 255)
        return Z27tLightRed;
    if (blue == 255)
        return Z27tLightBlue;
    return Z27tLightGreen;
}

LightRgb lightTypeToRgb(Z27tLightType type)
{
    switch (type) {
    case Z27tLightBlue:
        return {0, 145, 255};
    case Z27tLightGreen:
        return {0, 255, 0};
    case Z27tLightRed:
        return {255, 0, 0};
    }
    return {};
}
