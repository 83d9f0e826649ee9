// The camera-mode, gesture, remote-pairing and HDR views of the device
// options: over recording stand-ins of the view models, and once over the
// real ones down to a simulated camera's HID device.

#include "ItemLookup.h"
#include "PreviewStandIn.h"
#include "UiTestSupport.h"

#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/view_model/device/DeviceInfoVM.h"
#include "app/code/view_model/device/PtzDeviceOptVM.h"
#include "app/code/view_model/global/ListItemConfig.h"
#include "support/DeviceControlBed.h"
#include "support/QmlHarness.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

using tavro::test::DeviceControlBed;
using tavro::test::fire;
using tavro::test::plain;
using tavro::test::QmlHarness;
using tavro::test::requireNamed;

namespace {

// What the views called, in order, across the stand-ins.
using CallLog = QStringList;

// The result reads name(key,value), e.g. callText("changeDeviceMode", "", 2) gives
// "changeDeviceMode(,2)"; with both left out it gives "enterOmniSelection(,)", and a bool value
// prints as true or false.
QString callText(const char *name, const QString &key = {}, const QVariant &value = {})
{
    return QStringLiteral("%1(%2,%3)").arg(QLatin1String(name), key, value.toString());
}

// The option view model as the views see it.
class OptionsStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList deviceModeOptions MEMBER modes CONSTANT)
    Q_PROPERTY(bool omniTrackingActive MEMBER tracking NOTIFY trackingChanged)
    Q_PROPERTY(bool omniSelectionActive MEMBER selecting NOTIFY trackingChanged)

signals:
    // A single signal covers both tracking flags, so setTracking can change them together with one
    // notification.
    void trackingChanged();

public:
    explicit OptionsStandIn(CallLog &log) : log_(log) {}

    Q_INVOKABLE void enterOmniSelection() { log_.append(callText("enterOmniSelection")); }
    Q_INVOKABLE void exitOmniTracking() { log_.append(callText("exitOmniTracking")); }
    Q_INVOKABLE void changeIsOpenPalmGesture(const QString &key, bool on)
    {
        log_.append(callText("changeIsOpenPalmGesture", key, on));
    }
    Q_INVOKABLE void changeIsOpenYesGesture(const QString &key, bool on)
    {
        log_.append(callText("changeIsOpenYesGesture", key, on));
    }
    Q_INVOKABLE void changeUnionRemote(const QString &key) { log_.append(callText("changeUnionRemote", key)); }
    Q_INVOKABLE void changeIsHdrOpen(const QString &key, bool on) { log_.append(callText("changeIsHdrOpen", key, on)); }

    // Both flags are written before the one emit, so bindings never see a mixed pair.
    void setTracking(bool trackingNow, bool selectingNow)
    {
        tracking = trackingNow;
        selecting = selectingNow;
        emit trackingChanged();
    }

    // The mode list is fixed (CONSTANT); the track-everything entry has value 100, which the
    // drop-down test selects and checks.
    QVariantList modes{QVariantMap{{"label", "Manual"}, {"value", 0}}, QVariantMap{{"label", "Tracking"}, {"value", 1}},
                       QVariantMap{{"label", "TrackingEverything"}, {"value", 100}},
                       QVariantMap{{"label", "Privacy"}, {"value", 2}}};
    bool tracking = false;
    bool selecting = false;

private:
    CallLog &log_;
};

// The device information view model: the shown record and the device's
// features.
class InfoStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap deviceInfo MEMBER deviceInfo NOTIFY changed)
    Q_PROPERTY(bool supportsTrackEverything MEMBER trackEverything NOTIFY changed)
    Q_PROPERTY(bool supportsGestureYes MEMBER gestureYes NOTIFY changed)
    Q_PROPERTY(bool isHdrFpsLimited MEMBER hdrLimited NOTIFY changed)

signals:
    void changed();

public:
    explicit InfoStandIn(CallLog &log) : log_(log) {}

    Q_INVOKABLE void changeDeviceMode(const QString &key, int mode) { log_.append(callText("changeDeviceMode", key, mode)); }

    // The whole config map is replaced, so keys from an earlier call are dropped; the deviceKey
    // next to it stays.
    void setConfig(const QVariantMap &config)
    {
        deviceInfo.insert("deviceCtrlConfig", config);
        emit changed();
    }

    QVariantMap deviceInfo{{"deviceKey", "CAM"}, {"deviceCtrlConfig", QVariantMap{}}};
    // These feature flags are written directly and never notified, so every test sets them before
    // loading the view that reads them.
    bool trackEverything = false;
    bool gestureYes = false;
    bool hdrLimited = false;

private:
    CallLog &log_;
};

class DeviceModeViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        harness.setContextProperty(QStringLiteral("ptzDeviceOptVM"), &options);
        harness.setContextProperty(QStringLiteral("deviceInfoVM"), &info);
        harness.setContextProperty(QStringLiteral("previewVM"), &preview);
    }

    // Each load clears the log, so a view's calls start fresh. The source is the two imports plus
    // "<View> { width: 380 }" in a 400 by 300 window.
    QObject *load(const char *view)
    {
        calls.clear();
        return harness.load(QByteArray("import QtQuick\nimport DeviceOpt\n") + view + " { width: 380 }", QSize(400, 300));
    }

    QQuickItem *at(const char *name) const { return requireNamed(harness, QLatin1String(name)); }
    bool shown(const char *name) const { return tavro::test::shownNamed(harness, QLatin1String(name)); }

    CallLog calls;
    OptionsStandIn options{calls};
    InfoStandIn info{calls};
    PreviewStandIn preview;
    QmlHarness harness;
};

// The drop-down's changed is invoked with the selection wrapped in a QVariant, as a user's choice
// would arrive.
void choose(QObject *cascader, const QVariantList &selection)
{
    QMetaObject::invokeMethod(cascader, "changed", Q_ARG(QVariant, QVariant(selection)));
}

// The switch's toggled is invoked directly with the new state, without a click.
void toggle(QObject *toggleSwitch, bool on)
{
    QMetaObject::invokeMethod(toggleSwitch, "toggled", Q_ARG(bool, on));
}

} // namespace

// Support for tracking everything is set before loading, so the mode appears in its drop-down
// form.
TEST_F(DeviceModeViews, DropDownStartsTrackingEverythingAndLeavesItBeforeAMode)
{
    info.trackEverything = true;
    const struct
    {
        const char *name;
        bool tracking;
        bool selecting;
        int deviceMode;
        int choice;
        QStringList calls;
    } cases[] = {
        {"track everything", false, false, 1, 100, {"enterOmniSelection(,)"}},
        {"track everything while selecting", false, true, 0, 100, {"enterOmniSelection(,)"}},
        {"another mode", false, false, 0, 2, {"changeDeviceMode(,2)"}},
        {"the current mode", false, false, 0, 0, {}},
        {"manual while tracking in manual", true, false, 0, 0, {"exitOmniTracking(,)"}},
        {"manual while tracking in another mode", true, false, 1, 0,
         {"exitOmniTracking(,)", "changeDeviceMode(,0)"}},
        {"privacy while selecting", false, true, 0, 2, {"exitOmniTracking(,)", "changeDeviceMode(,2)"}},
    };
    ASSERT_NE(load("DeviceModeComp"), nullptr);
    QQuickItem *cascader = at("cascader_device_mode_select");
    ASSERT_NE(cascader, nullptr);
    EXPECT_TRUE(cascader->isVisible());
    // Only one form of the mode picker exists at a time: the button group is hidden here.
    EXPECT_FALSE(shown("btngroup_device_mode_options"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        info.setConfig({{"deviceMode", c.deviceMode}});
        options.setTracking(c.tracking, c.selecting);
        // Either flag counts as tracking everything, and then the drop-down shows 100 instead of
        // the stored mode.
        const bool trackingEverything = c.tracking || c.selecting;
        // While tracking everything the drop-down shows that item, with a
        // hint to pick the target.
        EXPECT_EQ(plain(cascader->property("inputSelectedValue")).toList(),
                  QVariantList{trackingEverything ? 100 : c.deviceMode});
        EXPECT_EQ(shown("device_mode_track_everything_hint"), trackingEverything);
        calls.clear();
        // From the table: choosing 100 only enters selection; choosing the stored mode while idle
        // calls nothing; choosing manual while tracking in manual only exits; from mode 1 it exits
        // and then changes to 0.
        choose(cascader, {c.choice});
        EXPECT_EQ(calls, c.calls);
    }
    calls.clear();
    // An empty selection calls nothing.
    choose(cascader, {});
    EXPECT_EQ(calls, QStringList());
}

TEST_F(DeviceModeViews, ButtonsSetOnlyAnotherMode)
{
    // Without support for tracking everything the buttons form is used; the config is set before
    // loading so the group starts at mode 1.
    info.setConfig({{"deviceMode", 1}});
    ASSERT_NE(load("DeviceModeComp"), nullptr);
    QQuickItem *group = at("btngroup_device_mode_options");
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isVisible());
    EXPECT_FALSE(shown("cascader_device_mode_select"));
    EXPECT_EQ(plain(group->property("selectedValue")).toInt(), 1);
    // Tracking everything has no button form: no hint either.
    options.setTracking(true, false);
    EXPECT_FALSE(shown("device_mode_track_everything_hint"));

    // Clicking the current mode 1 calls nothing, and clicking 2 changes to it.
    for (int value : {1, 2})
        QMetaObject::invokeMethod(group, "clicked", Q_ARG(QVariant, QVariant(value)));
    EXPECT_EQ(calls, QStringList({"changeDeviceMode(,2)"}));
}

TEST_F(DeviceModeViews, ModeTipsOpenOnHoverAndCloseAfterTheGrace)
{
    info.trackEverything = true;
    QObject *root = load("DeviceModeComp");
    ASSERT_NE(root, nullptr);
    QQuickItem *icon = at("btn_device_mode_tips");
    ASSERT_NE(icon, nullptr);
    // The popup and the grace timer are reached through properties the root exposes.
    auto *popup = qvariant_cast<QObject *>(root->property("tipsPopup"));
    auto *grace = qvariant_cast<QObject *>(root->property("tipsCloseTimer"));
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(grace, nullptr);
    EXPECT_EQ(popup->objectName(), QStringLiteral("popup_device_mode_tips"));
    // The tips' anchor takes no room in the column: its height is that of
    // the rows shown.
    auto *column = qobject_cast<QQuickItem *>(root);
    ASSERT_NE(column, nullptr);
    qreal rows = 0;
    int shown = 0;
    // The popup is left out of the sum; if it took room, implicitHeight would exceed the rows and
    // spacing by its height.
    for (QQuickItem *child : column->childItems()) {
        if (child->isVisible() && child != popup) {
            rows += child->height();
            ++shown;
        }
    }
    rows += column->property("spacing").toReal() * (shown - 1);
    EXPECT_NEAR(column->implicitHeight(), rows, 1.0);
    // The test ends the grace itself.
    grace->setProperty("interval", 600000);

    // qWaitFor gives the hover up to ten seconds to open the popup.
    harness.move(icon);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 10000));
    // Below the row and flush with its "Mode" label, not over it.
    QQuickItem *row = at("row_device_mode_select");
    ASSERT_NE(row, nullptr);
    // The popup's global position plus its shadow margin must line up with the row's bottom-left:
    // x within one pixel, y at or below it.
    const QPointF rowBottomLeft = row->mapToGlobal(QPointF(0, row->height()));
    const int shadow = popup->property("shadowMargin_").toInt();
    EXPECT_NEAR(popup->property("popupWindowGlobalX").toInt() + shadow, rowBottomLeft.x(), 1.0);
    EXPECT_GE(popup->property("popupWindowGlobalY").toInt() + shadow, rowBottomLeft.y());
    // Leaving starts the grace; coming back within it keeps the tips.
    harness.leave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grace->property("running").toBool(); }, 10000));
    // Returning to the icon before the timer ends stops it, and the popup stays open.
    harness.move(icon);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grace->property("running").toBool(); }, 10000));
    EXPECT_TRUE(popup->property("opened").toBool());
    // Left for good: the grace ends and the tips close.
    harness.leave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grace->property("running").toBool(); }, 10000));
    // Firing the timer by hand ends the grace at once; the long interval set above keeps it from
    // running out on its own.
    fire(grace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->property("opened").toBool(); }, 10000));
}

TEST_F(DeviceModeViews, GesturesInTheirSingleAndDoubleForms)
{
    // The single form has only the palm switch, without tips; the double form adds the yes switch
    // and tips for both.
    const struct
    {
        bool yesGesture;
        // Switch, then what switching it on calls; no call: not shown.
        std::vector<std::pair<const char *, const char *>> switches;
        std::vector<const char *> absent;
    } forms[] = {
        {false, {{"switch_gesture_control_toggle", "changeIsOpenPalmGesture(,true)"}},
         {"switch_gesture_yes_toggle", "btn_gesture_palm_tips", "btn_gesture_yes_tips"}},
        {true,
         {{"switch_gesture_control_toggle", "changeIsOpenPalmGesture(,true)"},
          {"switch_gesture_yes_toggle", "changeIsOpenYesGesture(,true)"}},
         {}},
    };
    // The config is set once, before both loads: palm off and yes on; the double form's checked
    // states below follow it.
    info.setConfig({{"isOpenPalmGesture", false}, {"isOpenYesGesture", true}});
    for (const auto &form : forms) {
        SCOPED_TRACE(form.yesGesture ? "double" : "single");
        // The flag is written before each load because nothing notifies the view of the change.
        info.gestureYes = form.yesGesture;
        ASSERT_NE(load("GestureControl"), nullptr);
        for (const auto &[name, call] : form.switches) {
            QQuickItem *toggleSwitch = at(name);
            ASSERT_NE(toggleSwitch, nullptr);
            EXPECT_TRUE(toggleSwitch->isVisible()) << name;
            calls.clear();
            toggle(toggleSwitch, true);
            // Each switch logs its own call and nothing else.
            EXPECT_EQ(calls, QStringList{QLatin1String(call)});
        }
        for (const char *name : form.absent)
            EXPECT_FALSE(shown(name)) << name;
        if (form.yesGesture) {
            EXPECT_TRUE(shown("btn_gesture_palm_tips"));
            EXPECT_FALSE(at("switch_gesture_control_toggle")->property("checked").toBool());
            EXPECT_TRUE(at("switch_gesture_yes_toggle")->property("checked").toBool());
        }
    }
}

// The label is saved before pairing, so the test can check it comes back once the countdown ends.
TEST_F(DeviceModeViews, PairingCountsDownTenSecondsAndTheDialogStartsItOver)
{
    QObject *root = load("UnionRemote");
    ASSERT_NE(root, nullptr);
    QQuickItem *button = at("btn_union_remote_pairing");
    ASSERT_NE(button, nullptr);
    auto *countdown = qvariant_cast<QObject *>(root->property("countdownTimer"));
    ASSERT_NE(countdown, nullptr);
    const QString label = button->property("text").toString();
    EXPECT_FALSE(label.isEmpty());

    harness.click(button);
    EXPECT_EQ(calls, QStringList({"changeUnionRemote(,)"}));
    EXPECT_TRUE(countdown->property("running").toBool());
    // Ten fires take the label from 10s down to 1s, with the button disabled throughout, and the
    // tenth fire restores it.
    for (int left = 10; left >= 1; --left) {
        EXPECT_EQ(button->property("text").toString(), QStringLiteral("%1s").arg(left));
        EXPECT_FALSE(button->isEnabled());
        fire(countdown);
    }
    EXPECT_EQ(button->property("text").toString(), label);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(countdown->property("running").toBool());
    // A disabled button takes no click.
    harness.click(button);
    for (int i = 0; i < 3; ++i)
        fire(countdown);
    harness.click(button);
    EXPECT_EQ(calls, QStringList({"changeUnionRemote(,)", "changeUnionRemote(,)"}));
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("7s"));

    // The dialog's pairing button asks again and starts the countdown over.
    harness.click(at("btn_union_remote_tips"));
    QObject *dialog = at("dialog_union_remote");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->property("inputIsOpen").toBool());
    EXPECT_FALSE(shown("dialog_union_remote_confirm"));
    EXPECT_FALSE(shown("dialog_union_remote_cancel"));
    QQuickItem *dialogButton = at("btn_union_remote_dlg_pairing");
    ASSERT_NE(dialogButton, nullptr);
    // The dialog's button asks again, making a third call, restarts the countdown from 7s at 10s,
    // and closes the dialog.
    harness.click(dialogButton);
    EXPECT_EQ(calls.size(), 3);
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("10s"));
    EXPECT_FALSE(dialog->property("inputIsOpen").toBool());
}

TEST_F(DeviceModeViews, HdrSwitchFollowsTheFrameRateOfALimitedCamera)
{
    // For a limited camera, 59.4 fps keeps the switch enabled while 59.6 and 60 disable it;
    // without a frame rate, or when the camera is not limited, it stays enabled.
    const struct
    {
        bool limited;
        std::optional<double> fps;
        bool enabled;
    } cases[] = {
        {true, 59.6, false}, {true, 60.0, false}, {true, 59.4, true},
        {true, std::nullopt, true}, {false, 60.0, true},
    };
    info.setConfig({{"isHdrOpen", false}});
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.limited << " " << c.fps.value_or(-1));
        info.hdrLimited = c.limited;
        preview.clear();
        if (c.fps)
            preview.addItem(float(*c.fps));
        ASSERT_NE(load("UvcAdvanceHDR"), nullptr);
        QQuickItem *toggleSwitch = at("switch_uvc_advance_hdr_toggle");
        ASSERT_NE(toggleSwitch, nullptr);
        EXPECT_EQ(toggleSwitch->isEnabled(), c.enabled);
        EXPECT_DOUBLE_EQ(toggleSwitch->opacity(), c.enabled ? 1.0 : 0.5);
        // The tips are shown only for a limited camera.
        EXPECT_EQ(shown("btn_uvc_advance_hdr_tips"), c.limited);
    }
    // Only a toggle away from the stored state is sent.
    for (bool on : {false, true})
        toggle(at("switch_uvc_advance_hdr_toggle"), on);
    // The stored state is off: toggling to false sends nothing, and toggling to true sends one
    // call. The last table row left the switch enabled.
    EXPECT_EQ(calls, QStringList({"changeIsHdrOpen(,true)"}));
    auto *tips = qvariant_cast<QObject *>(at("btn_uvc_advance_hdr_tips")->property("popup_"));
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tips->objectName(), QStringLiteral("popup_uvc_advance_hdr_tips"));
}


TEST(DeviceModeViewsOnACamera, ViewsLoadWithoutADeviceAndReachTheControlledCamera)
{
    // The bed first: the program's singletons that the view models make
    // go before the fakes they use.
    DeviceControlBed &bed = DeviceControlBed::instance();
    // The bed is created first, so the singletons the view models create come before the fakes
    // those singletons use.
    DeviceControlManage::installRegistryHooks();
    PtzDeviceOptVM options;
    DeviceInfoVM info;
    // The harness is declared after the view models, so the engine is destroyed before them.
    QmlHarness harness;
    harness.setContextProperty(QStringLiteral("ptzDeviceOptVM"), &options);
    harness.setContextProperty(QStringLiteral("deviceInfoVM"), &info);
    const auto load = [&harness](const char *view) {
        return harness.load(QByteArray("import QtQuick\nimport DeviceOpt\n") + view + " { width: 380 }");
    };
    const char *const views[] = {"DeviceModeComp", "GestureControl", "UnionRemote", "UnionRemoteDlg", "UvcAdvanceHDR"};
    // Every view must load before any camera exists.
    for (const char *view : views)
        EXPECT_NE(load(view), nullptr) << view << " without a device";

    // A camera with both gestures, remote pairing and tracking everything.
    const DeviceControlBed::Camera camera = bed.add(0x116, "MODES");
    // The camera counts as ready only once both gesture forms and tracking everything are
    // reported, up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return info.supportsGestureYes() && info.supportsTrackEverything(); }, 10000));
    for (const char *view : views)
        EXPECT_NE(load(view), nullptr) << view;

    ASSERT_NE(load("DeviceModeComp"), nullptr);
    QQuickItem *cascader = requireNamed(harness, QStringLiteral("cascader_device_mode_select"));
    ASSERT_NE(cascader, nullptr);
    EXPECT_TRUE(cascader->isVisible());
    QStringList values;
    for (const ListItemConfig *option : options.deviceModeOptions())
        values.append(option->value().toString());
    // The real mode list must include 100, the value the drop-down uses for tracking everything.
    EXPECT_TRUE(values.contains(QStringLiteral("100"))) << values.join(',').toStdString();

    // The arrival's version queries go on being asked while a loaded machine
    // answers them late; they are not what a control writes.
    const auto takeWrites = [&] {
        QStringList taken = bed.takeCommands(camera);
        // Commands starting with this prefix are dropped, so only what a control wrote is left.
        taken.removeIf([](const QString &command) { return command.startsWith(QStringLiteral("09 01 00 04 ")); });
        return taken;
    };
    ASSERT_NE(load("GestureControl"), nullptr);
    // Earlier commands are drained, so the check below sees only what the toggle wrote.
    bed.takeCommands(camera);
    QQuickItem *yes = requireNamed(harness, QStringLiteral("switch_gesture_yes_toggle"));
    ASSERT_NE(yes, nullptr);
    toggle(yes, true);
    // Turning the yes gesture on writes exactly one command to the camera.
    EXPECT_EQ(takeWrites(), QStringList({"09 04 02 00 | 03 01"}));

    ASSERT_NE(load("UnionRemote"), nullptr);
    // The commands sent while the view loaded are drained before the click.
    bed.takeCommands(camera);
    harness.click(requireNamed(harness, QStringLiteral("btn_union_remote_pairing")));
    EXPECT_EQ(takeWrites(), QStringList({"09 03 04 03 | 01"}));
}

#include "DeviceModeViewsTest.moc"
