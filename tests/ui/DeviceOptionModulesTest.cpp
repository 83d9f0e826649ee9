// The device page's image, light, position and lens modules in a real engine
// with the program's QML, over recording stand-ins of the view models they
// bind: what they show for a state and what a user's action calls.

#include "app/code/model/device/AvDeviceInfo.h"
#include "app/code/view_model/device/HdmiOutputVM.h"
#include "app/code/view_model/global/GlobalViewModel.h"

#include "ItemLookup.h"
#include "PreviewStandIn.h"
#include "UiTestSupport.h"
#include "support/QmlHarness.h"
// Its raw strings are beyond moc's reader.
#ifndef Q_MOC_RUN
#include "DrawnContrast.h"
#endif

#include <QMetaMethod>
#include <QQuickItem>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

using namespace tavro::test;

namespace {

// Loads the device page's QML modules in a real engine over recording objects for the view models,
// so each test sets a state, shows a module, and checks what it displays or which calls a user's
// action makes. Every invokable appends one "name(arg,arg)" entry to a single shared CallLog.
// Every property notifies through a changed signal, so a test's setProperty re-evaluates the bound
// QML. show() loads, settles and empties the log, so take() afterwards returns only what the test
// triggered. kWaitMs bounds each qWaitFor.
constexpr int kWaitMs = 10000;

// Renders one logged argument after plain(). Booleans become true or false, and doubles holding a
// whole number become integers, so a slider's 12.0 logs as "12" while 0.5 stays "0.5". Anything
// else uses QVariant's string form, which leaves an empty string empty.
QString text(const QVariant &value)
{
    const QVariant v = plain(value);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.typeId() == QMetaType::Double && v.toDouble() == std::floor(v.toDouble()))
        return QString::number(qint64(v.toDouble()));
    return v.toString();
}

// What the views called, across every stand-in, as "name(arg,arg)".
class CallLog
{
public:
    // Arguments are joined with commas and no spaces, so add("changeUvcParam", {"EV", 1, true})
    // records "changeUvcParam(EV,1,true)", and a call with no arguments records "name()".
    void add(const char *name, const QVariantList &args = {})
    {
        QStringList parts;
        for (const QVariant &arg : args)
            parts.append(text(arg));
        calls.append(QStringLiteral("%1(%2)").arg(QLatin1String(name), parts.join(QLatin1Char(','))));
    }
    // Returns every entry so far and leaves the log empty, so each check sees only the calls since
    // the previous take.
    QStringList take() { return std::exchange(calls, {}); }

    QStringList calls;
};

// Replaces the UVC view model. Each property is a plain member that notifies through changed, and
// each invokable only logs its call, so the modules see fixed data and their actions can be read
// back from the log.
class UvcConfigStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList filterGroupData MEMBER filterGroupData NOTIFY changed)
    Q_PROPERTY(QString activeFilterKey MEMBER activeFilterKey NOTIFY changed)
    Q_PROPERTY(QVariantList effectUvcParamKeys MEMBER effectKeys NOTIFY changed)
    Q_PROPERTY(QVariantList effectUvcParamList MEMBER effectList NOTIFY changed)
    Q_PROPERTY(QVariantList exposureParamKeys MEMBER exposureKeys NOTIFY changed)
    Q_PROPERTY(QVariantList exposureParamList MEMBER exposureList NOTIFY changed)
    Q_PROPERTY(bool exposureIsAuto MEMBER exposureIsAuto NOTIFY changed)
    Q_PROPERTY(QVariantList colorParamKeys MEMBER colorKeys NOTIFY changed)
    Q_PROPERTY(QVariantList colorParamList MEMBER colorList NOTIFY changed)
    Q_PROPERTY(bool antiFlickerEnabled MEMBER antiFlickerEnabled NOTIFY changed)
    Q_PROPERTY(bool whiteBalanceAuto MEMBER whiteBalanceAuto NOTIFY changed)
    Q_PROPERTY(bool antiFlickerAutoMode MEMBER antiFlickerAutoMode NOTIFY changed)
    Q_PROPERTY(bool hasAntiFlickerAutoCapability MEMBER hasAntiFlickerAuto NOTIFY changed)
    Q_PROPERTY(QVariantList advanceUvcParamKeys MEMBER advanceKeys NOTIFY changed)
    Q_PROPERTY(QVariantList advanceUvcParamList MEMBER advanceList NOTIFY changed)
    Q_PROPERTY(QVariantList focusParamKeys MEMBER focusKeys NOTIFY changed)
    Q_PROPERTY(QVariantList focusParamList MEMBER focusList NOTIFY changed)
    Q_PROPERTY(bool focusIsAuto MEMBER focusIsAuto NOTIFY changed)
    Q_PROPERTY(QString activeAntiFlicker MEMBER activeAntiFlicker NOTIFY changed)
    Q_PROPERTY(bool exposureSectionOpen MEMBER exposureSectionOpen NOTIFY changed)

public:
    explicit UvcConfigStandIn(CallLog &log) : log_(log) {}

    Q_INVOKABLE void changeActiveFilterKey(const QString &key) { log_.add("changeActiveFilterKey", {key}); }
    Q_INVOKABLE void setAntiFlickerAutoMode(bool on) { log_.add("setAntiFlickerAutoMode", {on}); }
    Q_INVOKABLE void changeActiveAntiFlicker(const QString &value) { log_.add("changeActiveAntiFlicker", {value}); }
    // A call from QML with two arguments logs isAuto as false.
    Q_INVOKABLE void changeUvcParam(const QString &key, int value, bool isAuto = false)
    {
        log_.add("changeUvcParam", {key, value, isAuto});
    }
    Q_INVOKABLE void commitSonixParam(const QString &key) { log_.add("commitSonixParam", {key}); }

    // A record as the view model makes it.
    static QVariantMap record(int id, const char *key, int val, bool isAuto = false, bool showAuto = false)
    {
        // Every record gets the range 0 to 100 and its key as its label, whatever value it holds.
        return {{"id", id}, {"key", key}, {"label", key}, {"val", val}, {"min", 0}, {"max", 100},
                {"isAuto", isAuto}, {"isShowAuto", showAuto}};
    }

    // Empty until a test appends preset records, which it does straight on the member before show
    // loads the module.
    QVariantList filterGroupData;
    // Custom is the filter under which the gated image lists can be changed, as the first image
    // test checks.
    QString activeFilterKey = QStringLiteral("Custom");
    // Key lists hold record ids that pair with the records of the matching list, here Brightness
    // (1) and Contrast (3).
    QVariantList effectKeys{1, 3};
    QVariantList effectList{record(1, "Brightness", 40), record(3, "Contrast", 50)};
    QVariantList exposureKeys{10};
    QVariantList exposureList{record(10, "EV", 0, false, true)};
    // Exposure starts automatic, while focus below starts manual, so the Focus module first shows
    // its manual slider.
    bool exposureIsAuto = true;
    // White balance (id 2) comes first. The colour page gives it its own row and leaves {1, 3} as
    // the colour list's model.
    QVariantList colorKeys{2, 1, 3};
    QVariantList colorList{record(2, "WhiteBalance", 4600, false, true), record(1, "Brightness", 40),
                           record(3, "Contrast", 50)};
    // Anti-flicker starts enabled; the anti-flicker test turns it off to check that the whole row
    // is disabled.
    bool antiFlickerEnabled = true;
    bool whiteBalanceAuto = true;
    bool antiFlickerAutoMode = false;
    // The auto-capability flag and auto mode together decide which anti-flicker rows show and
    // whether the frequency can be picked.
    bool hasAntiFlickerAuto = true;
    QVariantList advanceKeys{20};
    QVariantList advanceList{record(20, "Sharpness", 30)};
    QVariantList focusKeys{30};
    QVariantList focusList{record(30, "Focus", 40, false, true)};
    bool focusIsAuto = false;
    QString activeAntiFlicker = QStringLiteral("50Hz");
    // The image section starts open; the fold test closes it and then reopens it.
    bool exposureSectionOpen = true;

signals:
    void changed();

private:
    // Held by reference, so the CallLog must outlive this object. The fixture declares its log
    // before every object that takes it.
    CallLog &log_;
};

// A choice of an option list, as the view model's list items are.
class OptionItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant value MEMBER value CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString imgUrl MEMBER imgUrl CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString selIcon MEMBER selIcon CONSTANT)
    Q_PROPERTY(QString color MEMBER color CONSTANT)
    Q_PROPERTY(bool enabled MEMBER enabled NOTIFY enabledChanged)

public:
    // icon and selIcon stay empty; items() sets only the value, label, image and colour.
    OptionItem(QVariant v, QString l, QString img, QString c, QObject *parent)
        : QObject(parent), value(std::move(v)), label(std::move(l)), imgUrl(std::move(img)), color(std::move(c))
    {
    }
    QVariant value;
    QString label;
    QString imgUrl;
    QString icon;
    QString selIcon;
    QString color;
    // The only property that can change after construction, so it alone has a notify signal.
    bool enabled = true;

signals:
    void enabledChanged();
};

// Replaces the PTZ and device-option view model. Three option lists share plainOptions, the light
// option lists start empty and are filled per test through items(), and every invokable logs its
// call with the key and values the QML passed.
class PtzDeviceOptStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList meterModeOptions MEMBER plainOptions NOTIFY changed)
    Q_PROPERTY(QVariantList focusModeOptions MEMBER plainOptions NOTIFY changed)
    Q_PROPERTY(QVariantList brightnessOptions MEMBER plainOptions NOTIFY changed)
    Q_PROPERTY(QVariantList ledBrightnessCascadingOptions MEMBER cascade NOTIFY changed)
    Q_PROPERTY(QVariantList fillLightColorTempOptions MEMBER modes NOTIFY changed)
    Q_PROPERTY(QVariantList fillLightAmbientColorOptions MEMBER swatches NOTIFY changed)
    Q_PROPERTY(QVariantList ledIndicatorColorOptions MEMBER ledColors NOTIFY changed)
    Q_PROPERTY(QVariantList z27tLightColorOptions MEMBER z27tColors NOTIFY changed)
    Q_PROPERTY(bool fillLightShowAmbientColors MEMBER showAmbientColors NOTIFY changed)
    Q_PROPERTY(int fillLightHighlightedMode MEMBER highlightedMode NOTIFY changed)
    Q_PROPERTY(bool fillLightBreathingActive MEMBER breathing NOTIFY changed)
    Q_PROPERTY(int fillLightFavoriteColorsMax MEMBER favoritesMax CONSTANT)
    Q_PROPERTY(bool omniTrackingActive MEMBER omniTracking NOTIFY changed)
    Q_PROPERTY(bool omniSelectionActive MEMBER omniSelection NOTIFY changed)
    Q_PROPERTY(QVariantList presetPosGroupData MEMBER presets NOTIFY changed)
    Q_PROPERTY(QString presetPosKey MEMBER presetKey NOTIFY changed)
    Q_PROPERTY(QVariantMap powerOnPosData MEMBER powerOnPos NOTIFY changed)
    Q_PROPERTY(bool hasPowerOnPos MEMBER hasPowerOnPos NOTIFY changed)
    Q_PROPERTY(bool supportsPowerOnPos MEMBER supportsPowerOnPos NOTIFY changed)
    Q_PROPERTY(bool wbFineTuneSupported MEMBER wbFineTune NOTIFY changed)

public:
    explicit PtzDeviceOptStandIn(CallLog &log) : log_(log) {}

    Q_INVOKABLE void changeMeterMode(const QString &key, int v) { log_.add("changeMeterMode", {key, v}); }
    Q_INVOKABLE void changeFocusMode(const QString &key, int v) { log_.add("changeFocusMode", {key, v}); }
    Q_INVOKABLE void changeWbFineTune(const QString &key, int v) { log_.add("changeWbFineTune", {key, v}); }
    Q_INVOKABLE void changeStatusLight(const QString &key, int v) { log_.add("changeStatusLight", {key, v}); }
    Q_INVOKABLE void changeLedLight(const QString &key, int lamp, int v) { log_.add("changeLedLight", {key, lamp, v}); }
    Q_INVOKABLE void changeFillLightEnabled(const QString &key, bool on) { log_.add("changeFillLightEnabled", {key, on}); }
    Q_INVOKABLE void changeFillLightColorTemp(const QString &key, int v) { log_.add("changeFillLightColorTemp", {key, v}); }
    Q_INVOKABLE void changeFillLightAmbientEnabled(const QString &key, bool on)
    {
        log_.add("changeFillLightAmbientEnabled", {key, on});
    }
    Q_INVOKABLE void changeFillLightAmbientColor(const QString &key, int v)
    {
        log_.add("changeFillLightAmbientColor", {key, v});
    }
    Q_INVOKABLE void changeFillLightBrightness(const QString &key, int v, int mode)
    {
        log_.add("changeFillLightBrightness", {key, v, mode});
    }
    // Looks the range up by the mode as a string, and a mode with no entry gets an empty map.
    // LightModules sets only mode 3, to 30 through 200, which is why a stored brightness of 250
    // shows as 200.
    Q_INVOKABLE QVariantMap getFillLightBrightnessRange(int mode) { return ranges.value(QString::number(mode)).toMap(); }
    Q_INVOKABLE void changeLedIndicatorColor(const QString &key, int v) { log_.add("changeLedIndicatorColor", {key, v}); }
    Q_INVOKABLE void changeFillLightPaletteHsl(const QString &key, const QString &hsl)
    {
        log_.add("changeFillLightPaletteHsl", {key, hsl});
    }
    Q_INVOKABLE void changeFillLightBreathingEnabled(const QString &key, bool on)
    {
        log_.add("changeFillLightBreathingEnabled", {key, on});
    }
    Q_INVOKABLE void changeFillLightPowerOnEffectEnabled(const QString &key, bool on)
    {
        log_.add("changeFillLightPowerOnEffectEnabled", {key, on});
    }
    // Always accepts the favourite, so the test sees only the button's enabled and shown state,
    // never a refusal.
    Q_INVOKABLE bool addFillLightFavoriteColor(const QString &hex)
    {
        log_.add("addFillLightFavoriteColor", {hex});
        return true;
    }
    Q_INVOKABLE void removeFillLightFavoriteColor(const QString &hsl) { log_.add("removeFillLightFavoriteColor", {hsl}); }
    Q_INVOKABLE void changePresetPosKey(const QString &key, const QString &preset)
    {
        log_.add("changePresetPosKey", {key, preset});
    }
    Q_INVOKABLE void updateJoystickPos(const QString &key, double h, double v, double f)
    {
        log_.add("updateJoystickPos", {key, h, v, f});
    }
    Q_INVOKABLE void updateRelativePosForPresss(const QString &key, int direction, bool longPress)
    {
        log_.add("updateRelativePosForPresss", {key, direction, longPress});
    }
    Q_INVOKABLE void addPresetPos() { log_.add("addPresetPos"); }
    Q_INVOKABLE void updatePresetPos(const QString &key, const QString &p) { log_.add("updatePresetPos", {key, p}); }
    Q_INVOKABLE void deletePresetPos(const QString &key, const QString &p) { log_.add("deletePresetPos", {key, p}); }
    Q_INVOKABLE void resetCloud(const QString &key) { log_.add("resetCloud", {key}); }
    Q_INVOKABLE void changeRollAxis(const QString &key, int angle) { log_.add("changeRollAxis", {key, angle}); }
    Q_INVOKABLE void changeGimbalMode(const QString &key, int mode) { log_.add("changeGimbalMode", {key, mode}); }
    Q_INVOKABLE void changeReversePTZ(const QString &key, bool on) { log_.add("changeReversePTZ", {key, on}); }
    Q_INVOKABLE void changeDevicePlacementOrientation(const QString &key, int o)
    {
        log_.add("changeDevicePlacementOrientation", {key, o});
    }
    Q_INVOKABLE void setPowerOnPos() { log_.add("setPowerOnPos"); }
    Q_INVOKABLE void updatePowerOnPos() { log_.add("updatePowerOnPos"); }
    Q_INVOKABLE void clearPowerOnPos() { log_.add("clearPowerOnPos"); }

    // Option items of a list, owned here.
    QVariantList items(std::initializer_list<std::tuple<int, const char *, const char *>> rows)
    {
        QVariantList list;
        // Each row becomes an OptionItem parented to this object, so Qt deletes it with the
        // object. Its label is the value's decimal text, so {3, img, ""} is labelled "3".
        for (const auto &[value, img, colour] : rows)
            list.append(QVariant::fromValue<QObject *>(new OptionItem(value, QString::number(value),
                                                                      QString::fromLatin1(img),
                                                                      QString::fromLatin1(colour), this)));
        return list;
    }

    // Plain maps rather than objects: each has only a label and a value.
    QVariantList plainOptions{QVariantMap{{"label", "One"}, {"value", 1}}, QVariantMap{{"label", "Two"}, {"value", 2}}};
    // Two lamps, Status (1) and Battery (3), each with the plain choices as its steps. A path such
    // as {3, 2} picks the battery lamp at step 2.
    QVariantList cascade{QVariantMap{{"label", "Status"}, {"value", 1}, {"children", plainOptions}},
                         QVariantMap{{"label", "Battery"}, {"value", 3}, {"children", plainOptions}}};
    QVariantList modes;
    QVariantList swatches;
    QVariantList ledColors;
    QVariantList z27tColors;
    bool showAmbientColors = false;
    int highlightedMode = 0;
    bool breathing = false;
    // Seven favourites at most: the palette test shows the add button with six and hides it at
    // seven.
    int favoritesMax = 7;
    bool omniTracking = false;
    bool omniSelection = false;
    QVariantList presets;
    QString presetKey;
    QVariantMap powerOnPos;
    bool hasPowerOnPos = false;
    bool supportsPowerOnPos = false;
    bool wbFineTune = false;
    // Keyed by the mode's decimal text and served by getFillLightBrightnessRange.
    QVariantMap ranges;

signals:
    void changed();

private:
    CallLog &log_;
};

// Replaces the device info view model. Everything the modules read about the camera sits in the
// deviceInfo map, whose deviceCtrlConfig submap carries the device's settings. It has no
// invokables, so it never logs.
class DeviceInfoStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap deviceInfo MEMBER deviceInfo NOTIFY changed)
    Q_PROPERTY(bool isWirelessDevice MEMBER wireless NOTIFY changed)
    Q_PROPERTY(bool supportsRollAxis MEMBER rollAxis NOTIFY changed)
    Q_PROPERTY(bool supportsStabilization MEMBER stabilization NOTIFY changed)

public:
    // Replaces settings of the device's configuration.
    void configure(const QVariantMap &settings)
    {
        // Merges key by key: given keys are overwritten or added and the others are kept, so
        // successive configure calls in a test add up. A nested map such as fillLightConfig is
        // replaced whole, not merged.
        QVariantMap config = deviceInfo.value("deviceCtrlConfig").toMap();
        for (auto it = settings.begin(); it != settings.end(); ++it)
            config.insert(it.key(), it.value());
        deviceInfo.insert("deviceCtrlConfig", config);
        // deviceInfo is written directly rather than through its property, so changed must be
        // emitted by hand for the bindings to re-read it.
        emit changed();
    }

    // deviceType starts at 0. The light-type test inserts each type straight into this map, which
    // emits nothing, and relies on the reload in show.
    QVariantMap deviceInfo{{"deviceKey", "CAM"}, {"deviceType", 0}, {"deviceCtrlConfig", QVariantMap{}}};
    bool wireless = false;
    bool rollAxis = false;
    bool stabilization = false;

signals:
    void changed();
};

// Replaces the module tree. controlledDeviceModules lists groups and their named children, which
// Focus and MeterWay read to decide which rows they show.
class ModuleTreeStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList controlledDeviceModules MEMBER modules NOTIFY changed)

public:
    // Groups of the named children.
    void set(const QMap<QString, QStringList> &groups)
    {
        // Rebuilds the whole list in QMap's key order, each child with an empty label and no
        // children. For example, {{"effects", {"focus"}}} gives one group "effects" with a single
        // child "focus".
        modules.clear();
        for (auto it = groups.begin(); it != groups.end(); ++it) {
            QVariantList children;
            for (const QString &child : it.value())
                children.append(QVariantMap{{"value", child}, {"label", ""}, {"children", QVariantList()}});
            modules.append(QVariantMap{{"value", it.key()}, {"label", it.key()}, {"children", children}});
        }
        emit changed();
    }

    QVariantList modules;

signals:
    void changed();
};

// Serves as both the HDMI output and the detail enhancement view model, so orientation and HDR
// calls land in the same log.
class OutputStandIn : public QObject
{
    Q_OBJECT

public:
    explicit OutputStandIn(CallLog &log) : log_(log) {}

    Q_INVOKABLE QVariantList orientationList() const
    {
        QVariantList list;
        // Five orientations, keys 0 to 4, with labels HdmiOrientation0 to HdmiOrientation4.
        for (int key = 0; key < 5; ++key)
            list.append(QVariantMap{{"key", key}, {"labelKey", QStringLiteral("HdmiOrientation%1").arg(key)}});
        return list;
    }
    Q_INVOKABLE void setOrientation(int orientation) { log_.add("setOrientation", {orientation}); }
    Q_INVOKABLE void setMultiSpectral(bool on) { log_.add("setMultiSpectral", {on}); }
    Q_INVOKABLE void setHdr(bool on) { log_.add("setHdr", {on}); }

private:
    CallLog &log_;
};

class DeviceOptionModules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registers the real HDMI output type, since the modules may use it while their view model
        // is this fixture's recording object.
        HdmiOutputVM::registerQmlType();
        harness.setContextProperty(QStringLiteral("uvcConfigVM"), &uvc);
        harness.setContextProperty(QStringLiteral("ptzDeviceOptVM"), &ptz);
        harness.setContextProperty(QStringLiteral("deviceInfoVM"), &info);
        harness.setContextProperty(QStringLiteral("deviceModuleConfigVM"), &tree);
        harness.setContextProperty(QStringLiteral("hdmiOutputVM"), &output);
        // The same OutputStandIn sits behind two context names, one for the HDMI output and one
        // for detail enhancement.
        harness.setContextProperty(QStringLiteral("detailEnhancementVM"), &output);
        harness.setContextProperty(QStringLiteral("previewVM"), &preview);
    }

    QObject *show(const char *type, QSize size = QSize(360, 900))
    {
        QObject *root = harness.load(QByteArray("import QtQuick\nimport DeviceOpt\n") + type + " { width: 360 }",
                                     size);
        harness.settle();
        // Calls the module makes while loading are dropped, so tests compare only the calls their
        // own actions cause.
        log.take();
        return root;
    }

    QQuickItem *at(const char *name) const { return requireNamed(harness, QLatin1String(name)); }
    bool shown(const char *name) const { return shownNamed(harness, QLatin1String(name)); }
    // Whether an item can be used: enabled itself and through its parents.
    bool usable(const char *name) const
    {
        // A missing item counts as unusable. Otherwise the result is the item's enabled state,
        // which already folds in its ancestors'.
        QQuickItem *item = at(name);
        return item && item->isEnabled();
    }
    // Emits a signal of a named item with the arguments converted to its
    // parameters.
    void emitFrom(const char *name, const char *signal, QVariantList args = {})
    {
        QQuickItem *item = at(name);
        ASSERT_NE(item, nullptr);
        const QMetaObject *meta = item->metaObject();
        QMetaMethod method;
        // Keeps the last method whose name and parameter count match, so an overload with a
        // different arity is never chosen; signals and slots are searched alike.
        for (int i = 0; i < meta->methodCount(); ++i) {
            if (meta->method(i).name() == signal && meta->method(i).parameterCount() == args.size())
                method = meta->method(i);
        }
        ASSERT_TRUE(method.isValid()) << name << "." << signal;
        // Only the first three arguments can be passed, and the unused ones stay empty.
        QGenericArgument a[3];
        for (int i = 0; i < args.size() && i < 3; ++i) {
            const QMetaType type = method.parameterMetaType(i);
            // A QVariant parameter gets the variant itself. Any other parameter gets the argument
            // converted in place to its type, for example the int 7 to a double. args is this
            // function's own copy, so the caller's list is untouched, and a failed conversion
            // stops the test naming the signal and argument index.
            if (type.id() == QMetaType::QVariant) {
                a[i] = QGenericArgument("QVariant", &args[i]);
            } else {
                ASSERT_TRUE(args[i].convert(type)) << name << "." << signal << " argument " << i;
                a[i] = QGenericArgument(type.name(), args[i].constData());
            }
        }
        // A direct connection runs the QML handlers before invoke returns, so a log.take()
        // straight after sees their calls.
        ASSERT_TRUE(method.invoke(item, Qt::DirectConnection, a[0], a[1], a[2])) << name << "." << signal;
    }
    // Calls a QML function of the loaded root.
    QVariant callRoot(const char *function, const QVariantList &args = {})
    {
        // Runs a QML function defined on the loaded root, such as the joystick and arrow handlers.
        return harness.call(harness.rootItem(), function, args);
    }

    // Members are built in this order and destroyed in reverse. The log exists before the objects
    // that hold it, and the harness, declared last, goes first, before the objects its engine
    // binds.
    CallLog log;
    UvcConfigStandIn uvc{log};
    PtzDeviceOptStandIn ptz{log};
    DeviceInfoStandIn info;
    ModuleTreeStandIn tree;
    OutputStandIn output{log};
    PreviewStandIn preview;
    QmlHarness harness;
};

// ---- image parameters

TEST_F(DeviceOptionModules, OnlyTheCustomFilterLetsTheImageListsChange)
{
    // A gated list follows the active filter; an ungated one can always be changed.
    const struct
    {
        const char *view;
        const char *list;
        bool gated;
    } lists[] = {
        {"UvcParamExposure", "list_uvc_param_exposure", true},
        {"UvcParamColor", "list_uvc_param_color", true},
        {"UvcParamColor", "list_uvc_advance_params", false},
        {"UvcParam", "list_uvc_param_effect", true},
        {"UvcParam", "list_uvc_advance_params", false},
        {"Focus", "list_focus", false},
    };
    // Every list is checked under Custom and under one other filter. Each list stays shown, and a
    // gated list is usable only under Custom: the exposure list is under Custom and not under
    // Vivid, while the advance list is under both.
    for (const QString &filter : {QStringLiteral("Custom"), QStringLiteral("Vivid")}) {
        uvc.setProperty("activeFilterKey", filter);
        for (const auto &l : lists) {
            SCOPED_TRACE(std::string(l.view) + " " + l.list + " " + filter.toStdString());
            ASSERT_NE(show(l.view), nullptr);
            EXPECT_TRUE(shown(l.list));
            EXPECT_EQ(usable(l.list), !l.gated || filter == QLatin1String("Custom"));
        }
    }
}

TEST_F(DeviceOptionModules, SlidersSendWhileMovingAndPersistOnlyAfterASwitchOrRelease)
{
    const struct
    {
        const char *view;
        const char *list;
        const char *key;
        QStringList calls;
    } lists[] = {
        {"UvcParamExposure", "list_uvc_param_exposure", "EV",
         {"changeUvcParam(EV,1,true)", "commitSonixParam(EV)", "changeUvcParam(EV,7,false)", "commitSonixParam(EV)"}},
        // The combined page persists nothing.
        {"UvcParam", "list_uvc_param_effect", "Brightness",
         {"changeUvcParam(Brightness,1,true)", "changeUvcParam(Brightness,7,false)"}},
    };
    for (const auto &l : lists) {
        SCOPED_TRACE(l.view);
        ASSERT_NE(show(l.view), nullptr);
        QString key = QLatin1String(l.key);
        // A toggle, a move and a release in that order. The exposure page logs the toggle, a
        // commit, the change and another commit after the release, four calls in all; the combined
        // UvcParam page logs only the two changes.
        emitFrom(l.list, "switchToggled", {key, 1, true});
        emitFrom(l.list, "sliderValueChanged", {key, 7, false});
        emitFrom(l.list, "sliderReleased", {key, 7});
        EXPECT_EQ(log.take(), l.calls);
    }
}

TEST_F(DeviceOptionModules, FoldingTheHeaderTakesTheWholeImageSectionAway)
{
    // The module rows as the device page lays them out.
    const QByteArray host = R"(
        import QtQuick
        import QtQuick.Layouts
        import DeviceOpt
        import "qrc:/qml/View/DeviceOpt/DeviceOptModules.js" as Modules
        ColumnLayout {
            width: 360
            Repeater {
                model: ["uvcParamExposure", "uvcAdvanceAntiFlicker", "uvcParamColor"]
                Loader {
                    required property string modelData
                    Layout.fillWidth: true
                    active: Modules.moduleShown(modelData, uvcConfigVM.exposureSectionOpen)
                    source: "qrc:/qml/View/DeviceOpt/" + Modules.componentFile(modelData)
                }
            }
        })";
    ASSERT_NE(harness.load(host, QSize(360, 900)), nullptr);
    // Closes and then reopens the section. The fold icon is clicked only when the state must
    // change, and the recording object's exposureSectionOpen must follow each click, so the module
    // writes the fold state back.
    for (bool open : {true, false, true}) {
        SCOPED_TRACE(open);
        if (open != uvc.exposureSectionOpen)
            harness.click(at("icon_uvc_param_exposure_fold"));
        EXPECT_EQ(uvc.exposureSectionOpen, open);
        // The exposure header stays while its list folds away. named() returning null checks that
        // the next two modules are unloaded, not merely hidden.
        EXPECT_TRUE(shown("comp_uvc_param_exposure"));
        EXPECT_EQ(shown("list_uvc_param_exposure"), open);
        EXPECT_EQ(named(harness, QStringLiteral("comp_uvc_advance_anti_flicker")) != nullptr, open);
        EXPECT_EQ(named(harness, QStringLiteral("comp_uvc_param_color")) != nullptr, open);
    }
}

TEST_F(DeviceOptionModules, AntiFlickerFrequencyIsFixedWhileTheCameraChoosesIt)
{
    const struct
    {
        bool capability;
        bool autoMode;
        bool inlineShown;
        // Whether the frequency row (with the capability) can be used.
        bool rowUsable;
        QStringList calls;
    } cases[] = {
        {true, true, false, false, {}},
        {true, false, false, true, {"changeActiveAntiFlicker(60Hz)"}},
        {false, false, true, false, {"changeActiveAntiFlicker(60Hz)"}},
    };
    // With the capability and auto on, the frequency row shows but cannot be used and its choice
    // logs nothing. With the capability and auto off, it can be used and logs the choice. Without
    // the capability, only the inline cascader shows; its choice logs, and rowUsable is not
    // checked.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.capability << c.autoMode);
        uvc.setProperty("hasAntiFlickerAutoCapability", c.capability);
        uvc.setProperty("antiFlickerAutoMode", c.autoMode);
        ASSERT_NE(show("UvcAdvanceAntiFlicker"), nullptr);
        EXPECT_EQ(shown("switch_uvc_advance_anti_flicker_auto"), c.capability);
        EXPECT_EQ(shown("cascader_uvc_advance_anti_flicker_inline"), c.inlineShown);
        EXPECT_EQ(shown("cascader_uvc_advance_anti_flicker_frequency"), c.capability);
        if (c.capability) {
            EXPECT_EQ(usable("cascader_uvc_advance_anti_flicker_frequency"), c.rowUsable);
        }
        const char *choice = c.capability ? "cascader_uvc_advance_anti_flicker_frequency"
                                          : "cascader_uvc_advance_anti_flicker_inline";
        // The cascader's changed carries the chosen path as a list, here the single step 60Hz.
        emitFrom(choice, "changed", {QVariant(QVariantList{QStringLiteral("60Hz")})});
        EXPECT_EQ(log.take(), c.calls);
    }
    // Without the capability the row is usable only while anti-flicker is.
    uvc.setProperty("antiFlickerEnabled", false);
    ASSERT_NE(show("UvcAdvanceAntiFlicker"), nullptr);
    // With anti-flicker off, the whole anti-flicker module is disabled; the capability is left off
    // from the last case.
    EXPECT_FALSE(usable("comp_uvc_advance_anti_flicker"));
}

TEST_F(DeviceOptionModules, WhiteBalanceBelongsToTheAmbientLightWhileItShines)
{
    // Fine-tune support adds the fine-tune row that is driven after the loop.
    ptz.setProperty("wbFineTuneSupported", true);
    const struct
    {
        bool lightOn;
        int mode;
        bool disabled;
    } cases[] = {{true, 4, true}, {true, 0, false}, {false, 4, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lightOn << " " << c.mode);
        // Each case replaces fillLightConfig whole, so nothing carries over from the previous
        // case.
        info.configure({{"fillLightConfig", QVariantMap{{"enabled", c.lightOn}, {"lightMode", c.mode}}}});
        ASSERT_NE(show("UvcParamColor"), nullptr);
        EXPECT_TRUE(shown("list_uvc_param_color_white_balance"));
        EXPECT_EQ(shown("_tip_WhiteBalance"), c.disabled);
        EXPECT_EQ(usable("_switch_WhiteBalance"), !c.disabled);
    }
    // The fine-tune row sends its value, and the rest of the colour list
    // follows without white balance.
    emitFrom("list_uvc_param_color_fine_tune", "sliderValueChanged", {QStringLiteral("WbFineTune"), -12, false});
    // The slider's value -12 reaches changeWbFineTune with an empty first argument, and the
    // slider's own key is not passed on.
    EXPECT_EQ(log.take(), QStringList{"changeWbFineTune(,-12)"});
    // colorKeys {2, 1, 3} without white balance's id 2 leaves {1, 3} as the colour list's model.
    EXPECT_EQ(plain(at("list_uvc_param_color")->property("inputModel")).toList(), QVariantList({1, 3}));
}

TEST_F(DeviceOptionModules, NinePresetsShowEightCardsAndTheActiveOneCallsNothing)
{
    // Nine presets named F0 to F8, appended without a notify, which is enough because show loads
    // the module afterwards.
    for (int i = 0; i < 9; ++i)
        uvc.filterGroupData.append(QVariantMap{{"buttonKey", QStringLiteral("F%1").arg(i)}});
    uvc.setProperty("activeFilterKey", QStringLiteral("F0"));
    ASSERT_NE(show("UvcFilter"), nullptr);
    QQuickItem *group = at("group_uvc_filter");
    // Only eight of the nine presets get cards.
    EXPECT_EQ(plain(group->property("shownData_")).toList().size(), 8);
    // Two rows of cards 80 high, 16 apart.
    EXPECT_EQ(group->height(), 176);
    // Choosing the already active F0 logs nothing; only the change to F3 calls
    // changeActiveFilterKey.
    emitFrom("group_uvc_filter", "outputSelectedValueChanged", {QVariant(QStringLiteral("F0"))});
    emitFrom("group_uvc_filter", "outputSelectedValueChanged", {QVariant(QStringLiteral("F3"))});
    EXPECT_EQ(log.take(), QStringList{"changeActiveFilterKey(F3)"});
}

TEST_F(DeviceOptionModules, HdrNeedsThirtyFramesPerSecond)
{
    ASSERT_NE(show("DetailEnhancement"), nullptr);
    EXPECT_TRUE(usable("switch_detail_enhancement_hdr"));
    // Adding a 60 fps stream to the preview disables HDR without reloading, so the switch binds
    // the preview's live frame rate.
    AvDeviceInfo &stream = preview.addItem(60);
    EXPECT_FALSE(usable("switch_detail_enhancement_hdr"));
    // 29.97 counts as enough for HDR, so the limit admits rates just under 30 as well as 30
    // itself.
    stream.setFps(29.97f);
    EXPECT_TRUE(usable("switch_detail_enhancement_hdr"));
    emitFrom("switch_detail_enhancement_hdr", "toggled", {true});
    EXPECT_EQ(log.take(), QStringList{"setHdr(true)"});
}

TEST_F(DeviceOptionModules, HdmiOrientationWaitsForADisplayAndShowsAutoUntilReported)
{
    ASSERT_NE(show("HdmiOutputOrientation"), nullptr);
    // With no display connected the row is disabled, the auto tip shows, and the selection is
    // orientation 0.
    EXPECT_FALSE(usable("row_hdmi_output_orientation"));
    EXPECT_TRUE(shown("tip_hdmi_output_orientation_auto"));
    EXPECT_EQ(plain(at("cascader_hdmi_output_orientation")->property("inputSelectedValue")).toList(),
              QVariantList{0});

    info.configure({{"isHdmiConnected", true}});
    EXPECT_TRUE(usable("row_hdmi_output_orientation"));
    // configure merges, so isHdmiConnected stays true, and the reported direction 3 hides the auto
    // tip.
    info.configure({{"hdmiVideoDir", 3}});
    EXPECT_FALSE(shown("tip_hdmi_output_orientation_auto"));
    emitFrom("cascader_hdmi_output_orientation", "changed", {QVariant(QVariantList{2})});
    // An empty path logs nothing, so only the choice of 2 reaches setOrientation.
    emitFrom("cascader_hdmi_output_orientation", "changed", {QVariant(QVariantList{})});
    EXPECT_EQ(log.take(), QStringList{"setOrientation(2)"});
}

// ---- lens

TEST_F(DeviceOptionModules, FocusSelectorSendsTheRecordThenPersistsAndSetsMeteringWithFocus)
{
    // Metering, a focus-mode selector and focus all sit under "effects". With the selector
    // present, Focus hides its title and UVC list and drives focus through its own switch, slider
    // and mode row.
    tree.set({{"effects", {"meter", "focusMode", "focus"}}});
    ASSERT_NE(show("Focus"), nullptr);
    EXPECT_FALSE(shown("text_focus_title"));
    EXPECT_FALSE(shown("list_focus"));
    EXPECT_TRUE(shown("slider_focus_manual"));
    EXPECT_FALSE(shown("row_focus_mode"));
    // The slider starts at the focus record's value 40.
    EXPECT_EQ(at("slider_focus_manual")->property("currentValue").toInt(), 40);

    emitFrom("switch_focus_auto", "toggled", {true});
    // Turning auto on resends the record's current value 40 with isAuto true, then commits it.
    EXPECT_EQ(log.take(), QStringList({"changeUvcParam(Focus,40,true)", "commitSonixParam(Focus)"}));
    emitFrom("slider_focus_manual", "valueChanged", {12.0});
    emitFrom("slider_focus_manual", "released", {12.0});
    // The manual slider sends while moving and commits on release, with the double 12.0 logged as
    // 12.
    EXPECT_EQ(log.take(), QStringList({"changeUvcParam(Focus,12,false)", "commitSonixParam(Focus)"}));

    uvc.setProperty("focusIsAuto", true);
    EXPECT_FALSE(shown("slider_focus_manual"));
    EXPECT_TRUE(shown("row_focus_mode"));
    // In auto focus, choosing mode 2 sets the focus mode and then the same value as the meter
    // mode.
    emitFrom("row_focus_mode", "chosen", {QVariant(2)});
    EXPECT_EQ(log.take(), QStringList({"changeFocusMode(,2)", "changeMeterMode(,2)"}));

    // A missing record: the slider stands at 0 to 100, and the toggle has
    // nothing to send.
    uvc.setProperty("focusIsAuto", false);
    uvc.setProperty("focusParamList", QVariantList{});
    // With no focus record, the slider falls back to 0 through 100 and starts at 0.
    EXPECT_EQ(at("slider_focus_manual")->property("toValue").toInt(), 100);
    EXPECT_EQ(at("slider_focus_manual")->property("currentValue").toInt(), 0);
    emitFrom("switch_focus_auto", "toggled", {true});
    EXPECT_TRUE(log.take().isEmpty());
}

TEST_F(DeviceOptionModules, WithoutAFocusSelectorFocusIsTheUvcListAndMeteringHasItsRow)
{
    tree.set({{"effects", {"focus"}}});
    ASSERT_NE(show("Focus"), nullptr);
    EXPECT_TRUE(shown("text_focus_title"));
    EXPECT_TRUE(shown("list_focus"));
    EXPECT_FALSE(shown("switch_focus_auto"));
    emitFrom("list_focus", "sliderValueChanged", {QStringLiteral("Focus"), 9, false});
    emitFrom("list_focus", "sliderReleased", {QStringLiteral("Focus"), 9});
    EXPECT_EQ(log.take(), QStringList({"changeUvcParam(Focus,9,false)", "commitSonixParam(Focus)"}));

    // MeterWay shows its metering row only without a focus-mode selector, since Focus then sets
    // metering along with focus.
    for (bool selector : {false, true}) {
        tree.set({{"effects", selector ? QStringList{"meter", "focusMode"} : QStringList{"meter"}}});
        ASSERT_NE(show("MeterWay"), nullptr);
        EXPECT_EQ(shown("row_meter_way_metering"), !selector);
    }
    // The last load had a selector, so the row is hidden, yet its chosen signal still reaches
    // changeMeterMode.
    emitFrom("row_meter_way_metering", "chosen", {QVariant(1)});
    EXPECT_EQ(log.take(), QStringList{"changeMeterMode(,1)"});
}

// ---- lights

class LightModules : public DeviceOptionModules
{
protected:
    // Fills the light option lists straight on the members before any module loads. There are five
    // colour-temperature cards with values 0, 1, 2, 5 and 3 in that order, two ambient swatches,
    // values 1 and 2, with their pictures and colours, and a brightness range of 30 to 200 for
    // mode 3 only.
    void SetUp() override
    {
        DeviceOptionModules::SetUp();
        const char *device = "qrc:res2/data/image/picture/w310_light/cool_white_light_device.png";
        ptz.modes = ptz.items({{0, device, ""}, {1, device, ""}, {2, device, ""}, {5, device, ""}, {3, device, ""}});
        ptz.swatches = ptz.items({{1, "qrc:res2/data/image/picture/w310_light/ambient_orange_light_device.png",
                                   "#FF8000"},
                                  {2, "qrc:res2/data/image/picture/w310_light/ambient_purple_light_device.png",
                                   "#8000FF"}});
        ptz.ranges = {{"3", QVariantMap{{"min", 30}, {"max", 200}}}};
    }

    // Replaces the device's whole fillLightConfig, so fields left out of a call are gone, not
    // kept.
    void light(const QVariantMap &fields) { info.configure({{"fillLightConfig", fields}}); }
};

TEST_F(LightModules, DeviceLightChoosesTheViewByType)
{
    const struct
    {
        int type;
        const char *view;
    } types[] = {{0xEF, "comp_device_fill_light"},  {0xE1, "comp_device_led_light"},
                 {0x137, "comp_device_led_light"},  {0x111, "comp_device_led_light"},
                 {0xFD, "comp_device_led_light"},   {0x129, "comp_device_w310qt_light"},
                 {0x12D, "comp_device_w310qt_light"}, {0x125, "comp_device_z27t_light"},
                 {0x9B, nullptr}};
    const char *views[] = {"comp_device_fill_light", "comp_device_led_light", "comp_device_w310qt_light",
                           "comp_device_z27t_light"};
    // For each type, exactly the expected view exists and the other three are absent. The last
    // type shows none of them but still loads.
    for (const auto &t : types) {
        SCOPED_TRACE(t.type);
        info.deviceInfo.insert("deviceType", t.type);
        ASSERT_NE(show("DeviceLight"), nullptr);
        for (const char *view : views)
            EXPECT_EQ(named(harness, QLatin1String(view)) != nullptr, t.view && qstrcmp(view, t.view) == 0) << view;
        // The colour row is labelled "Color" (the key "Color" reads "Image
        // Effects", the title of the image section).
        if (t.view) {
            EXPECT_EQ(at(t.view)->property("inputColorLabel").toString(), QStringLiteral("ColorTitle"));
        }
    }
}

TEST_F(LightModules, FiveModesWrapOntoTwoRowsWithTheSwatchesUnderTheFifth)
{
    // Highlighted mode 3 and lightMode 3 both select the fifth card, whose item value is 3 in the
    // order 0, 1, 2, 5, 3.
    ptz.setProperty("fillLightShowAmbientColors", true);
    ptz.setProperty("fillLightHighlightedMode", 3);
    light({{"enabled", true}, {"ambientEnabled", true}, {"lightMode", 3}, {"ambientColor", 2}, {"brightness", 250}});
    ASSERT_NE(show("DeviceFillLight"), nullptr);
    QQuickItem *first = at("comp_device_fill_light_card_0");
    QQuickItem *fifth = at("comp_device_fill_light_card_4");
    QQuickItem *fourth = at("comp_device_fill_light_card_3");
    ASSERT_TRUE(first && fifth && fourth);
    // Cards 0 to 3 share the first row, and the fifth starts the second row in the first column.
    EXPECT_EQ(fourth->y(), first->y());
    EXPECT_GT(fifth->y(), first->y());
    EXPECT_EQ(fifth->x(), first->x());
    QQuickItem *arrow = at("bubble_device_fill_light_swatches_arrow");
    ASSERT_NE(arrow, nullptr);
    // The arrow's centre, mapped into the fifth card's coordinates, must lie within a pixel of the
    // card's middle and below its bottom edge.
    const QPointF tip = arrow->mapToItem(fifth, QPointF(arrow->width() / 2, arrow->height() / 2));
    EXPECT_NEAR(tip.x(), fifth->width() / 2, 1.0);
    EXPECT_GT(tip.y(), fifth->height());
    // The picture is the chosen swatch's; the brightness is the mode's,
    // clamped.
    EXPECT_TRUE(at("comp_device_fill_light_picture")->property("source").toString().endsWith(
        "ambient_purple_light_device.png"));
    // Mode 3's range ends at 200, so both the slider's end and the stored brightness of 250 show
    // as 200.
    EXPECT_EQ(at("comp_device_fill_light_brightness")->property("toValue").toInt(), 200);
    EXPECT_EQ(at("comp_device_fill_light_brightness")->property("currentValue").toInt(), 200);

    // Swatch dot 0 sends ambient colour 1 and card 1 sends colour temperature 1, while the
    // brightness of 90 goes with the current mode 3.
    harness.click(at("dot_device_fill_light_swatch_0"));
    harness.click(at("comp_device_fill_light_card_1"));
    emitFrom("comp_device_fill_light_brightness", "valueChanged", {90.0});
    EXPECT_EQ(log.take(), QStringList({"changeFillLightAmbientColor(,1)", "changeFillLightColorTemp(,1)",
                                       "changeFillLightBrightness(,90,3)"}));
}

// The selected card is marked by its border alone: as drawn, the border
// stands out at 3:1 from the card inside it and from the ground around it,
// in both themes.
TEST_F(LightModules, TheSelectedCardsBorderStandsOutInBothThemes)
{
    // Theme changes go through themeModeId on this GlobalViewModel, which is published under the
    // name the Theme colours read.
    GlobalViewModel global;
    harness.setContextProperty(QStringLiteral("cppGlobalViewModel"), &global);
    ptz.setProperty("fillLightHighlightedMode", 1);
    light({{"enabled", true}, {"lightMode", 1}, {"brightness", 100}});
    for (const int theme : {0, 1}) {
        SCOPED_TRACE(theme == 1 ? "dark theme" : "light theme");
        global.setProperty("themeModeId", theme);
        // On the options panel's ground.
        ASSERT_NE(harness.load("import QtQuick\nimport Theme\nimport DeviceOpt\n"
                               "Rectangle { color: Color.neutral.fill.c10; DeviceFillLight { width: 360 } }",
                               QSize(360, 900)),
                  nullptr);
        harness.settle();
        QQuickItem *card = at("comp_device_fill_light_card_1");
        ASSERT_NE(card, nullptr);
        // A border wider than 0 confirms that card 1, matching lightMode 1, is the selected one.
        ASSERT_GT(card->property("border").value<QObject *>()->property("width").toInt(), 0) << "not selected";
        const QImage shown = harness.window()->grabWindow();
        // The grabbed image can be larger than the window's logical size, so scene points are
        // scaled by this ratio before a pixel is read.
        const double scale = shown.width() / double(harness.window()->width());
        const auto pixel = [&](double x, double y) {
            return shown.pixelColor((card->mapToScene(QPointF(x, y)) * scale).toPoint());
        };
        const double middle = card->height() / 2;
        // Samples halfway down the card at x 1 on the border, x 6 inside the card and x -3 outside
        // it. Both neighbours must reach the large-text contrast against the border.
        const QColor border = pixel(1, middle);
        for (const QColor &beside : {pixel(6, middle), pixel(-3, middle)}) {
            EXPECT_GE(tavro::test::contrastRatio(border, beside), tavro::test::kLargeTextContrast)
                << qPrintable(border.name()) << " beside " << qPrintable(beside.name());
        }
    }
}

TEST_F(LightModules, TurningTheLightOffGreysItsSectionsAndShowsTheDarkCamera)
{
    ptz.setProperty("fillLightShowAmbientColors", true);
    light({{"enabled", true}, {"ambientEnabled", false}, {"lightMode", 0}});
    ASSERT_NE(show("DeviceFillLight"), nullptr);
    // In mode 0 with the light on, the first card can be used.
    EXPECT_TRUE(usable("comp_device_fill_light_card_0"));
    // The Ambient card waits for the ambient switch.
    EXPECT_FALSE(usable("comp_device_fill_light_card_4"));

    // With the light off, even a switched-on ambient light leaves the cards, colour switch,
    // swatches and brightness disabled, and the picture turns to the unlit camera.
    light({{"enabled", false}, {"ambientEnabled", true}, {"lightMode", 0}});
    for (const char *part : {"comp_device_fill_light_card_0", "comp_device_fill_light_color_switch",
                             "dot_device_fill_light_swatch_0", "comp_device_fill_light_brightness"})
        EXPECT_FALSE(usable(part)) << part;
    EXPECT_TRUE(at("comp_device_fill_light_picture")->property("source").toString().endsWith(
        "w310_light/no_light_device.png"));
    // The title switch stays usable with the light off, and it logs enabling the light.
    emitFrom("comp_device_fill_light_title_switch", "toggled", {true});
    EXPECT_EQ(log.take(), QStringList{"changeFillLightEnabled(,true)"});
}

TEST_F(LightModules, PaletteLightBreathesOnlyInColourAndKeepsAtMostTheFavourites)
{
    // Four modes with no pictures replace the five-mode list from SetUp before the palette module
    // loads.
    ptz.modes = ptz.items({{0, "", ""}, {1, "", ""}, {2, "", ""}, {3, "", ""}});
    light({{"enabled", true}, {"lightMode", 0}, {"favoriteHslColors", QStringList{"10,100,50"}}});
    ASSERT_NE(show("DeviceW310QTLight"), nullptr);
    // A white mode cannot breathe.
    EXPECT_FALSE(usable("segment_device_w310qt_light_breathing"));

    // Showing the ambient colours, which is the colour mode, enables breathing without a reload.
    ptz.setProperty("fillLightShowAmbientColors", true);
    EXPECT_TRUE(usable("segment_device_w310qt_light_breathing"));
    harness.click(at("segment_device_w310qt_light_breathing"));
    EXPECT_EQ(log.take(), QStringList{"changeFillLightBreathingEnabled(,true)"});
    ptz.setProperty("fillLightBreathingActive", true);
    // While breathing is active, the brightness slider is disabled.
    EXPECT_FALSE(usable("comp_device_w310qt_light_brightness"));

    // The wheel sends hue rounded down and saturation in percent.
    emitFrom("wheel_device_w310qt_light", "colorChanged", {120.7, 0.456, 0.5});
    // The three numbers arrive as one string, "120,46,50", after the empty key: 120.7 is cut to
    // 120, 0.456 becomes 46 percent and 0.5 becomes 50.
    EXPECT_EQ(log.take(), QStringList{"changeFillLightPaletteHsl(,120,46,50)"});
    EXPECT_TRUE(shown("btn_device_w310qt_light_add_favorite"));
    harness.click(at("btn_device_w310qt_light_add_favorite"));
    // The favourite is sent as RGB hex. Hue 120, saturation 46 and lightness 50 give red and blue
    // 0x45 and green 0xba.
    EXPECT_EQ(log.take(), QStringList{"addFillLightFavoriteColor(#45ba45)"});

    // Six favourites are below the maximum of seven, so the button shows, but in mode 3 it cannot
    // be used.
    light({{"enabled", true}, {"lightMode", 3}, {"ambientColor", 9},
           {"favoriteHslColors", QStringList{"1,1,1", "2,2,2", "3,3,3", "4,4,4", "5,5,5", "6,6,6"}}});
    EXPECT_TRUE(shown("btn_device_w310qt_light_add_favorite"));
    EXPECT_FALSE(usable("btn_device_w310qt_light_add_favorite"));
    // At seven favourites, the fillLightFavoriteColorsMax, the add button is hidden.
    light({{"enabled", true}, {"lightMode", 0},
           {"favoriteHslColors", QStringList{"1,1,1", "2,2,2", "3,3,3", "4,4,4", "5,5,5", "6,6,6", "7,7,7"}}});
    EXPECT_FALSE(shown("btn_device_w310qt_light_add_favorite"));
}

TEST_F(LightModules, Z27TBrightnessEndsAtTheLimitAndDualLensShowsItsFirstColourForNone)
{
    ptz.z27tColors = ptz.items({{0, "qrc:res2/data/image/picture/z27t_light/cool_device.png", ""},
                                {1, "qrc:res2/data/image/picture/z27t_light/warm_device.png", ""}});
    // Without limitBrightness the slider ends at 100, and with a limit of 60 it ends at 60. In
    // both cases lightMode 1 picks the warm picture, the item with value 1.
    for (const QVariant &limit : {QVariant(), QVariant(60)}) {
        QVariantMap fields{{"enabled", true}, {"lightMode", 1}};
        if (limit.isValid())
            fields.insert("limitBrightness", limit);
        light(fields);
        ASSERT_NE(show("DeviceZ27TLight"), nullptr);
        EXPECT_EQ(at("comp_device_z27t_light_brightness")->property("toValue").toInt(),
                  limit.isValid() ? 60 : 100);
        EXPECT_TRUE(at("comp_device_z27t_light_picture")->property("source").toString().endsWith("warm_device.png"));
    }

    ptz.ledColors = ptz.items({{10, "", ""}, {4, "", ""}});
    // A reported 255 is shown as the first item's value, 10, while a reported 4 selects the item 4
    // itself.
    for (int reported : {255, 4}) {
        info.configure({{"ledIndicatorConfig", QVariantMap{{"color", reported}}}});
        ASSERT_NE(show("DeviceLedLight"), nullptr);
        EXPECT_EQ(at("comp_device_led_light")->property("inputSelectedValue").toInt(), reported == 255 ? 10 : 4);
    }
    harness.click(at("comp_device_led_light_card_0"));
    // Card 0 sends that first value, 10.
    EXPECT_EQ(log.take(), QStringList{"changeLedIndicatorColor(,10)"});
}

TEST_F(DeviceOptionModules, LedBrightnessIsOneLampWiredAndACascadeWireless)
{
    // Wired, the status row shows the statusLight 2 and its choice goes to changeStatusLight.
    info.configure({{"statusLight", 2}, {"batteryLight", 1}});
    ASSERT_NE(show("LedIndicatorBrightness"), nullptr);
    EXPECT_TRUE(shown("row_led_indicator_status"));
    EXPECT_FALSE(shown("row_led_indicator_cascade"));
    emitFrom("row_led_indicator_status", "chosen", {QVariant(1)});
    EXPECT_EQ(log.take(), QStringList{"changeStatusLight(,1)"});

    info.setProperty("isWirelessDevice", true);
    EXPECT_FALSE(shown("row_led_indicator_status"));
    EXPECT_TRUE(shown("row_led_indicator_cascade"));
    QQuickItem *cascade = at("row_led_indicator_cascade");
    // Wireless, the cascade starts on the status lamp (1) at its level 2.
    EXPECT_EQ(plain(cascade->property("inputCascaderSelectedVal")).toList(), QVariantList({1, 2}));
    emitFrom("row_led_indicator_cascade", "changed", {QVariant(QVariantList{3, 2})});
    // A path holding only the lamp logs nothing; the full path {3, 2} sends lamp 3 at step 2.
    emitFrom("row_led_indicator_cascade", "changed", {QVariant(QVariantList{3})});
    EXPECT_EQ(log.take(), QStringList{"changeLedLight(,3,2)"});
    // The cascade now shows the battery lamp.
    EXPECT_EQ(plain(cascade->property("inputCascaderSelectedVal")).toList(), QVariantList({3, 1}));
}

// ---- positions and gimbal

TEST_F(DeviceOptionModules, PrivacyModeLocksTheViewControls)
{
    info.setProperty("supportsStabilization", true);
    // Only deviceMode 2 locks the gimbal card, joystick, reset and preset group; modes 0 and 7
    // leave them usable.
    for (int mode : {0, 2, 7}) {
        SCOPED_TRACE(mode);
        info.configure({{"deviceMode", mode}});
        ASSERT_NE(show("CloudControlComp"), nullptr);
        for (const char *part : {"card_cloud_control_gimbal", "joystick_cloud_control", "icon_cloud_control_reset"})
            EXPECT_EQ(usable(part), mode != 2) << part;
        ASSERT_NE(show("PresetPosComp"), nullptr);
        EXPECT_EQ(usable("group_preset_pos"), mode != 2);
    }
}

TEST_F(DeviceOptionModules, StartUpTabOnlyWhereTheCameraKeepsAStartUpPosition)
{
    ASSERT_NE(show("PresetPosComp"), nullptr);
    // Without power-on support the tab bar has one tab, and support adds a second without a
    // reload.
    EXPECT_EQ(plain(at("tab_preset_pos")->property("inputOptions")).toList().size(), 1);
    ptz.setProperty("supportsPowerOnPos", true);
    EXPECT_EQ(plain(at("tab_preset_pos")->property("inputOptions")).toList().size(), 2);
    // On the start-up tab with no stored position, the preset group is hidden and the empty
    // start-up card shows.
    emitFrom("tab_preset_pos", "tabChanged", {1, QVariantMap{{"value", "startUp"}}});
    EXPECT_FALSE(shown("group_preset_pos"));
    EXPECT_TRUE(shown("card_preset_pos_start_up_empty"));
    emitFrom("dialog_preset_pos_start_up_confirm", "outputConfirmed");
    // Confirming the dialog stores the current position through setPowerOnPos.
    EXPECT_EQ(log.take(), QStringList{"setPowerOnPos()"});

    ptz.setProperty("supportsPowerOnPos", false);
    // Dropping support brings the preset group back.
    EXPECT_TRUE(shown("group_preset_pos"));
}

TEST_F(DeviceOptionModules, VirtualPresetsWaitWhileTheFirstPreviewIsClosedUp)
{
    AvDeviceInfo &stream = preview.addItem(30);
    ASSERT_NE(show("VirtualPresetPosComp"), nullptr);
    // The preset group waits for the first preview stream: it is disabled both while an area is
    // being selected and while a clip is applied.
    EXPECT_TRUE(usable("group_preset_pos"));
    stream.setAreaClipSelecting(true);
    EXPECT_FALSE(usable("group_preset_pos"));
    stream.setAreaClipSelecting(false);
    stream.setAreaClip(true);
    EXPECT_FALSE(usable("group_preset_pos"));
    stream.setAreaClip(false);
    emitFrom("group_preset_pos", "outputAdded");
    emitFrom("group_preset_pos", "deletePresetPos", {QStringLiteral("P1")});
    // The group's added and delete events reach addPresetPos and deletePresetPos with the preset
    // name.
    EXPECT_EQ(log.take(), QStringList({"addPresetPos()", "deletePresetPos(,P1)"}));
}

TEST_F(DeviceOptionModules, ArrowsAndJoystickFollowHowTheCameraIsMounted)
{
    ASSERT_NE(show("CloudControlComp"), nullptr);
    // Directions: 0 up, 1 down, 2 left, 3 right; what each becomes.
    const struct
    {
        int orientation;
        bool reverse;
        int arrows[4];
        // (h, v) = (1, 2) becomes:
        int h, v;
    } cases[] = {
        {0, false, {0, 1, 2, 3}, 1, 2},   {0, true, {0, 1, 3, 2}, -1, 2},
        {1, false, {3, 2, 1, 0}, -2, -1}, {1, true, {3, 2, 0, 1}, -2, 1},
        {2, false, {1, 0, 3, 2}, -1, -2}, {2, true, {1, 0, 2, 3}, 1, -2},
        {3, false, {2, 3, 0, 1}, 2, 1},   {3, true, {2, 3, 1, 0}, 2, -1},
    };
    // In every row, reverse mirrors the input left to right before the mounting turn. Orientation
    // 1 sends up as right (3) and (1, 2) as (-2, -1); with reverse, the input becomes (-1, 2) and
    // goes out as (-2, 1).
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << " " << c.reverse);
        info.configure({{"devicePlacementOrientation", c.orientation}, {"isReversePTZ", c.reverse}});
        QStringList expected;
        for (int d = 0; d < 4; ++d) {
            // Each arrow is pressed briefly, so longPress is false in every logged call.
            callRoot("arrowPressed", {d, false});
            expected.append(QStringLiteral("updateRelativePosForPresss(,%1,false)").arg(c.arrows[d]));
        }
        callRoot("joystickMoved", {1, 2, 0});
        expected.append(QStringLiteral("updateJoystickPos(,%1,%2,0)").arg(c.h).arg(c.v));
        EXPECT_EQ(log.take(), expected);
    }
}

TEST_F(DeviceOptionModules, VirtualPtzMovesTheZoomWindowThroughTheRotationWithinThePicture)
{
    // The zoom window is half the picture in each direction, which leaves its origin 0 through 0.5
    // in both axes.
    AvDeviceInfo &stream = preview.addItem(30);
    stream.setPtzW(0.5f);
    stream.setPtzH(0.5f);
    ASSERT_NE(harness.load("import QtQuick\nimport DeviceOpt\nCloudControlComp { width: 360; useVirtualPtz: true }",
                           QSize(360, 900)),
              nullptr);
    const struct
    {
        int rotation;
        int direction;
        double dx, dy;
    } cases[] = {{0, 3, 0.01, 0}, {90, 3, 0, -0.01}, {180, 3, -0.01, 0}, {270, 3, 0, 0.01}, {0, 0, 0, -0.01}};
    // A right arrow moves the window by 0.01 along x at rotation 0, and turns with the picture: to
    // -y at 90, -x at 180 and +y at 270. Up at rotation 0 moves it by -0.01 along y.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation << " " << c.direction);
        stream.setRotation(c.rotation);
        stream.setPtzX(0.2f);
        stream.setPtzY(0.2f);
        callRoot("arrowPressed", {c.direction, false});
        EXPECT_NEAR(stream.getPtzX(), 0.2 + c.dx, 1e-6);
        EXPECT_NEAR(stream.getPtzY(), 0.2 + c.dy, 1e-6);
    }
    // A drag of (h, v) moves by -(h, v) x 0.01 / 30, kept within the picture.
    stream.setRotation(0);
    stream.setPtzX(0.2f);
    stream.setPtzY(0.49f);
    // The drag (-30, -60) moves by (+0.01, +0.02), so x goes from 0.2 to 0.21 and y from 0.49 to
    // 0.51, which is held at 0.5.
    callRoot("joystickMoved", {-30, -60, 0});
    EXPECT_NEAR(stream.getPtzX(), 0.21, 1e-6);
    EXPECT_NEAR(stream.getPtzY(), 0.5, 1e-6);
    // A drag of 3000 would move x by -1, so x is held at 0.
    callRoot("joystickMoved", {3000, 0, 0});
    EXPECT_NEAR(stream.getPtzX(), 0.0, 1e-6);
    EXPECT_TRUE(log.take().isEmpty()) << "the gimbal stays";
}

TEST_F(DeviceOptionModules, TrackingLocksStabilisationAndExplainsWhy)
{
    info.setProperty("supportsStabilization", true);
    // Gimbal mode 3 with stabilisation supported and no tracking: the switch can be used and no
    // hint shows.
    info.configure({{"gimbalMode", 3}});
    ASSERT_NE(show("CloudControlComp"), nullptr);
    EXPECT_TRUE(usable("switch_cloud_control_stabilization"));
    EXPECT_FALSE(shown("text_cloud_control_tracking_hint"));
    harness.click(at("segment_cloud_control_stabilization_2"));
    emitFrom("switch_cloud_control_stabilization", "toggled", {false});
    // The third segment sends mode 4, and switching stabilisation off sends mode 1.
    EXPECT_EQ(log.take(), QStringList({"changeGimbalMode(,4)", "changeGimbalMode(,1)"}));

    ptz.setProperty("omniTrackingActive", true);
    // While tracking, the switch and segments are disabled and the hint explains why.
    EXPECT_FALSE(usable("switch_cloud_control_stabilization"));
    EXPECT_FALSE(usable("segment_cloud_control_stabilization_0"));
    EXPECT_TRUE(shown("text_cloud_control_tracking_hint"));
    EXPECT_FALSE(shown("toast_cloud_control_tracking_warning"));
    // A click on the locked switch only shows the warning toast and calls nothing.
    harness.click(at("switch_cloud_control_stabilization"));
    EXPECT_TRUE(shown("toast_cloud_control_tracking_warning"));
    EXPECT_TRUE(log.take().isEmpty());
    QObject *timer = harness.find(QStringLiteral("timer_cloud_control_tracking_warning"));
    ASSERT_NE(timer, nullptr);
    // The toast's timer runs for 3000 ms.
    EXPECT_EQ(timer->property("interval").toInt(), 3000);
}

TEST_F(DeviceOptionModules, PtzSettingsStepThePlacementAndStoreItOnlyWhenConfirmedChanged)
{
    info.configure({{"devicePlacementOrientation", 1}});
    ASSERT_NE(harness.load("import QtQuick\nimport DeviceOpt\nPtzSettingDlg {}", QSize(600, 600)), nullptr);
    QObject *dialog = harness.rootItem();
    QMetaObject::invokeMethod(dialog, "open");
    // Opening the dialog starts it at the device's stored placement, 1.
    EXPECT_EQ(dialog->property("orientation").toInt(), 1);

    harness.call(dialog, "rotateClicked");
    // A click while the picture turns is dropped.
    harness.call(dialog, "rotateClicked");
    // Only one step is taken from 1, to 2.
    EXPECT_EQ(dialog->property("orientation").toInt(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("turning").toBool(); }, kWaitMs));
    // Once the turn ends, the picture stands at 180 degrees, 90 per step of orientation.
    EXPECT_EQ(dialog->property("pictureRotation").toInt(), 180);
    // Three more steps go 2, 3, 0 and back to 1, each waiting for its turn to end.
    for (int i = 0; i < 3; ++i) {
        harness.call(dialog, "rotateClicked");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("turning").toBool(); }, kWaitMs));
    }
    // Round to where it stood: nothing to store.
    EXPECT_EQ(dialog->property("orientation").toInt(), 1);
    QMetaObject::invokeMethod(dialog, "outputConfirmed");
    // Confirming an unchanged placement stores nothing.
    EXPECT_TRUE(log.take().isEmpty());

    QMetaObject::invokeMethod(dialog, "open");
    harness.call(dialog, "rotateClicked");
    QMetaObject::invokeMethod(dialog, "outputCancelled");
    // A cancelled change stores nothing.
    EXPECT_TRUE(log.take().isEmpty());
    QMetaObject::invokeMethod(dialog, "open");
    harness.call(dialog, "rotateClicked");
    QMetaObject::invokeMethod(dialog, "outputConfirmed");
    // Reopening starts again from the stored 1, so one step and a confirm store 2.
    EXPECT_EQ(log.take(), QStringList{"changeDevicePlacementOrientation(,2)"});
}

} // namespace

#include "DeviceOptionModulesTest.moc"
