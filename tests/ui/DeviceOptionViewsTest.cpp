// The device options' shared views in a real engine with the program's QML.

#include "UiTestSupport.h"

#include "support/QmlHarness.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QVariantMap>

#include <gtest/gtest.h>

using tavro::test::plain;
using tavro::test::QmlHarness;

namespace {

// Inline CascaderItem for the standalone test: two flat numeric choices plus a string choice with
// one child, so both one-level paths like [720] and the two-level path ["auto", "fast"] can be
// selected.
const QByteArray kCascaderItem = R"(
    import QtQuick
    import DeviceOpt
    CascaderItem {
        width: 300
        inputTitle: "Resolution"
        inputCascaderOpts: [{ label: "1080p", value: 1080 }, { label: "720p", value: 720 },
                            { label: "Auto", value: "auto", children: [{ label: "Fast", value: "fast" }] }]
    })";

// Records what the views call, with the choice lists they show.
class RecordingDeviceOptions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList musicModeOptions MEMBER options CONSTANT)
    Q_PROPERTY(QVariantList denoiseModeOptions MEMBER options CONSTANT)
    Q_PROPERTY(QVariantList privacyTimeOptions MEMBER options CONSTANT)
    Q_PROPERTY(QVariantList autoPowerOffTimeOptions MEMBER options CONSTANT)
    Q_PROPERTY(QVariantList singleClickOptionsOfPower MEMBER options CONSTANT)

public:
    // Each invokable appends one "name(key,value)" entry to calls in arrival order, so tests
    // compare the whole sequence, including how many calls a view made.
    Q_INVOKABLE void changeIsAutoRotateWhenUpDown(const QString &key, bool on)
    {
        record("changeIsAutoRotateWhenUpDown", key, on);
    }
    Q_INVOKABLE void changeIsPowerOnWhenUsbConnect(const QString &key, bool on)
    {
        record("changeIsPowerOnWhenUsbConnect", key, on);
    }
    Q_INVOKABLE void changeIsLowLightOpen(const QString &key, bool on) { record("changeIsLowLightOpen", key, on); }
    Q_INVOKABLE void changeUvcVideoDirection(const QString &key, const QVariant &v)
    {
        record("changeUvcVideoDirection", key, v);
    }
    // The reset methods carry no value, so an empty QVariant is recorded and the entry ends in
    // "(key,)".
    Q_INVOKABLE void restoreEffectParams(const QString &key) { record("restoreEffectParams", key, {}); }
    Q_INVOKABLE void resetFactory(const QString &key) { record("resetFactory", key, {}); }
    Q_INVOKABLE void changeMusicMode(const QString &key, const QVariant &v) { record("changeMusicMode", key, v); }
    Q_INVOKABLE void changePrivacyTime(const QString &key, const QVariant &v) { record("changePrivacyTime", key, v); }
    Q_INVOKABLE void changeAutoPowerOffTime(const QString &key, const QVariant &v)
    {
        record("changeAutoPowerOffTime", key, v);
    }
    Q_INVOKABLE void changeSingleClickOfPower(const QString &key, const QVariant &v)
    {
        record("changeSingleClickOfPower", key, v);
    }

    // One list backs all five option properties, so every choice view offers the same two entries,
    // valued 1 and 2.
    QVariantList options{QVariantMap{{"label", "One"}, {"value", 1}}, QVariantMap{{"label", "Two"}, {"value", 2}}};
    QStringList calls;

private:
    void record(const char *name, const QString &key, const QVariant &value)
    {
        // A bool renders as "true"/"false" and an empty key leaves nothing before the comma,
        // giving entries such as "changeMusicMode(,1)".
        calls.append(QStringLiteral("%1(%2,%3)").arg(QLatin1String(name), key, value.toString()));
    }
};

// The device record the views read their current settings from.
class DeviceInfoStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap deviceInfo MEMBER deviceInfo NOTIFY deviceInfoChanged)

signals:
    void deviceInfoChanged();

public:
    // Every choice setting starts at 1 and both listed switches start on; uvcVideoDir and any
    // low-light key are absent, which the direction and low-light cases depend on; "CAM" is the
    // key the factory reset must pass.
    QVariantMap deviceInfo{{"deviceKey", "CAM"},
                           {"deviceCtrlConfig", QVariantMap{{"musicMode", 1},
                                                            {"privacyTime", 1},
                                                            {"autoPowerOffTime", 1},
                                                            {"singleClickOfPower", 1},
                                                            {"isAutoRotateWhenUpDown", true},
                                                            {"isPowerOnWhenUsbConnect", true}}}};
};

// The setting views over the stand-ins.
class DeviceSettingViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both context properties are set before any load so the views' bindings find these names
        // when first evaluated.
        harness.setContextProperty(QStringLiteral("ptzDeviceOptVM"), &options);
        harness.setContextProperty(QStringLiteral("deviceInfoVM"), &info);
    }

    // Loads the view afresh and checks its root's name.
    bool load(const char *view, const char *root)
    {
        options.calls.clear();
        // Builds the whole source from the view's type name, so "AudioMode" becomes "import
        // QtQuick\nimport DeviceOpt\nAudioMode { width: 300 }"; calls are cleared first so each
        // view is judged only on what it sends after loading.
        QObject *loaded = harness.load(QByteArray("import QtQuick\nimport DeviceOpt\n") + view + " { width: 300 }");
        // Fails both on a load that returns null and on a view whose root objectName differs from
        // the expected one.
        return loaded && loaded->objectName() == QLatin1String(root);
    }

    RecordingDeviceOptions options;
    DeviceInfoStandIn info;
    QmlHarness harness;
};

} // namespace

// Each view first receives its current value 1 and then 2; the music and privacy views forward
// both picks, while the power-off and single-click views drop the pick that equals the current
// value.
TEST_F(DeviceSettingViews, RepeatedChoicesReachTheDeviceOnlyWhereTheFacadeFilters)
{
    const struct
    {
        const char *view;
        const char *root;
        const char *cascader;
        // What choosing the current value (1), then another (2) calls.
        QStringList calls;
    } views[] = {
        {"AudioMode", "comp_audio_mode", "cascader_audio_mode_select",
         {"changeMusicMode(,1)", "changeMusicMode(,2)"}},
        {"DenoiseMode", "comp_denoise_mode", "cascader_denoise_mode_select",
         {"changeMusicMode(,1)", "changeMusicMode(,2)"}},
        {"AutoPrivacy", "comp_auto_privacy", "cascader_auto_privacy_time",
         {"changePrivacyTime(,1)", "changePrivacyTime(,2)"}},
        {"AutoPowerOff", "comp_auto_power_off", "cascader_cascader_item_value", {"changeAutoPowerOffTime(,2)"}},
        {"SingleClickSetOfPower", "comp_single_click_set_of_power", "cascader_cascader_item_value",
         {"changeSingleClickOfPower(,2)"}},
    };
    for (const auto &v : views) {
        SCOPED_TRACE(v.view);
        ASSERT_TRUE(load(v.view, v.root));
        QObject *cascader = harness.find(QLatin1String(v.cascader));
        ASSERT_NE(cascader, nullptr);
        // A config value of 1 is shown as the one-level selection [1].
        EXPECT_EQ(plain(cascader->property("inputSelectedValue")).toList(), QVariantList{1});
        for (int value : {1, 2})
            QMetaObject::invokeMethod(cascader, "changed", Q_ARG(QVariant, QVariant(QVariantList{value})));
        EXPECT_EQ(options.calls, v.calls);
    }
}

// Toggles each switch on then off; auto-rotate forwards both, while the USB and low-light switches
// forward only the state that differs from the one shown.
TEST_F(DeviceSettingViews, SwitchesSendATogglePerTheirRule)
{
    const struct
    {
        const char *view;
        const char *root;
        const char *toggle;
        bool shown;
        // What toggling to on, then to off, calls.
        QStringList calls;
    } views[] = {
        {"AutoRotate", "comp_auto_rotate", "switch_auto_rotate_toggle", true,
         {"changeIsAutoRotateWhenUpDown(,true)", "changeIsAutoRotateWhenUpDown(,false)"}},
        {"PowerOnWhenUsbConnect", "comp_power_on_when_usb_connect", "switch_power_on_when_usb_connect_toggle", true,
         {"changeIsPowerOnWhenUsbConnect(,false)"}},
        // Not reported: off.
        {"UvcAdvanceLowLight", "comp_uvc_advance_low_light", "switch_uvc_advance_low_light", false,
         {"changeIsLowLightOpen(,true)"}},
    };
    for (const auto &v : views) {
        SCOPED_TRACE(v.view);
        ASSERT_TRUE(load(v.view, v.root));
        QObject *toggle = harness.find(QLatin1String(v.toggle));
        ASSERT_NE(toggle, nullptr);
        // Low light has no config entry, so its switch is expected to start unchecked.
        EXPECT_EQ(toggle->property("checked").toBool(), v.shown);
        for (bool on : {true, false})
            QMetaObject::invokeMethod(toggle, "toggled", Q_ARG(bool, on));
        EXPECT_EQ(options.calls, v.calls);
    }
}

// Without a reported uvcVideoDir the direction row is disabled and reads "Landscape"; once 0 is
// reported it is enabled and reads "Portrait".
TEST_F(DeviceSettingViews, DirectionIsLandscapeAndFixedUntilReported)
{
    ASSERT_TRUE(load("CameraDirection", "comp_camera_direction"));
    auto *row = qobject_cast<QQuickItem *>(harness.find(QStringLiteral("comp_camera_direction")));
    QObject *cascader = harness.find(QStringLiteral("cascader_camera_direction"));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(cascader, nullptr);
    EXPECT_FALSE(row->isEnabled());
    EXPECT_EQ(cascader->property("displayText_").toString(), QStringLiteral("Landscape"));

    // value() returns a copy, so the nested map is edited and then written back whole.
    QVariantMap config = info.deviceInfo.value("deviceCtrlConfig").toMap();
    config.insert("uvcVideoDir", 0);
    info.deviceInfo.insert("deviceCtrlConfig", config);
    // Assigning the member from C++ does not notify, so the signal is emitted by hand for the
    // bindings to re-read deviceInfo.
    emit info.deviceInfoChanged();
    EXPECT_TRUE(row->isEnabled());
    EXPECT_EQ(cascader->property("displayText_").toString(), QStringLiteral("Portrait"));
    QMetaObject::invokeMethod(cascader, "changed", Q_ARG(QVariant, QVariant(QVariantList{1})));
    // An empty path is expected to send nothing, leaving only the call for [1].
    QMetaObject::invokeMethod(cascader, "changed", Q_ARG(QVariant, QVariant(QVariantList{})));
    EXPECT_EQ(options.calls, QStringList({"changeUvcVideoDirection(,1)"}));
}

// Cancelling must send nothing; confirming sends one reset, and only the factory reset passes the
// device key.
TEST_F(DeviceSettingViews, ConfirmedResetsNameTheirDevice)
{
    const struct
    {
        const char *view;
        const char *root;
        const char *dialog;
        QStringList calls;
    } views[] = {
        {"EffectsRestore", "comp_effects_restore", "dialog_effects_restore_confirm", {"restoreEffectParams(,)"}},
        {"ConfirmResetFactoryDlg", "dialog_confirm_reset_factory", "dialog_confirm_reset_factory",
         {"resetFactory(CAM,)"}},
    };
    for (const auto &v : views) {
        SCOPED_TRACE(v.view);
        // For the factory-reset dialog the loaded root is itself the dialog, so root and dialog
        // share one name.
        ASSERT_TRUE(load(v.view, v.root));
        QObject *dialog = harness.find(QLatin1String(v.dialog));
        ASSERT_NE(dialog, nullptr);
        QMetaObject::invokeMethod(dialog, "outputCancelled");
        EXPECT_TRUE(options.calls.isEmpty());
        QMetaObject::invokeMethod(dialog, "outputConfirmed");
        EXPECT_EQ(options.calls, v.calls);
    }
}

// Checks how CascaderItem normalises its selection and when it re-emits a pick.
TEST(CascaderItem, ReportsOnlyAPickThatDiffersFromTheSelection)
{
    QmlHarness harness;
    QObject *row = harness.load(kCascaderItem);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->objectName(), QStringLiteral("comp_cascader_item"));
    QObject *cascader = harness.find(QStringLiteral("cascader_cascader_item_value"));
    ASSERT_NE(cascader, nullptr);
    // Spies on the row's own changed signal, not the inner cascader's, because the row decides
    // whether to forward a pick.
    QSignalSpy changed(row, SIGNAL(changed(QVariant)));

    // selected is what the row is given, shown the path the cascader then holds, pick the path
    // emitted, and reported whether the row must re-emit it.
    const struct
    {
        QVariant selected;
        QVariantList shown;
        QVariantList pick;
        bool reported;
    } cases[] = {
        {1080, {1080}, {1080}, false},
        {QStringLiteral("1080"), {QStringLiteral("1080")}, {1080}, false},
        {QVariantList{720}, {720}, {720}, false},
        {1080, {1080}, {720}, true},
        {QVariantList{QStringLiteral("auto"), QStringLiteral("fast")},
         {QStringLiteral("auto"), QStringLiteral("fast")},
         {QStringLiteral("auto")},
         true},
        {QVariant(), {}, {1080}, true},
    };
    for (const auto &c : cases) {
        // A null or list selection gives an empty trace label, which only labels failure output.
        SCOPED_TRACE(c.selected.toString().toStdString());
        // Cleared per case so the count covers only this case's pick.
        changed.clear();
        row->setProperty("inputCascaderSelectedVal", c.selected);
        EXPECT_EQ(plain(cascader->property("inputSelectedValue")).toList(), c.shown);
        QMetaObject::invokeMethod(cascader, "changed", Q_ARG(QVariant, QVariant(c.pick)));
        ASSERT_EQ(changed.size(), c.reported ? 1 : 0);
        if (c.reported) {
            // The forwarded path must equal the pick itself.
            EXPECT_EQ(plain(changed.first().first()).toList(), c.pick);
        }
    }
}

#include "DeviceOptionViewsTest.moc"
