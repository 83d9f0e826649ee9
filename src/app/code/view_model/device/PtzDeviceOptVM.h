#pragma once

// The option pages of the device page, always about the controlled camera:
// the choices they offer (camera, metering, focus and audio modes, privacy
// and power-off delays, lamp brightness, the power key), the camera's
// settings the user changes there, its name, and two warnings (a fill light
// on a weak power supply, a degraded wireless link). It keeps no device
// state: what it shows is read from the device registry, what the user sets
// goes to the device-control facade or the HID manager, and the devices'
// answers come back through the registry's signals.
//
// The option items belong to the view model. An item leaves only when no
// published list holds it any more, and then after the views have let go of
// it (deleteLater); lists compare by item identity. GUI thread only.

#include "app/code/DeviceType.h"
#include "app/code/model/device/DeviceCtrlConfig.h"
#include "app/code/model/device/DeviceLightTypes.h"
#include "app/code/model/device/DeviceMicInfo.h"
#include "app/code/model/device/VideoDeviceInfo.h"
#include "app/code/view_model/global/ListItemConfig.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

class AvDeviceInfo;
class DeviceControlManage;
class QTimer;

class PtzDeviceOptVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<ListItemConfig *> deviceModeOptions READ deviceModeOptions WRITE setDeviceModeOptions
                   NOTIFY deviceModeOptionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> meterModeOptions READ meterModeOptions WRITE setMeterModeOptions
                   NOTIFY meterModeOptionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> focusModeOptions READ focusModeOptions WRITE setFocusModeOptions
                   NOTIFY focusModeOptionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> privacyTimeOptions READ privacyTimeOptions WRITE setPrivacyTimeOptions
                   NOTIFY privacyTimeOptionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> musicModeOptions READ musicModeOptions WRITE setMusicModeOptions
                   NOTIFY musicModeOptionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> denoiseModeOptions READ denoiseModeOptions WRITE setDenoiseModeOptions
                   NOTIFY denoiseModeOptionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> autoPowerOffTimeOptions READ autoPowerOffTimeOptions
                   WRITE setAutoPowerOffTimeOptions NOTIFY autoPowerOffTimeOptionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> brightnessOptions READ brightnessOptions WRITE setBrightnessOptions
                   NOTIFY brightnessOptionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> singleClickOptionsOfPower READ singleClickOptionsOfPower
                   WRITE setSingleClickOptionsOfPower NOTIFY singleClickOptionsOfPowerChanged)
    Q_PROPERTY(QList<QJsonObject> ledBrightnessCascadingOptions READ ledBrightnessCascadingOptions
                   WRITE setLedBrightnessCascadingOptions NOTIFY ledBrightnessCascadingOptionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> fillLightColorTempOptions READ fillLightColorTempOptions
                   WRITE setFillLightColorTempOptions NOTIFY fillLightColorTempOptionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> fillLightAmbientColorOptions READ fillLightAmbientColorOptions
                   WRITE setFillLightAmbientColorOptions NOTIFY fillLightAmbientColorOptionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> ledIndicatorColorOptions READ ledIndicatorColorOptions
                   WRITE setLedIndicatorColorOptions NOTIFY ledIndicatorColorOptionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> z27tLightColorOptions READ z27tLightColorOptions
                   WRITE setZ27tLightColorOptions NOTIFY z27tLightColorOptionsChanged)
    Q_PROPERTY(bool fillLightShowAmbientColors READ fillLightShowAmbientColors WRITE setFillLightShowAmbientColors
                   NOTIFY fillLightShowAmbientColorsChanged)
    Q_PROPERTY(int fillLightHighlightedMode READ fillLightHighlightedMode WRITE setFillLightHighlightedMode
                   NOTIFY fillLightHighlightedModeChanged)
    Q_PROPERTY(bool fillLightBreathingActive READ fillLightBreathingActive WRITE setFillLightBreathingActive
                   NOTIFY fillLightBreathingActiveChanged)
    Q_PROPERTY(bool omniTrackingActive READ omniTrackingActive WRITE setOmniTrackingActive
                   NOTIFY omniTrackingActiveChanged)
    Q_PROPERTY(bool omniTrackingLost READ omniTrackingLost WRITE setOmniTrackingLost NOTIFY omniTrackingLostChanged)
    Q_PROPERTY(bool omniSelectionActive READ omniSelectionActive WRITE setOmniSelectionActive
                   NOTIFY omniSelectionActiveChanged)
    Q_PROPERTY(int fillLightFavoriteColorsMax READ fillLightFavoriteColorsMax CONSTANT)
    Q_PROPERTY(float wirelessGainMin READ wirelessGainMin WRITE setWirelessGainMin NOTIFY wirelessGainMinChanged)
    Q_PROPERTY(float wirelessGainMax READ wirelessGainMax WRITE setWirelessGainMax NOTIFY wirelessGainMaxChanged)
    Q_PROPERTY(QString deviceNameError READ deviceNameError WRITE setDeviceNameError NOTIFY deviceNameErrorChanged)
    Q_PROPERTY(QVariantList presetPosGroupData READ presetPosGroupData NOTIFY presetPosListChanged)
    Q_PROPERTY(QString presetPosKey READ presetPosKey NOTIFY presetPosKeyChanged)
    Q_PROPERTY(QVariantMap powerOnPosData READ powerOnPosData NOTIFY powerOnPosDataChanged)
    Q_PROPERTY(bool hasPowerOnPos READ hasPowerOnPos NOTIFY powerOnPosDataChanged)
    Q_PROPERTY(bool supportsPowerOnPos READ supportsPowerOnPos NOTIFY powerOnPosDataChanged)
    Q_PROPERTY(QVariantMap focusAreaData READ focusAreaData NOTIFY focusAreaDataChanged)
    Q_PROPERTY(int focusModeIntent READ focusModeIntent NOTIFY focusModeIntentChanged)
    Q_PROPERTY(int meterModeIntent READ meterModeIntent NOTIFY meterModeIntentChanged)
    Q_PROPERTY(bool meterFollowsFocus READ meterFollowsFocus NOTIFY meterFollowsFocusChanged)
    Q_PROPERTY(bool wbFineTuneSupported READ wbFineTuneSupported NOTIFY wbFineTuneSupportedChanged)

public:
    using OptionList = QList<ListItemConfig *>;

    // Brightness range (min, max) of each colour-temperature mode of the
    // fill light; a mode not listed has (20, 255).
    static const std::unordered_map<std::uint8_t, std::pair<int, int>> kFillLightBrightnessRanges;
    static constexpr std::pair<int, int> kDefaultFillLightBrightnessRange{20, 255};
    // Light firmware newer than this offers the blue mode.
    static constexpr const char *kNewLightFirmwareVersion = "1.0.22";
    // The camera-mode item that starts object tracking; no device mode.
    static constexpr int kTrackEverythingPlaceholder = 100;
    static constexpr int kFillLightFavoriteColorsMax = 7;
    // A toast of a kind is shown again for a device only after this long.
    static constexpr qint64 kToastIntervalMs = 600000;
    // Object tracking ends when the object stays lost this long.
    static constexpr int kOmniTrackingLostTimeoutMs = 10000;
    // A "no object" report this soon after a target was confirmed comes
    // from before the camera took it.
    static constexpr qint64 kOmniConfirmGuardMs = 1500;
    // At most one tracking result per this interval reaches the views.
    static constexpr qint64 kOmniResultIntervalMs = 50;
    // Default custom area shown while the device has none stored.
    static constexpr double kDefaultAreaNx = 0.4;
    static constexpr double kDefaultAreaNy = 0.4438;
    static constexpr double kDefaultAreaNw = 0.2;
    static constexpr double kDefaultAreaNh = 0.1125;

    // Hue 0..360, saturation and lightness 0..100.
    struct Hsl
    {
        int hue = 0;
        int saturation = 0;
        int lightness = 0;
    };
    // A box in fractions of a picture.
    struct NormRect
    {
        double x = 0.0;
        double y = 0.0;
        double w = 0.0;
        double h = 0.0;
    };

    explicit PtzDeviceOptVM(QObject *parent = nullptr);
    ~PtzDeviceOptVM() override;

    // The range of a colour-temperature mode: kFillLightBrightnessRanges or
    // the default range.
    static std::pair<int, int> fillLightBrightnessRange(std::uint8_t colorTemp);
    // Strictly newer than kNewLightFirmwareVersion; an empty text is not.
    static bool isNewLightFirmware(const QString &version);
    // "h,s,l" of three integers in range; anything else (a missing or empty
    // part, a non-number, a value out of range) is no colour.
    static std::optional<Hsl> parseHsl(const QString &text);
    // A colour name as "h,s,l" rounded to integers, hue 0 for a grey; no
    // text for a name that is no colour.
    static std::optional<QString> hslTextOfColor(const QString &colorName);
    // A fraction limited to 0..1 as an area-window byte, truncated.
    static std::uint8_t toWindowByte(double fraction);
    // A box drawn on the preview (rotated, mirrored, digitally zoomed as
    // the record says) in fractions of the camera's full picture, and back.
    static NormRect previewToCamera(const AvDeviceInfo &view, const NormRect &box);
    static NormRect cameraToPreview(const AvDeviceInfo &view, const NormRect &box);

    // How long the tracked object may stay lost; tests shorten it.
    void setOmniTrackingLostTimeoutMs(int ms);
    int omniTrackingLostTimeoutMs() const;

    OptionList deviceModeOptions() const { return deviceModeOptions_; }
    OptionList meterModeOptions() const { return meterModeOptions_; }
    OptionList focusModeOptions() const { return focusModeOptions_; }
    OptionList privacyTimeOptions() const { return privacyTimeOptions_; }
    OptionList musicModeOptions() const { return musicModeOptions_; }
    OptionList denoiseModeOptions() const { return denoiseModeOptions_; }
    OptionList autoPowerOffTimeOptions() const { return autoPowerOffTimeOptions_; }
    OptionList brightnessOptions() const { return brightnessOptions_; }
    OptionList singleClickOptionsOfPower() const { return singleClickOptionsOfPower_; }
    QList<QJsonObject> ledBrightnessCascadingOptions() const { return ledBrightnessCascadingOptions_; }
    OptionList fillLightColorTempOptions() const { return fillLightColorTempOptions_; }
    OptionList fillLightAmbientColorOptions() const { return fillLightAmbientColorOptions_; }
    OptionList ledIndicatorColorOptions() const { return ledIndicatorColorOptions_; }
    OptionList z27tLightColorOptions() const { return z27tLightColorOptions_; }
    bool fillLightShowAmbientColors() const { return fillLightShowAmbientColors_; }
    int fillLightHighlightedMode() const { return fillLightHighlightedMode_; }
    bool fillLightBreathingActive() const { return fillLightBreathingActive_; }
    bool omniTrackingActive() const { return omniTrackingActive_; }
    bool omniTrackingLost() const { return omniTrackingLost_; }
    bool omniSelectionActive() const { return omniSelectionActive_; }
    int fillLightFavoriteColorsMax() const { return kFillLightFavoriteColorsMax; }
    float wirelessGainMin() const { return wirelessGainMin_; }
    float wirelessGainMax() const { return wirelessGainMax_; }
    QString deviceNameError() const { return deviceNameError_; }
    QVariantList presetPosGroupData() const { return presetPosGroupData_; }
    QString presetPosKey() const { return presetPosKey_; }
    // Read from the power-on position manager for the controlled device on
    // every call: false and an empty path without one.
    QVariantMap powerOnPosData() const;
    bool hasPowerOnPos() const;
    bool supportsPowerOnPos() const;
    // The controlled device's stored area window in fractions of its full
    // picture, read on every call; the default window with "valid" false
    // when none is stored.
    QVariantMap focusAreaData() const;
    int focusModeIntent() const { return focusModeIntent_; }
    int meterModeIntent() const { return meterModeIntent_; }
    bool meterFollowsFocus() const { return meterFollowsFocus_; }
    bool wbFineTuneSupported() const { return wbFineTuneSupported_; }

    // Each stores and signals only a different value.
    void setDeviceModeOptions(const OptionList &value);
    void setMeterModeOptions(const OptionList &value);
    void setFocusModeOptions(const OptionList &value);
    void setPrivacyTimeOptions(const OptionList &value);
    void setMusicModeOptions(const OptionList &value);
    void setDenoiseModeOptions(const OptionList &value);
    void setAutoPowerOffTimeOptions(const OptionList &value);
    void setBrightnessOptions(const OptionList &value);
    void setSingleClickOptionsOfPower(const OptionList &value);
    void setLedBrightnessCascadingOptions(const QList<QJsonObject> &value);
    void setFillLightColorTempOptions(const OptionList &value);
    void setFillLightAmbientColorOptions(const OptionList &value);
    void setLedIndicatorColorOptions(const OptionList &value);
    void setZ27tLightColorOptions(const OptionList &value);
    void setFillLightShowAmbientColors(bool value);
    void setFillLightHighlightedMode(int value);
    void setFillLightBreathingActive(bool value);
    void setOmniTrackingActive(bool value);
    void setOmniTrackingLost(bool value);
    void setOmniSelectionActive(bool value);
    void setWirelessGainMin(float value);
    void setWirelessGainMax(float value);
    void setDeviceNameError(const QString &value);

    // --- focus and metering areas, white-balance fine tune

    Q_INVOKABLE void changeMeterMode(const QString &deviceKey, int mode);
    Q_INVOKABLE void changeFocusMode(const QString &deviceKey, int mode);
    Q_INVOKABLE void changeWbFineTune(const QString &deviceKey, int uiVal);
    Q_INVOKABLE void setFocusArea(double nx, double ny, double nw, double nh);
    Q_INVOKABLE void setMeteringArea(double nx, double ny, double nw, double nh);
    Q_INVOKABLE void setFocusMeteringAreaFromUI(double uiNx, double uiNy, double uiNw, double uiNh,
                                                int itemIndex = 0);

    // --- device settings; an empty key is the controlled device

    Q_INVOKABLE void changePrivacyTime(const QString &deviceKey, int mode);
    Q_INVOKABLE void changeIsOpenPalmGesture(const QString &deviceKey, bool isOpen);
    Q_INVOKABLE void changeIsOpenYesGesture(const QString &deviceKey, bool isOpen);

    // --- gimbal

    Q_INVOKABLE void changeRollAxis(const QString &deviceKey, int angle);
    Q_INVOKABLE void changeGimbalMode(const QString &deviceKey, int mode);

    // --- omni tracking

    Q_INVOKABLE void enterOmniSelection();
    Q_INVOKABLE void confirmOmniTrackTarget(double uiNx, double uiNy, double uiNw, double uiNh, int itemIndex = 0);
    Q_INVOKABLE void exitOmniTracking();

    // --- device settings

    Q_INVOKABLE void changeIsAutoRotateWhenUpDown(const QString &deviceKey, bool isAuto);
    // Host-side only: stored with the device record, never sent.
    Q_INVOKABLE void changeReversePTZ(const QString &deviceKey, bool isReverse);
    Q_INVOKABLE void changeDevicePlacementOrientation(const QString &deviceKey, int orientation);
    Q_INVOKABLE void changeMusicMode(const QString &deviceKey, int mode);
    Q_INVOKABLE void changeDenoiseMode(const QString &deviceKey, int mode);
    Q_INVOKABLE void changeIsHdrOpen(const QString &deviceKey, bool isOpen);
    Q_INVOKABLE void changeIsLowLightOpen(const QString &deviceKey, bool isOpen);
    Q_INVOKABLE void changeAutoPowerOffTime(const QString &deviceKey, int mode);
    Q_INVOKABLE void changeIsPowerOnWhenUsbConnect(const QString &deviceKey, bool isOpen);

    // --- lamps

    Q_INVOKABLE void changeLedLight(const QString &deviceKey, LedIndicatorType type, uchar val);
    Q_INVOKABLE void changeStatusLight(const QString &deviceKey, uchar val);
    Q_INVOKABLE void changeBatteryLight(const QString &deviceKey, uchar val);

    // --- device settings

    Q_INVOKABLE void changeSingleClickOfPower(const QString &deviceKey, uchar val);
    Q_INVOKABLE void changeUnionRemote(const QString &deviceKey);
    // 0 portrait, 1 landscape; over HID only.
    Q_INVOKABLE void changeUvcVideoDirection(const QString &deviceKey, int dir);

    // --- fill light

    Q_INVOKABLE void changeFillLightEnabled(const QString &deviceKey, bool enabled);
    Q_INVOKABLE void changeFillLightColorTemp(const QString &deviceKey, int colorTemp);
    Q_INVOKABLE void changeFillLightAmbientEnabled(const QString &deviceKey, bool enabled);
    Q_INVOKABLE void changeFillLightAmbientColor(const QString &deviceKey, int color);
    Q_INVOKABLE void changeFillLightBrightness(const QString &deviceKey, int brightness, int colorTemp);
    // {"min", "max"} of the colour-temperature mode.
    Q_INVOKABLE QVariantMap getFillLightBrightnessRange(int colorTemp);
    Q_INVOKABLE void changeLedIndicatorColor(const QString &deviceKey, int color);
    Q_INVOKABLE void changeFillLightPaletteHsl(const QString &deviceKey, const QString &hslStr);
    Q_INVOKABLE void changeFillLightBreathingEnabled(const QString &deviceKey, bool enabled);
    Q_INVOKABLE void changeFillLightPowerOnEffectEnabled(const QString &deviceKey, bool enabled);
    Q_INVOKABLE bool addFillLightFavoriteColor(const QString &hexColor);
    Q_INVOKABLE void removeFillLightFavoriteColor(const QString &hslStr);

    // --- preset positions and the joystick

    Q_INVOKABLE void changePresetPosKey(const QString &deviceKey, const QString &presetPosKey);
    Q_INVOKABLE void updateJoystickPos(const QString &deviceKey, float yawPos, float pitchPos, float rollPos);
    Q_INVOKABLE void updateRelativePosForPresss(const QString &deviceKey, int direction, bool isLongPress);
    Q_INVOKABLE void addPresetPos();
    Q_INVOKABLE void updatePresetPos(const QString &deviceKey, const QString &presetPosKey);
    Q_INVOKABLE void deletePresetPos(const QString &deviceKey, const QString &presetPosKey);
    Q_INVOKABLE void resetCloud(const QString &deviceKey);

    // --- restores and the device name

    Q_INVOKABLE void restoreEffectParams(const QString &deviceKey);
    Q_INVOKABLE void resetFactory(const QString &key);
    // A name of blanks only restores the factory name.
    Q_INVOKABLE void changeCustomDeviceName(const QString &deviceKey, const QString &name);
    Q_INVOKABLE void resetToFactoryName(const QString &deviceKey);

    // --- power-on position

    Q_INVOKABLE void setPowerOnPos();
    Q_INVOKABLE void updatePowerOnPos();
    Q_INVOKABLE void clearPowerOnPos();

signals:
    void deviceModeOptionsChanged(QList<ListItemConfig *> value);
    void meterModeOptionsChanged(QList<ListItemConfig *> value);
    void focusModeOptionsChanged(QList<ListItemConfig *> value);
    void privacyTimeOptionsChanged(QList<ListItemConfig *> value);
    void musicModeOptionsChanged(QList<ListItemConfig *> value);
    void denoiseModeOptionsChanged(QList<ListItemConfig *> value);
    void autoPowerOffTimeOptionsChanged(QList<ListItemConfig *> value);
    void brightnessOptionsChanged(QList<ListItemConfig *> value);
    void singleClickOptionsOfPowerChanged(QList<ListItemConfig *> value);
    void ledBrightnessCascadingOptionsChanged(QList<QJsonObject> value);
    void fillLightColorTempOptionsChanged(QList<ListItemConfig *> value);
    void fillLightAmbientColorOptionsChanged(QList<ListItemConfig *> value);
    void ledIndicatorColorOptionsChanged(QList<ListItemConfig *> value);
    void z27tLightColorOptionsChanged(QList<ListItemConfig *> value);
    void fillLightShowAmbientColorsChanged(bool value);
    void fillLightHighlightedModeChanged(int value);
    void fillLightBreathingActiveChanged(bool value);
    void omniTrackingActiveChanged(bool value);
    void omniTrackingLostChanged(bool value);
    void omniSelectionActiveChanged(bool value);
    void wirelessGainMinChanged(float value);
    void wirelessGainMaxChanged(float value);
    void deviceNameErrorChanged(QString value);
    void presetPosListChanged();
    void presetPosKeyChanged();
    void powerOnPosDataChanged();
    void focusAreaDataChanged();
    void focusModeIntentChanged();
    void meterModeIntentChanged();
    void meterFollowsFocusChanged();
    void wbFineTuneSupportedChanged();
    void sigShowElectricEnoughToast();
    void sigShowWeakNetworkToast();
    void sigOmniTrackingResult(double nx, double ny, double nw, double nh, int objId, double conf);
    void sigOmniTrackingExited();

private slots:
    void retranslateOptions();
    void onControlledDeviceChanged(DeviceKeyIndexPair controlledDevice, DeviceKeyIndexPair oldDevice = {});
    void onDevicePresetPosListChanged(QString deviceKey, QList<PresetPosConfig> presetPosList);
    void onDeviceMicInfoChanged(QString deviceKey, std::optional<DeviceMicInfo> info);
    void onPowerOnPosChanged(QString deviceKey);
    void onSetDeviceAliasResult(QString deviceKey, bool success);
    void onRemoteAppliedPresetPos(QString deviceKey, QString presetPosKey);
    void onElectricSupplyStaChanged(QString deviceKey, bool insufficient);
    void onWirelessLinkDegraded(uint deviceIndex, double degradedRatio, double actualFps);
    // White-balance fine-tune support reported.
    void onSupportWbFineTuneChanged(QString deviceKey, bool support);
    // A device left or reached the connected state.
    void onDeviceConnectedStaChanged(QString deviceKey, ConnectedSta sta, ConnectedType connectedType,
                                     uint deviceIndex);
    // The camera's object-tracking report.
    void onObjectTrackReport(QString deviceKey, int mode, uchar objId, float x, float y, float w, float h,
                             float conf);
    // The tracked object stayed lost too long.
    void onOmniTrackingTimeout();
    void onDeviceCtrlConfigChanged(QString deviceKey, std::optional<DeviceCtrlConfig> config);
    void onFirewareVersionChanged(QString deviceKey, QString newFirewareVer);

private:
    // --- option lists
    void initDeviceModeOptions();
    void initDeviceModeOptionsForDevice(DeviceType type);
    void initMeterModeItems();
    void initFocusModeItems();
    void updateMeterModeOptionsForDevice(DeviceType type);
    void updateFocusModeOptionsForDevice(DeviceType type);
    void initPrivacyTimeOptions();
    void initPrivacyTimeOptionsForDevice(DeviceType type);
    void initMusicModeOptions();
    void initMusicModeOptionsForDevice(DeviceType type);
    void initDenoiseModeOptions();
    void initAutoPowerOffTimeOptions();
    void initBrightnessOptions();
    void initSingleClickOptionsOfPower();

    // --- lights
    void initLedBrightnessCascadingOptions();
    void initFillLightColorTempOptions(bool newFirmware);
    void initW310qtFillLightColorTempOptions();
    void initFillLightAmbientColorOptions(bool newFirmware);
    void initZ27tLightColorOptions();
    void initLedIndicatorColorOptionsForDevice(DeviceType type);
    void updateFillLightOptionsForDevice(const QString &deviceKey);
    void updateFillLightUIState(RepairLightMode lightMode, bool breathingEnabled);

    // --- warnings
    void checkElectricSupplyToast(const QString &deviceKey);
    // No toast of the kind for the key yet, or the last one long enough ago.
    static bool toastDue(const QMap<QString, qint64> &times, const QString &deviceKey, qint64 now);

    // --- helpers
    // Items made from (value, key) rows: owned by the view model, labels
    // translated now.
    OptionList buildItems(std::initializer_list<std::pair<int, const char *>> rows);
    // The items of the catalogue whose value, as one byte, is in `modes`.
    static OptionList filterCatalogue(const OptionList &catalogue, const QSet<FocusMode> &modes);
    // Stores the list and signals when it differs by length or identity,
    // then releases the items it dropped that nothing else holds.
    void replaceList(OptionList &held, const OptionList &value, void (PtzDeviceOptVM::*changed)(OptionList));
    // A catalogue replaced by a new one: the filtered list takes the new
    // catalogue's items of the same values, and the old items go.
    void replaceCatalogue(OptionList &catalogue, const OptionList &fresh, OptionList &filtered,
                          void (PtzDeviceOptVM::*changed)(OptionList));
    void releaseUnheld(const OptionList &dropped);
    bool isHeld(const ListItemConfig *item) const;
    // Stores the value and signals it when it differs.
    template <typename T, typename Arg>
    void assign(T &field, const T &value, void (PtzDeviceOptVM::*changed)(Arg));
    // Sets the flag and signals when it changes.
    void setFlag(bool &flag, bool value, void (PtzDeviceOptVM::*changed)());
    // Stops the tracking timer and clears the three omni flags.
    void resetOmniState();
    bool isControlled(const QString &deviceKey) const;

    // --- lights
    struct LightRow
    {
        int value;
        const char *label; // null: no label
        const char *imgUrl;
        const char *icon;
        const char *selIcon;
    };
    // Items of the rows with their pictures in the folder.
    OptionList buildLightItems(const char *folder, std::initializer_list<LightRow> rows);
    // The device (empty key: the controlled one) is a W310QT.
    static bool isW310qt(const QString &deviceKey);
    // The device's reported fill-light state (empty key: the controlled one).
    static std::optional<FillLightConfig> fillLightOf(const QString &deviceKey);

    // --- areas and tracking
    // The preview item at the index with its record; null after a warning
    // naming the caller when there is none.
    const AvDeviceInfo *previewViewAt(int itemIndex, const char *caller) const;
    // Ends tracking on the camera's side and clears the flags.
    void stopOmniTracking();
    // Stores the focus or metering intent and sends the mode; the custom
    // area mode takes the device's stored window unless it is all zero.
    void changeAreaMode(const QString &deviceKey, int mode, int &intent, void (PtzDeviceOptVM::*changed)(),
                        void (DeviceControlManage::*send)(const QString &, FocusMode, const SquareInfo &));

    OptionList deviceModeOptions_;
    OptionList meterModeOptions_;
    OptionList focusModeOptions_;
    OptionList privacyTimeOptions_;
    OptionList musicModeOptions_;
    OptionList denoiseModeOptions_;
    OptionList autoPowerOffTimeOptions_;
    OptionList brightnessOptions_;
    OptionList singleClickOptionsOfPower_;
    QList<QJsonObject> ledBrightnessCascadingOptions_;
    OptionList fillLightColorTempOptions_;
    OptionList fillLightAmbientColorOptions_;
    OptionList ledIndicatorColorOptions_;
    OptionList z27tLightColorOptions_;
    bool fillLightShowAmbientColors_ = false;
    int fillLightHighlightedMode_ = 0;
    bool fillLightBreathingActive_ = false;
    bool omniTrackingActive_ = false;
    bool omniTrackingLost_ = false;
    bool omniSelectionActive_ = false;
    float wirelessGainMin_ = -3.0f;
    float wirelessGainMax_ = 3.0f;
    QString deviceNameError_;
    QVariantList presetPosGroupData_;
    QString presetPosKey_;
    int focusModeIntent_ = -1;
    int meterModeIntent_ = -1;
    bool meterFollowsFocus_ = false;
    bool wbFineTuneSupported_ = false;

    // Catalogues the metering and focus lists are filtered from.
    OptionList meterModeItems_;
    OptionList focusModeItems_;

    QTimer *omniTrackingTimer_ = nullptr;
    // Set when tracking ended on the view model's side; reports are then
    // ignored until a new target is confirmed.
    bool omniTrackingExited_ = false;
    // On the monotonic clock; none before the first confirm or result.
    std::optional<qint64> omniConfirmTimeMs_;
    std::optional<qint64> omniLastResultTimeMs_;

    // Last power-supply report, and the time of the last toast of each
    // kind, per device key. Times are on the monotonic clock.
    QMap<QString, bool> electricSupplyInsufficient_;
    QMap<QString, qint64> electricToastTimes_;
    QMap<QString, qint64> weakNetworkToastTimes_;

    // Whether the controlled light camera runs the newer light firmware.
    bool newFirmware_ = false;
    // Gimbal steps of a short and a long direction press.
    float shortPressStep_ = 1.0f;
    float longPressStep_ = 30.0f;
    QString presetLabelPrefix_ = QStringLiteral("No.");
};
