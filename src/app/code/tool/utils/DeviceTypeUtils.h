#pragma once

#include <QMetaType>
#include <QtGlobal>

// The product id whose filter presets a camera uses: several models share
// the presets of 0xC0; every other id has its own.
int presetProductId(int productId);

// Product-id groups that decide between two command forms on the device
// pages. Group A flips the picture through the UVC roll control and needs
// its light mode applied again after a reset; group B speaks the old 3-byte
// HID command head.
bool isPidGroupA(quint16 productId);
bool isPidGroupB(quint16 productId);

// The same groups under the names the device layers use for them. Values
// outside the 16-bit product-id range belong to no group.
bool isHidV1Device(int productId);
bool isOldHidCmdDevice(uint productId);
bool isReverseStaV2Device(uint productId);
bool isUvcRollFlipDevice(uint productId);
bool usesRollForReverse(int productId);

// Colour state reported by one camera line's lights.
enum Z27tLightType : int {
    Z27tLightBlue = 0,
    Z27tLightGreen = 1,
    Z27tLightRed = 2,
};
Q_DECLARE_METATYPE(Z27tLightType)

struct LightRgb
{
    quint8 red = 0;
    quint8 green = 0;
    quint8 blue = 0;

    friend bool operator==(const LightRgb &, const LightRgb &) = default;
};

Z27tLightType lightTypeFromRgb(quint8 red, quint8 green, quint8 blue);
// All zero for a value outside the three light types.
LightRgb lightTypeToRgb(Z27tLightType type);
