#pragma once

// A device's control settings as the program last learned them, held by the
// device record. Settings a device has not reported stay empty and are left
// out of the JSON form, so the pages show their own defaults.

#include "app/code/model/device/DeviceCtrlTypes.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h"

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <unordered_map>

struct RgbColor
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    friend bool operator==(const RgbColor &, const RgbColor &) = default;
};

// The twelve preset colours of the LED indicator and the fill light. They
// all differ, so a lookup by colour finds at most one preset.
const std::unordered_map<LightColor, RgbColor> &lightColorRgbMap();

// Colour of the LED indicator.
struct LedIndicatorConfig
{
    Q_GADGET
    Q_PROPERTY(LightColor color MEMBER color)

public:
    // {"color": number}
    QJsonObject toJson() const;
    // Reads "color" when present, through the integer conversion.
    void fromJson(const QJsonObject &object);

    LightColor color = LightColor::Unknown;
};

// The fill light. 255 in `lightMode`, `ambientColor` and `colorType` stands
// for a value the device has not reported.
struct FillLightConfig
{
    Q_GADGET
    Q_PROPERTY(bool enabled MEMBER enabled)
    Q_PROPERTY(quint8 lightMode MEMBER lightMode)
    Q_PROPERTY(bool ambientEnabled MEMBER ambientEnabled)
    Q_PROPERTY(quint8 ambientColor MEMBER ambientColor)
    Q_PROPERTY(quint8 brightness MEMBER brightness)
    Q_PROPERTY(quint8 limitBrightness MEMBER limitBrightness)
    Q_PROPERTY(QString rgbColor MEMBER rgbColor)
    Q_PROPERTY(bool breathingEnabled MEMBER breathingEnabled)
    Q_PROPERTY(LightColorType colorType MEMBER colorType)
    Q_PROPERTY(QString paletteHsl MEMBER paletteHsl)
    Q_PROPERTY(QStringList favoriteHslColors MEMBER favoriteHslColors)
    Q_PROPERTY(bool powerOnEffectEnabled MEMBER powerOnEffectEnabled)

public:
    // All twelve members under their own names.
    QJsonObject toJson() const;
    // Reads every key present without a type test: a value of another type
    // reads as false, 0 or an empty text (favourites that are no array: an
    // empty list).
    void fromJson(const QJsonObject &object);

    bool enabled = false;
    quint8 lightMode = 255;
    bool ambientEnabled = false;
    quint8 ambientColor = 255;
    quint8 brightness = 0;
    quint8 limitBrightness = 100;
    QString rgbColor;
    bool breathingEnabled = false;
    LightColorType colorType = LightColorType::Unknown;
    QString paletteHsl;
    QStringList favoriteHslColors;
    bool powerOnEffectEnabled = false;
};

struct DeviceCtrlConfig
{
    // Every member under its own name except `focusSquare`, which is never
    // written; empty optionals are left out.
    QJsonObject toJson() const;
    // Restores only the two settings the user makes on this computer, the
    // placement orientation and the PTZ reversal, each only when present
    // with its JSON type: everything else the device reports again after
    // it connects. Always true.
    bool fromJson(const QJsonObject &object);

    std::optional<DeviceMode> deviceMode;
    std::optional<FocusMode> meterMode;
    std::optional<FocusMode> focusMode;
    // The region that goes with focus mode UserArea.
    std::optional<SquareInfo> focusSquare;
    std::optional<TimeType> privacyTime;
    bool isOpenPalmGesture = false;
    bool isOpenYesGesture = false;
    std::optional<int> rollAxisAngle;
    std::optional<int> gimbalMode;
    std::optional<int> objectTrackMode;
    bool isAutoRotateWhenUpDown = false;
    bool isReversePTZ = false;
    // Clockwise: 0 normal, 1 on its right side, 2 upside down, 3 on its left.
    int devicePlacementOrientation = 0;
    bool isHorizontalFlip = false;
    bool isVerticalFlip = false;
    std::optional<MusicMode> musicMode;
    std::optional<std::uint8_t> denoiseMode;
    bool isHdrOpen = false;
    bool isLowLightOpen = false;
    bool isMultiSpectralOpen = false;
    std::optional<int> wbFineTune;
    bool isHdmiConnected = false;
    std::optional<std::uint8_t> hdmiVideoDir;
    std::optional<std::uint8_t> uvcVideoDir;
    std::optional<TimeType> autoPowerOffTime;
    bool isPowerOnWhenUsbConnect = false;
    std::uint8_t statusLight = 0;
    std::uint8_t batteryLight = 0;
    std::optional<std::int32_t> singleClickOfPower;
    std::optional<LedIndicatorConfig> ledIndicatorConfig;
    std::optional<FillLightConfig> fillLightConfig;
};

Q_DECLARE_METATYPE(LedIndicatorConfig)
Q_DECLARE_METATYPE(FillLightConfig)
Q_DECLARE_METATYPE(DeviceCtrlConfig)
