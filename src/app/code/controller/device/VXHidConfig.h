#pragma once

// A device's cached HID settings, kept in its view configuration and stored
// in the scenes file under "hidConfig", and the option entry that the name
// tables, the audio output modes and the device page's option lists share.

#include "app/code/model/device/DeviceCtrlTypes.h" // MusicMode, DeviceMode
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h" // SquareInfo

#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <cstdint>

using OptionConfigId = std::int32_t;

// One entry of an option list: `name` is the word stored in files, `label`
// the text shown.
struct VXOptionConfig
{
    QString name;
    QString label;
    OptionConfigId id = 0;
    bool enabled = true;
};

enum class SmartComposition : std::int32_t {
    None = 0,
    Face = 1,
    HalfBody = 2,
    FullBody = 3,
};

enum class FocusWay : std::int32_t {
    None = 0,
    Face = 1,
    Center = 2,
    Custom = 3,
};

// The values the device's reverse command takes. "Horizonal" is the spelling
// stored files carry.
enum class ReverseType : std::uint8_t {
    Normal = 0,
    Horizonal = 1,
    Vertical = 2,
    Both = 3,
    Auto = 4,
};

class VXHidConfig
{
public:
    VXHidConfig();

    // Takes each stored key only when present with its JSON type; a name
    // that no row of the field's table carries leaves the field alone.
    void fromJson(const QJsonObject &object);
    // The eleven stored keys. The device mode, privacy time and automatic
    // flip state live in memory only.
    QJsonObject toJson() const;
    // Leaves the record as it was (after a warning) when the file is missing,
    // unreadable or not a JSON object.
    void loadConfig(const QString &path);

    SmartComposition smartComposition() const { return smartComposition_; }
    void setSmartComposition(SmartComposition value) { smartComposition_ = value; }
    FocusWay focusWay() const { return focusWay_; }
    void setFocusWay(FocusWay value) { focusWay_ = value; }
    SquareInfo focusWaySquareInfo() const { return focusWaySquareInfo_; }
    void setFocusWaySquareInfo(const SquareInfo &value) { focusWaySquareInfo_ = value; }
    ReverseType reverseType() const { return reverseType_; }
    void setReverseType(ReverseType value) { reverseType_ = value; }
    MusicMode musicMode() const { return musicMode_; }
    void setMusicMode(MusicMode value) { musicMode_ = value; }
    MusicMode musicModeForUI() const { return musicModeForUI_; }
    void setMusicModeForUI(MusicMode value) { musicModeForUI_ = value; }
    DeviceMode deviceMode() const { return deviceMode_; }
    void setDeviceMode(DeviceMode value) { deviceMode_ = value; }
    std::int32_t privacyTime() const { return privacyTime_; }
    void setPrivacyTime(std::int32_t value) { privacyTime_ = value; }
    bool isHorizontalFliped() const { return isHorizontalFliped_; }
    void setHorizontalFliped(bool value) { isHorizontalFliped_ = value; }
    bool isVerticalFliped() const { return isVerticalFliped_; }
    void setVerticalFliped(bool value) { isVerticalFliped_ = value; }
    bool isAutoFliped() const { return isAutoFliped_; }
    void setAutoFliped(bool value) { isAutoFliped_ = value; }
    bool isWbLocked() const { return isWbLocked_; }
    void setWbLocked(bool value) { isWbLocked_ = value; }
    bool isEvLocked() const { return isEvLocked_; }
    void setEvLocked(bool value) { isEvLocked_ = value; }
    bool isFocusLocked() const { return isFocusLocked_; }
    void setFocusLocked(bool value) { isFocusLocked_ = value; }

    // Value to its stored name and label. In the music table the ids follow
    // the order the rows were added, not the values.
    QMap<MusicMode, VXOptionConfig> musicModeNames;
    QMap<SmartComposition, VXOptionConfig> smartCompositionNames;
    QMap<FocusWay, VXOptionConfig> focusWayNames;
    QMap<ReverseType, VXOptionConfig> reverseTypeNames;

private:
    SmartComposition smartComposition_ = SmartComposition::None;
    FocusWay focusWay_ = FocusWay::None;
    SquareInfo focusWaySquareInfo_;
    ReverseType reverseType_ = ReverseType::Normal;
    MusicMode musicMode_ = MusicMode::None;
    MusicMode musicModeForUI_ = MusicMode::None;
    DeviceMode deviceMode_ = DeviceMode{0};
    std::int32_t privacyTime_ = 0;
    bool isHorizontalFliped_ = false;
    bool isVerticalFliped_ = false;
    bool isAutoFliped_ = false;
    bool isWbLocked_ = false;
    bool isEvLocked_ = false;
    bool isFocusLocked_ = false;
};

Q_DECLARE_METATYPE(VXOptionConfig)
Q_DECLARE_METATYPE(SmartComposition)
Q_DECLARE_METATYPE(FocusWay)
Q_DECLARE_METATYPE(ReverseType)
Q_DECLARE_METATYPE(VXHidConfig)
