#pragma once

// The colour grading of the controlled camera as the device page edits it:
// six preset colour ranges and up to six picked colours, each with a hue,
// saturation and brightness offset, the look chosen for the camera, the
// eyedropper and the hold-to-compare handshake.
//
// The camera owns the offsets and picked colours: every edit goes to it as
// one whole simple-HSL table over its colour-grading serial channel, and
// after each open of that channel the camera's own table is read back and
// taken over (unless a table was sent since the open). The chosen look is
// kept per camera in the device registry and sent as a LUT block. Nothing
// of the editing state is written to a file. Lives on the GUI thread.

#include "app/code/model/device/VideoDeviceInfo.h"
#include "app/code/view_model/device/color_grading/ColorGrading.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <optional>

class Debouncer;

class ColorGradingVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ColorPreset selectedPreset READ selectedPreset WRITE setSelectedPreset NOTIFY selectedPresetChanged)
    Q_PROPERTY(int hslOffsetMin READ hslOffsetMin CONSTANT)
    Q_PROPERTY(int hslOffsetMax READ hslOffsetMax CONSTANT)
    Q_PROPERTY(int hslOffsetCenter READ hslOffsetCenter CONSTANT)
    Q_PROPERTY(double hueDegPerUnit READ hueDegPerUnit CONSTANT)
    Q_PROPERTY(int hueSimpleMin READ hueSimpleMin CONSTANT)
    Q_PROPERTY(int hueSimpleMax READ hueSimpleMax CONSTANT)
    Q_PROPERTY(int hueOffset READ hueOffset WRITE setHueOffset NOTIFY hueOffsetChanged)
    Q_PROPERTY(int saturationOffset READ saturationOffset WRITE setSaturationOffset NOTIFY saturationOffsetChanged)
    Q_PROPERTY(int brightnessOffset READ brightnessOffset WRITE setBrightnessOffset NOTIFY brightnessOffsetChanged)
    Q_PROPERTY(bool currentPresetModified READ currentPresetModified NOTIFY currentPresetModifiedChanged)
    Q_PROPERTY(bool hasGradingEffect READ hasGradingEffect NOTIFY hasGradingEffectChanged)
    Q_PROPERTY(bool simpleModuleActive READ simpleModuleActive WRITE setSimpleModuleActive NOTIFY
                   simpleModuleActiveChanged)
    Q_PROPERTY(ColorGrading::Filter currentFilter READ currentFilter NOTIFY currentFilterChanged)
    Q_PROPERTY(bool upgradeActive READ upgradeActive NOTIFY upgradeActiveChanged)
    Q_PROPERTY(ColorPickState colorPickState READ colorPickState WRITE setColorPickState NOTIFY colorPickStateChanged)
    Q_PROPERTY(QVariantList favoriteColors READ favoriteColors NOTIFY favoriteColorsChanged)
    Q_PROPERTY(int favoriteCount READ favoriteCount NOTIFY favoriteColorsChanged)
    Q_PROPERTY(int selectedFavoriteIndex READ selectedFavoriteIndex WRITE setSelectedFavoriteIndex NOTIFY
                   selectedFavoriteIndexChanged)
    Q_PROPERTY(bool selectedIsPicked READ selectedIsPicked NOTIFY selectedIsPickedChanged)
    Q_PROPERTY(bool supportsPickedColor READ supportsPickedColor NOTIFY supportsPickedColorChanged)

public:
    // The value is the range's hue in degrees.
    enum ColorPreset {
        Red = 0,
        Green = 120,
        Blue = 240,
        Yellow = 60,
        Cyan = 180,
        Magenta = 300,
    };
    Q_ENUM(ColorPreset)

    // The colour-grading modes the camera is switched between.
    enum class LutMode : quint8 {
        Off = 0,
        SimpleHsl = 1,
        ProHsl = 2,
        Cube = 3,
    };
    Q_ENUM(LutMode)

    enum ColorPickState {
        Idle = 0,
        Picking = 1,
    };
    Q_ENUM(ColorPickState)

    enum CompareState {
        CompareNone = 0,
        // Waiting for the camera to confirm the ungraded picture.
        CompareToOriginal = 1,
        // Waiting for it to confirm the grading put back.
        CompareToGraded = 2,
    };

    static constexpr int kSendDebounceMs = 30;
    static constexpr int kCompareTimeoutMs = 2000;
    // The camera's serial channel: back to the simple palette, and the
    // professional one.
    static constexpr quint8 kModeSelectSimple = 2;
    static constexpr quint8 kModeSelectPro = 1;

    explicit ColorGradingVM(QObject *parent = nullptr);
    ~ColorGradingVM() override;

    // Makes the type and the looks' namespace known to QML for their enums
    // only, once per process.
    static void registerQmlTypes();

    ColorPreset selectedPreset() const { return selectedPreset_; }
    void setSelectedPreset(ColorPreset preset);
    int hslOffsetMin() const { return HslOffset::kMin; }
    int hslOffsetMax() const { return HslOffset::kMax; }
    int hslOffsetCenter() const { return HslOffset::kNeutral; }
    double hueDegPerUnit() const { return ColorGrading::kHueDegPerUnit; }
    int hueSimpleMin() const { return 64; }
    int hueSimpleMax() const { return 192; }
    int hueOffset() const { return currentOffsetsForReading().hue; }
    int saturationOffset() const { return currentOffsetsForReading().saturation; }
    int brightnessOffset() const { return currentOffsetsForReading().brightness; }
    bool currentPresetModified() const { return currentPresetModified_; }
    bool hasGradingEffect() const { return hasGradingEffect_; }
    bool simpleModuleActive() const { return simpleModuleActive_; }
    void setSimpleModuleActive(bool active);
    ColorGrading::Filter currentFilter() const;
    bool upgradeActive() const { return upgradeActive_; }
    ColorPickState colorPickState() const { return colorPickState_; }
    void setColorPickState(ColorPickState state);
    QVariantList favoriteColors() const;
    int favoriteCount() const { return int(favorites_.size()); }
    int selectedFavoriteIndex() const { return selectedFavoriteIndex_; }
    void setSelectedFavoriteIndex(int index);
    bool selectedIsPicked() const;
    bool supportsPickedColor() const { return protocolIsNew_; }

    Q_INVOKABLE void selectPreset(ColorGradingVM::ColorPreset preset);
    Q_INVOKABLE void setHueOffset(int offset);
    Q_INVOKABLE void setSaturationOffset(int offset);
    Q_INVOKABLE void setBrightnessOffset(int offset);
    Q_INVOKABLE void resetCurrentPreset();
    Q_INVOKABLE void restoreAllColors();
    Q_INVOKABLE void activate();
    Q_INVOKABLE void deactivate();
    Q_INVOKABLE void switchLutMode(ColorGradingVM::LutMode mode);
    Q_INVOKABLE void applyFilter(ColorGrading::Filter filter);
    Q_INVOKABLE void beginCompare();
    Q_INVOKABLE void endCompare();
    Q_INVOKABLE QVariantList filterList() const;
    Q_INVOKABLE int addFavoriteColor(const QString &hexColor);
    Q_INVOKABLE void removeFavoriteColor(int index);
    Q_INVOKABLE void removeSelectedFavorite();
    Q_INVOKABLE void clearAllFavorites();
    Q_INVOKABLE void confirmPickedColor(const QString &hexColor);

    // The simple-HSL table of the current state, in the camera's layout.
    QByteArray buildSimpleHslPayload() const;
    // The camera's block of a .cube file; empty when the file is unusable.
    QByteArray parseCubeToLut3d(const QString &path) const;

    // Tests shorten the send debounce and the compare time-out.
    void setTimingForTest(int sendDebounceMs, int compareTimeoutMs);

signals:
    void selectedPresetChanged();
    void hueOffsetChanged();
    void saturationOffsetChanged();
    void brightnessOffsetChanged();
    void currentPresetModifiedChanged();
    void hasGradingEffectChanged();
    void simpleModuleActiveChanged();
    void currentFilterChanged();
    void upgradeActiveChanged();
    void compareLoading(bool restoringDefault);
    void compareFinished(bool restoringDefault);
    void colorPickStateChanged();
    void favoriteColorsChanged();
    void supportsPickedColorChanged();
    void selectedFavoriteIndexChanged();
    void selectedIsPickedChanged();
    void colorPicked(QString hexColor);

private slots:
    void onSendDebounceTimeout();
    void onCdcOpenResult(bool ok);
    void onSimpleHslRecv(const QByteArray &data);
    void onLut3dModeSetResult(const QString &deviceKey, quint8 code);
    void onCompareTimeout();
    void onResetFactoryResult(const QString &deviceKey, bool isSuccess, bool isRestart);
    void onControlledDeviceUpdated(const QString &deviceKey);
    void onControlledDeviceChanged(const DeviceKeyIndexPair &device, const DeviceKeyIndexPair &oldDevice);
    void onUpgradeStartOrDone(bool isStart);

private:
    enum class Component { Hue, Saturation, Brightness };

    HslOffset &currentSlotOffsets();
    HslOffset currentOffsetsForReading() const;
    void setOffset(Component component, int value);
    void emitOffsetsChanged();
    void updateCurrentPresetModified();
    void updateHasGradingEffect();
    void triggerSend();
    void selectFavorite(int index);
    void resetAllOffsets();
    void resetForDevice(const QString &deviceKey);
    bool tryReopenCdc();
    void setProtocolIsNew(bool isNew);
    void sendLutMode(const QString &deviceKey, LutMode mode);
    void makeSendDebouncer(int intervalMs);
    QMap<int, HslOffset> presetOffsets() const;

    ColorPreset selectedPreset_ = Red;
    QMap<ColorPreset, HslOffset> offsets_;
    bool currentPresetModified_ = false;
    bool hasGradingEffect_ = false;
    bool simpleModuleActive_ = false;
    QString lastDeviceKey_;
    bool protocolIsNew_ = true;
    CompareState compareState_ = CompareNone;
    QTimer compareTimer_;
    Debouncer *sendDebouncer_ = nullptr;
    std::optional<quint8> pendingModeSelect_;
    bool active_ = false;
    bool replayFilterPending_ = false;
    bool upgradeActive_ = false;
    bool hslSentSinceOpen_ = false;
    ColorPickState colorPickState_ = Idle;
    QList<FavoriteColor> favorites_;
    int selectedFavoriteIndex_ = -1;
    bool favoriteSelected_ = false;
};
