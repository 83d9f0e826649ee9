// The output panel, its live, audio and virtual-camera pages and their
// dialogs, in English, over the real output view models: the AV device
// manager's requests are recorded, the live-platform boundary scripted, the
// settings dialog a stand-in of the host.

#include "ItemLookup.h"
#include "OutputViewModels.h"
#include "UiTestSupport.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/view_model/device/RemoteDeviceVM.h"
#include "app/code/view_model/global/GlobalViewModel.h"
#include "app/code/view_model/global/ListItemConfig.h"
#include "app/code/view_model/output/Audio/AudioVM.h"
#include "app/code/view_model/output/BeautyFilter/BeautyFilterVM.h"
#include "app/code/view_model/output/LiveConfig/LiveVM.h"
#include "app/code/view_model/output/OutputFlowVM.h"
#include "app/code/view_model/output/Record/RecordVM.h"
#include "app/code/view_model/output/VCamera/VCameraVM.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include "support/LogCapture.h"
#include "support/QmlHarness.h"
#include "viewmodel/LoadedTranslation.h"
#include "viewmodel/OutputVMSupport.h"
#include "viewmodel/ScriptedLivePlatform.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using tavro::test::LogCapture;
using tavro::test::named;
using tavro::test::OutputRequestBed;
using tavro::test::plain;
using tavro::test::QmlHarness;
using tavro::test::ScriptedLivePlatform;

namespace {

// This RTMP address is given to every custom target that addTarget and the tests create.
const QString kServer = QStringLiteral("rtmp://127.0.0.1:1935/live");

// The panel as the device page holds it, with the layout's settings dialog
// (a stand-in that counts its openings) and the dialogs' container.
const char *const kPanelHost = R"(
    import QtQuick
    import Singleton
    import VideoOutput
    Item {
        property alias panel: panel
        property alias settingsOpened: globalSettingDlg.opened
        VideoOutput { id: panel; anchors.fill: parent }
        Item { id: layer; anchors.fill: parent; z: 500; visible: false }
        QtObject {
            id: globalSettingDlg
            property int opened: 0
            function open() { opened += 1 }
        }
        Component.onCompleted: VXDialogManager.container = layer
    }
)";

// One page of the panel alone, with the dialogs' container.
QByteArray pageHost(const char *type)
{
    // The QML type name is spliced between two literal halves, so "LiveComp" becomes "LiveComp {
    // id: page; anchors.fill: parent }" under the root's page alias, which loadPage reads back.
    return QByteArrayLiteral(R"(
        import QtQuick
        import Singleton
        import VideoOutput
        Item {
            property alias page: page
            )") + type + QByteArrayLiteral(R"( { id: page; anchors.fill: parent }
            Item { id: layer; anchors.fill: parent; z: 500; visible: false }
            Component.onCompleted: VXDialogManager.container = layer
        }
    )");
}

// The fixture publishes the output view models from models to the harness, and the reference
// members are aliases into models so that tests can write bed, live or audio directly. Because
// models is declared first and harness last, the QML is torn down before the view models it is
// bound to.
class OutputViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // remote is created fresh for each test, so no state from its RemoteDeviceVM carries over
        // between tests.
        remote = std::make_unique<RemoteDeviceVM>();
        models.publishTo(harness);
        // The name is registered exactly as the QML reads it; a different spelling would leave the
        // binding undefined.
        harness.setContextProperty(QStringLiteral("beautyFileterVM"), BeautyFilterVM::getInstance());
        harness.setContextProperty(QStringLiteral("remoteDeviceVM"), remote.get());
        // The translation is built on the harness's engine after the view models are published, so
        // every expected string in these tests is the English text.
        translation.emplace(LanguageType::English, &harness.engine());
        // 1440 is above the 1124-pixel compact limit that TheNarrowWindowShowsIconsOnly checks, so
        // pages load with their texts showing.
        VXGlobalSignalSlot::getInstance()->setMainWindowWidth(1440);
    }

    // The receiver a test plugged stays with the program's list of
    // receivers: the next test's panel would show its button.
    void TearDown() override { unplugReceiver(); }

    // The test emits the USB manager's added signal directly; unplugReceiver uses the same four
    // values so the removal matches this addition.
    static void plugReceiver()
    {
        emit UsbDeviceManager::getInstance()->remoteAddedSig(0x328F, 0x00DB, QStringLiteral("/dev/hidraw3"), 3);
    }
    static void unplugReceiver()
    {
        emit UsbDeviceManager::getInstance()->remoteRemovedSig(0x328F, 0x00DB, QStringLiteral("/dev/hidraw3"), 3);
    }

    QQuickItem *item(const QString &name) const { return named(harness, name); }
    bool shown(const QString &name) const { return tavro::test::shownNamed(harness, name); }
    QVariant propertyOf(const QString &name, const char *property) const
    {
        return plain(tavro::test::propertyOf(harness, name, property));
    }
    QString textOf(const QString &name) const { return propertyOf(name, "text").toString(); }

    // The panel is found through its objectName comp_video_output, so the result is null when the
    // host failed to load or lacks it; settle lets bindings and the initial layout finish first.
    QQuickItem *loadPanel(QSize size = QSize(1000, 240))
    {
        harness.load(kPanelHost, size);
        harness.settle();
        return item(QStringLiteral("comp_video_output"));
    }

    // The page comes back through the root's page alias that pageHost declares, converted to a
    // QQuickItem pointer; it is null if the conversion fails.
    QQuickItem *loadPage(const char *type, QSize size = QSize(900, 300))
    {
        harness.load(pageHost(type), size);
        harness.settle();
        return plain(harness.rootItem()->property("page")).value<QQuickItem *>();
    }

    // ASSERT_NE inside a void helper ends only this helper on failure; the calling test keeps
    // running and records the failure.
    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        harness.click(target);
        harness.settle();
    }

    // A custom target as the form creates it.
    LiveItem *addTarget(const QString &name)
    {
        // The new target is taken as the list's last entry, which relies on customeConfirm
        // appending it; TheAddTileFollowsUpToThreeTargets shows the fourth name landing on card 3.
        live->customeConfirm(-1, name, kServer, QStringLiteral("key"));
        harness.settle();
        return live->liveList().last();
    }

    // An input of the audio tab, listed after the ones before it.
    AudioInputItem *addInput(uint micIndex, const QString &name, bool online, bool otherMaker = false)
    {
        // Each input is parented to the audio view model, so it is deleted with it. Inputs from
        // another maker get Pickup and the rest get PickupWithVideo, which decides how many
        // options the row's selector offers.
        auto *input = new AudioInputItem(audio.get());
        input->setMicIndex(micIndex);
        input->setName(name);
        input->setIsOnline(online);
        input->setIs3rdDevice(otherMaker);
        input->setValue(60);
        input->setMode(otherMaker ? MicPickupMode::Pickup : MicPickupMode::PickupWithVideo);
        // The whole list is replaced with a copy that has the new input appended, so the setter
        // receives a different list rather than the same one changed in place.
        audio->setInputDeviceList(audio->inputDeviceList() << input);
        harness.settle();
        return input;
    }

    // The row of the named list entry.
    QQuickItem *inputRow(int index) const { return item(QStringLiteral("item_audio_input_%1").arg(index)); }
    // T defaults to QQuickItem; qobject_cast gives null when the object found is not a T, and a
    // missing row also gives null, so callers check the result or assert on it.
    template<typename T = QQuickItem>
    T *inRow(int index, const QString &name) const
    {
        QQuickItem *row = inputRow(index);
        return row ? qobject_cast<T *>(tavro::test::objectBelow(row, name)) : nullptr;
    }

    // models must be declared before the references that bind to its members, and harness after
    // remote, so the QML is destroyed before every object it uses.
    tavro::test::OutputViewModels models;
    OutputRequestBed &bed = models.bed;
    ScriptedLivePlatform &platforms = models.platforms;
    GlobalViewModel &global = models.global;
    std::unique_ptr<AudioVM> &audio = models.audio;
    std::unique_ptr<LiveVM> &live = models.live;
    std::unique_ptr<OutputFlowVM> &flow = models.flow;
    std::unique_ptr<RemoteDeviceVM> remote;
    QmlHarness harness;
    std::optional<tavro::test::Translation> translation;
};

} // namespace

// Each view loads alone without a warning, its pictures included.
TEST_F(OutputViews, EveryViewLoads)
{
    // Each type goes through pageHost on its own, so a page that needs the panel around it still
    // has to load on its own here.
    for (const char *type : {"VideoOutput", "LiveComp", "AudioComp", "VCamComp", "SmartFlowComp", "AudioInOutPutItem",
                             "LandscapeModeDialog", "MacVirtualCameraNotOpenDlg", "AddLivePlatformDlg",
                             "CustomizedLiveEditDlg"}) {
        SCOPED_TRACE(type);
        EXPECT_NE(loadPage(type), nullptr);
    }
}

// --- the panel ------------------------------------------------------------------

// Up to 1124 pixels of window the panel shows icons alone, their texts as
// tooltips.
TEST_F(OutputViews, TheNarrowWindowShowsIconsOnly)
{
    plugReceiver();
    QQuickItem *panel = loadPanel();
    ASSERT_NE(panel, nullptr);
    const QStringList texts = {"tab_video_output_item_live_label", "tab_video_output_item_audio_label",
                               "btn_video_output_remote_text", "btn_video_output_beauty_text",
                               "btn_video_output_setting_text"};
    // 1124 and 1125 are the two sides of the limit; returning to 1124 checks that compact mode
    // comes back after the window grew.
    for (int width : {1124, 1125, 1124}) {
        SCOPED_TRACE(width);
        VXGlobalSignalSlot::getInstance()->setMainWindowWidth(width);
        harness.settle();
        // compactMode holds exactly when width <= 1124, and every label in texts is shown only
        // when it does not.
        EXPECT_EQ(panel->property("compactMode").toBool(), width <= 1124);
        for (const QString &name : texts)
            EXPECT_EQ(shown(name), width > 1124) << name.toStdString();
        EXPECT_TRUE(shown(QStringLiteral("btn_video_output_remote")));
    }
    // The pointer is moved onto the beauty button so that its tooltip, found by objectName,
    // becomes visible with the English text.
    harness.move(item(QStringLiteral("btn_video_output_beauty")));
    QObject *tooltip = harness.find(QStringLiteral("btn_video_output_beauty_tooltip"));
    ASSERT_NE(tooltip, nullptr);
    // The toolkit's tooltips show after a short delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tooltip->property("visible").toBool(); }, 5000));
    EXPECT_EQ(tooltip->property("text").toString(), QStringLiteral("Beauty"));
}

// The running virtual camera marks its tab whichever tab is shown; only the
// selected tab's page exists.
TEST_F(OutputViews, TheVirtualCameraDotShowsOnEveryTab)
{
    loadPanel();
    // The dot is recognised only by its shape, a visible 6 by 6 child of the vCam tab; when the
    // tab is missing, the loop runs over an empty list and returns false.
    const auto dotShown = [this] {
        QQuickItem *tab = item(QStringLiteral("tab_video_output_item_vCam"));
        for (QQuickItem *child : tab ? tab->childItems() : QList<QQuickItem *>{}) {
            if (child->width() == 6 && child->height() == 6 && child->isVisible())
                return true;
        }
        return false;
    };
    const struct
    {
        const char *tab;
        const char *page;
    } tabs[] = {{"live", "comp_live"}, {"audio", "comp_audio"}, {"vCam", "comp_vcam"}};
    for (const auto &tab : tabs) {
        SCOPED_TRACE(tab.tab);
        // After each tab click exactly one page exists, the selected one; the check compares the
        // entries' addresses to pick out the current tab.
        click(QStringLiteral("tab_video_output_item_%1_click").arg(QLatin1String(tab.tab)));
        for (const auto &other : tabs)
            EXPECT_EQ(item(QString::fromLatin1(other.page)) != nullptr, &other == &tab) << other.page;
        // The running flag is set on the singleton and then cleared again, so the next iteration
        // and later tests start with the camera stopped.
        VCameraVM::getInstance()->setRunning(true);
        harness.settle();
        EXPECT_TRUE(dotShown());
        VCameraVM::getInstance()->setRunning(false);
        harness.settle();
        EXPECT_FALSE(dotShown());
    }
}

// Confirmed, the reminder stores the box as it is and starts the waiting
// output; cancelled, it starts nothing and stores nothing.
TEST_F(OutputViews, TheLandscapeReminderStoresTheChoiceAndStartsTheOutput)
{
    // With landscapeModeTips false, starting the recording first opens the reminder;
    // TheVirtualCameraSwitchAsksBeforeStopping sets it true for the opposite case.
    global.setProperty("landscapeModeTips", false);
    loadPanel();
    QQuickItem *dialog = item(QStringLiteral("dialog_landscape_mode"));
    ASSERT_NE(dialog, nullptr);
    QSignalSpy tips(&global, &GlobalViewModel::landscapeModeTipsChanged);

    click(QStringLiteral("btn_video_output_record"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(textOf(QStringLiteral("dialog_landscape_mode_title")), QStringLiteral("Notice"));
    // Cancelling closes the reminder and the recording does not start.
    click(QStringLiteral("dialog_landscape_mode_cancel"));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(RecordVM::getInstance()->recording());

    // Unticked: stored false, the recording starts, the next start asks.
    click(QStringLiteral("btn_video_output_record"));
    click(QStringLiteral("dialog_landscape_mode_confirm"));
    EXPECT_TRUE(RecordVM::getInstance()->recording());
    // Confirming with the box unticked stores false again; because the value does not change, the
    // spy counts no change signal.
    EXPECT_FALSE(global.property("landscapeModeTips").toBool());
    EXPECT_EQ(tips.count(), 0);
    EXPECT_TRUE(shown(QStringLiteral("text_video_output_record_time")));
    // A click on a running recording stops it directly, with no reminder.
    click(QStringLiteral("btn_video_output_record"));
    EXPECT_FALSE(RecordVM::getInstance()->recording());
    EXPECT_FALSE(dialog->isVisible());

    // The box, ticked through its text, is unticked again on the next
    // opening; confirmed ticked, the reminder is off for good.
    click(QStringLiteral("btn_video_output_record"));
    // Clicking the label ticks the box, which then reports select 2; reopening the dialog below
    // shows 0 again.
    click(QStringLiteral("text_landscape_no_remind"));
    EXPECT_EQ(propertyOf(QStringLiteral("chk_landscape_no_remind"), "select").toInt(), 2);
    click(QStringLiteral("dialog_landscape_mode_cancel"));
    click(QStringLiteral("btn_video_output_record"));
    EXPECT_EQ(propertyOf(QStringLiteral("chk_landscape_no_remind"), "select").toInt(), 0);
    click(QStringLiteral("chk_landscape_no_remind"));
    click(QStringLiteral("dialog_landscape_mode_confirm"));
    EXPECT_TRUE(RecordVM::getInstance()->recording());
    // The stored choice reaches the global view model later than the click, so the test waits for
    // it.
    EXPECT_TRUE(QTest::qWaitFor([this] { return global.property("landscapeModeTips").toBool(); }, 5000));
    // Once the choice is stored, the first click stops the recording and the second starts it
    // again with no dialog shown.
    click(QStringLiteral("btn_video_output_record"));
    click(QStringLiteral("btn_video_output_record"));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(RecordVM::getInstance()->recording());
    // The recording singleton and the stored choice are reset so the next test starts from the
    // defaults.
    RecordVM::getInstance()->setRecording(false);
    global.changeLandscapeModeTips(false);
}

// The remote-control button and the settings link open the settings dialog
// on their page, a turn of the event loop after choosing it.
TEST_F(OutputViews, TheToolRowOpensTheSettingsOnItsPage)
{
    loadPanel();
    // The remote button is hidden until a receiver is plugged, and plugging one after loading
    // shows it.
    EXPECT_FALSE(shown(QStringLiteral("btn_video_output_remote")));
    plugReceiver();
    harness.settle();
    ASSERT_TRUE(shown(QStringLiteral("btn_video_output_remote")));

    const struct
    {
        const char *button;
        const char *page;
    } rows[] = {{"btn_video_output_remote", "RemoteControl"}, {"btn_video_output_setting", "Recording"}};
    // opened counts the clicks so far; the host's globalSettingDlg adds one on each open call.
    int opened = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.button);
        harness.click(item(QString::fromLatin1(row.button)));
        // activeSettingMenu is already set when the click returns, while the dialog opens a turn
        // later, hence the wait.
        EXPECT_EQ(global.property("activeSettingMenu").toString(), QString::fromLatin1(row.page));
        ++opened;
        EXPECT_TRUE(QTest::qWaitFor([&] { return harness.rootItem()->property("settingsOpened").toInt() == opened; },
                                    5000));
    }
}

// --- the V-Cam tab ----------------------------------------------------------------

TEST_F(OutputViews, TheVirtualCameraSwitchAsksBeforeStopping)
{
    // With the reminder off, the toggle starts the camera directly and no landscape dialog gets in
    // the way.
    global.setProperty("landscapeModeTips", true);
    loadPage("VCamComp");
    VCameraVM *vcam = VCameraVM::getInstance();
    QQuickItem *closeDialog = item(QStringLiteral("dialog_vcam_close_confirm"));
    ASSERT_NE(closeDialog, nullptr);
    EXPECT_EQ(textOf(QStringLiteral("btn_vcam_toggle_text")), QStringLiteral("Enable Virtual Camera"));
    EXPECT_TRUE(shown(QStringLiteral("btn_vcam_what_is")));
    click(QStringLiteral("btn_vcam_toggle"));
    EXPECT_TRUE(vcam->running());
    EXPECT_EQ(textOf(QStringLiteral("btn_vcam_toggle_text")), QStringLiteral("Stop Virtualizing..."));
    EXPECT_TRUE(shown(QStringLiteral("text_vcam_enabled")));
    EXPECT_FALSE(shown(QStringLiteral("btn_vcam_what_is")));

    // Stopping asks first: cancel keeps the camera running and confirm stops it.
    click(QStringLiteral("btn_vcam_toggle"));
    EXPECT_TRUE(closeDialog->isVisible());
    click(QStringLiteral("dialog_vcam_close_confirm_cancel"));
    EXPECT_TRUE(vcam->running());
    click(QStringLiteral("btn_vcam_toggle"));
    click(QStringLiteral("dialog_vcam_close_confirm_confirm"));
    EXPECT_FALSE(vcam->running());

    // The mini bar switches off without asking.
    vcam->setRunning(true);
    // In quick mode the same toggle stops the camera and the confirmation stays hidden.
    flow->setQuickMode(true);
    harness.settle();
    click(QStringLiteral("btn_vcam_toggle"));
    EXPECT_FALSE(vcam->running());
    EXPECT_FALSE(closeDialog->isVisible());
}

// A restart is due: the dialog offers the restart and nothing else.
TEST_F(OutputViews, TheRestartDialogOnlyRestarts)
{
    loadPage("VCamComp");
    VCameraVM *vcam = VCameraVM::getInstance();
    QStringList started;
    // The first hook records each program name it receives, so started.size() counts restart
    // attempts; the second hook does nothing.
    vcam->setRestartHooksForTesting(
        [&](const QString &program) {
            started << program;
            return false;
        },
        [] {});
    QQuickItem *restart = item(QStringLiteral("dialog_vcam_restart"));
    ASSERT_NE(restart, nullptr);
    vcam->setOpenRestartApp(true);
    harness.settle();
    EXPECT_TRUE(restart->isVisible());
    click(QStringLiteral("dialog_vcam_restart_confirm"));
    EXPECT_FALSE(restart->isVisible());

    // While a restart is pending, the toggle shows the restart dialog again without starting the
    // camera, and the dialog has no cancel button.
    click(QStringLiteral("btn_vcam_toggle"));
    EXPECT_TRUE(restart->isVisible());
    EXPECT_FALSE(shown(QStringLiteral("dialog_vcam_restart_cancel")));
    EXPECT_FALSE(vcam->running());
    EXPECT_EQ(textOf(QStringLiteral("dialog_vcam_restart_title")), QStringLiteral("Restart TAVRO STUDIO"));
    click(QStringLiteral("dialog_vcam_restart_confirm"));
    EXPECT_EQ(started.size(), 2);
    // The hooks capture started by reference, so they are cleared before it goes out of scope, and
    // the pending-restart flag is reset for later tests.
    vcam->setRestartHooksForTesting({}, {});
    vcam->setOpenRestartApp(false);
}

// --- the Live tab ---------------------------------------------------------------

// The add tile follows the cards while there are fewer than four; alone it
// is centred.
TEST_F(OutputViews, TheAddTileFollowsUpToThreeTargets)
{
    QQuickItem *page = loadPage("LiveComp", QSize(600, 240));
    ASSERT_NE(page, nullptr);
    QQuickItem *flowItem = item(QStringLiteral("flow_live_tiles"));
    ASSERT_NE(flowItem, nullptr);
    EXPECT_TRUE(shown(QStringLiteral("btn_live_add_platform")));
    // With no targets, the flow is just the 188 by 168 add tile centred in 600 by 240: x = (600 -
    // 188) / 2 = 206 and y = (240 - 168) / 2 = 36.
    EXPECT_DOUBLE_EQ(flowItem->width(), 188);
    EXPECT_DOUBLE_EQ(flowItem->x(), (600 - 188) / 2.0);
    EXPECT_DOUBLE_EQ(flowItem->y(), (240 - 168) / 2.0);

    // After each target the flow spans the page minus 16-pixel margins, 568 wide at x 16; the add
    // tile shows for counts 1 to 3 and disappears at 4.
    for (int count = 1; count <= 4; ++count) {
        SCOPED_TRACE(count);
        addTarget(QStringLiteral("T%1").arg(count));
        EXPECT_EQ(shown(QStringLiteral("btn_live_add_platform")), count < 4);
        EXPECT_TRUE(shown(QStringLiteral("comp_live_card_%1").arg(count - 1)));
        EXPECT_DOUBLE_EQ(flowItem->x(), 16);
        EXPECT_DOUBLE_EQ(flowItem->width(), 600 - 32);
    }
    // Two rows no longer fit: the tiles start at the top.
    EXPECT_DOUBLE_EQ(flowItem->y(), 16);
    EXPECT_EQ(textOf(QStringLiteral("comp_live_card_3_name")), QStringLiteral("T4"));
}

// A playing target's menu does not open; a connecting target's button does
// not react; the playing one stops without asking.
TEST_F(OutputViews, TheCardsReactByTheirTargetsState)
{
    // The reminder is off, so starting the idle target at the end must go through the output
    // flow's landscape request.
    global.setProperty("landscapeModeTips", false);
    loadPage("LiveComp");
    LiveItem *target = addTarget(QStringLiteral("Studio"));
    QObject *menu = harness.find(QStringLiteral("popup_live_more"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(textOf(QStringLiteral("btn_live_toggle_0_text")), QStringLiteral("Live"));

    // setPlaying(true) leaves the target connecting, as the assert confirms; the button then shows
    // its loader in place of its text.
    target->setPlaying(true);
    harness.settle();
    ASSERT_TRUE(target->connecting());
    EXPECT_TRUE(shown(QStringLiteral("btn_live_toggle_0_loading")));
    EXPECT_FALSE(shown(QStringLiteral("btn_live_toggle_0_text")));
    // While the target connects, the toggle ignores the click and the menu stays closed.
    click(QStringLiteral("btn_live_toggle_0"));
    EXPECT_TRUE(target->playing());
    click(QStringLiteral("btn_live_more_0"));
    EXPECT_FALSE(menu->property("opened").toBool());

    // Once connected, the button reads Stop and the time shows; the menu still refuses to open,
    // and stopping asks nothing.
    target->setConnecting(false);
    harness.settle();
    EXPECT_EQ(textOf(QStringLiteral("btn_live_toggle_0_text")), QStringLiteral("Stop"));
    EXPECT_TRUE(shown(QStringLiteral("comp_live_card_0_time")));
    click(QStringLiteral("btn_live_more_0"));
    EXPECT_FALSE(menu->property("opened").toBool());
    click(QStringLiteral("btn_live_toggle_0"));
    EXPECT_FALSE(target->playing());
    EXPECT_FALSE(shown(QStringLiteral("dialog_landscape_mode")));

    // Idle again: the menu opens, and a start goes through the output flow.
    click(QStringLiteral("btn_live_more_0"));
    EXPECT_TRUE(menu->property("opened").toBool());
    // Starting the idle target only emits sigLandscapeTipsRequired, counted once, so the target is
    // not yet playing.
    QSignalSpy asked(flow.get(), &OutputFlowVM::sigLandscapeTipsRequired);
    click(QStringLiteral("btn_live_toggle_0"));
    EXPECT_EQ(asked.count(), 1);
    EXPECT_FALSE(target->playing());
}

// Edit is offered for custom targets only, whatever made them; it fills the
// form with the stored target, in the custom layout.
TEST_F(OutputViews, EditIsForCustomTargetsOnly)
{
    QQuickItem *page = loadPage("LiveComp");
    // Card 0 is a custom target with a chosen icon; card 1 is an account target appended by hand
    // with id 99 and the YouTube platform.
    live->customeConfirm(-1, QStringLiteral("Kick"), kServer, QStringLiteral("secret"), QStringLiteral("intel/Kick"));
    auto *account = new LiveItem(live.get());
    account->setId(99);
    account->setPlatform(QStringLiteral("YouTube"));
    account->setName(QStringLiteral("Ann"));
    account->setPlatformIcon(QUrl(LiveVM::platformIconPath(QStringLiteral("YouTube"))));
    live->setLiveList(live->liveList() << account);
    harness.settle();
    QObject *menu = harness.find(QStringLiteral("popup_live_more"));
    ASSERT_NE(menu, nullptr);

    // On the account card the edit entry is disabled, and clicking it opens no form.
    click(QStringLiteral("btn_live_more_1"));
    ASSERT_TRUE(menu->property("opened").toBool());
    EXPECT_FALSE(item(QStringLiteral("comboboxitem_live_edit"))->isEnabled());
    click(QStringLiteral("comboboxitem_live_edit"));
    EXPECT_FALSE(shown(QStringLiteral("dialog_customized_live_edit")));
    // The menu's target is cleared and the menu closed, and the test waits for the fade so the
    // next open starts from a closed menu.
    menu->setProperty("targetPlatform", QString());
    QMetaObject::invokeMethod(menu, "close");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("opened").toBool(); }, 5000));

    click(QStringLiteral("btn_live_more_0"));
    ASSERT_TRUE(item(QStringLiteral("comboboxitem_live_edit"))->isEnabled());
    click(QStringLiteral("comboboxitem_live_edit"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return shown(QStringLiteral("dialog_customized_live_edit")); }, 5000));
    // The form is read through the page's editDialog property, so its icon and key field can be
    // checked beyond what the shown items expose.
    QObject *form = plain(page->property("editDialog")).value<QObject *>();
    EXPECT_EQ(textOf(QStringLiteral("dialog_customized_live_edit_title")), QStringLiteral("Custom"));
    EXPECT_TRUE(shown(QStringLiteral("input_live_edit_name")));
    EXPECT_EQ(textOf(QStringLiteral("input_live_edit_name")), QStringLiteral("Kick"));
    EXPECT_EQ(form->property("selectedIcon").toString(), QStringLiteral("intel/Kick"));
    EXPECT_EQ(plain(form->property("keyItem")).value<QObject *>()->property("text").toString(),
              QStringLiteral("secret"));

    // Removing asks first.
    click(QStringLiteral("dialog_customized_live_edit_cancel"));
    click(QStringLiteral("btn_live_more_0"));
    click(QStringLiteral("comboboxitem_live_remove"));
    EXPECT_TRUE(shown(QStringLiteral("dialog_live_delete_confirm")));
    click(QStringLiteral("dialog_live_delete_confirm_confirm"));
    // The menu fades out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->property("opened").toBool(); }, 5000));
    ASSERT_EQ(live->liveList().size(), 1);
    EXPECT_EQ(live->liveList().first()->id(), 99);
}

// A target whose stored address or key did not open says so on its card,
// above its button, and in its form; a playing card shows its time there.
TEST_F(OutputViews, WhatMustBeTypedAgainIsNamedOnTheCardAndInTheForm)
{
    // Each case adds a target named after its unreadable part; the empty part is the control, with
    // no notice on the card or in the form.
    QQuickItem *page = loadPage("LiveComp", QSize(900, 300));
    const struct
    {
        const char *part;
        QString card;
        QString form;
    } cases[] = {
        {"key", "Stream key unreadable here. Enter it again.",
         "The saved stream key cannot be read on this computer. Please enter it again."},
        {"address", "RTMP URL unreadable here. Enter it again.",
         "The saved RTMP URL and stream key cannot be read on this computer. Please enter them again."},
        {"", QString(), QString()},
    };
    for (const auto &c : cases)
        addTarget(QString::fromLatin1(c.part))->setUnreadablePart(QString::fromLatin1(c.part));
    harness.settle();
    QObject *form = plain(page->property("editDialog")).value<QObject *>();
    ASSERT_NE(form, nullptr);
    for (const auto &c : cases) {
        const int index = int(&c - cases);
        SCOPED_TRACE(c.part);
        const QString card = QStringLiteral("comp_live_card_%1").arg(index);
        EXPECT_EQ(shown(card + "_unreadable"), !c.card.isEmpty());
        if (!c.card.isEmpty()) {
            EXPECT_EQ(textOf(card + "_unreadable"), c.card);
            QQuickItem *notice = item(card + "_unreadable");
            QQuickItem *toggle = item(QStringLiteral("btn_live_toggle_%1").arg(index));
            // The notice's bottom edge, mapped into the toggle's coordinates, must be at or above
            // 0, meaning it ends at or above the button's top.
            EXPECT_LE(notice->mapToItem(toggle, QPointF(0, notice->height())).y(), 0);
            EXPECT_FALSE(notice->property("truncated").toBool());
        }

        click(QStringLiteral("btn_live_more_%1").arg(index));
        click(QStringLiteral("comboboxitem_live_edit"));
        ASSERT_TRUE(QTest::qWaitFor([this] { return shown(QStringLiteral("dialog_customized_live_edit")); }, 5000));
        EXPECT_EQ(shown(QStringLiteral("text_live_edit_unreadable")), !c.form.isEmpty());
        if (!c.form.isEmpty()) {
            EXPECT_EQ(textOf(QStringLiteral("text_live_edit_unreadable")), c.form);
        }
        // The form is closed, and the test waits for it to hide, so the next case's edit opens the
        // form again.
        QMetaObject::invokeMethod(form, "close");
        ASSERT_TRUE(QTest::qWaitFor([this] { return !shown(QStringLiteral("dialog_customized_live_edit")); }, 5000));
    }

    // Card 0 is the key case; once it is playing and connected, its time replaces the notice. It
    // is stopped again afterwards.
    global.setProperty("landscapeModeTips", false);
    live->liveList().first()->setPlaying(true);
    live->liveList().first()->setConnecting(false);
    harness.settle();
    EXPECT_FALSE(shown(QStringLiteral("comp_live_card_0_unreadable")));
    EXPECT_TRUE(shown(QStringLiteral("comp_live_card_0_time")));
    live->liveList().first()->setPlaying(false);
    harness.settle();
}

// The chooser offers the region's list, the test-only platforms with the
// test switch.
TEST_F(OutputViews, TheChooserListsTheRegionsPlatforms)
{
    QQuickItem *page = loadPage("LiveComp");
    QObject *chooser = plain(page->property("chooser")).value<QObject *>();
    ASSERT_NE(chooser, nullptr);
    click(QStringLiteral("btn_live_add_platform"));
    EXPECT_TRUE(shown(QStringLiteral("dialog_add_live_platform")));
    EXPECT_EQ(textOf(QStringLiteral("dialog_add_live_platform_title")), QStringLiteral("Add Live Platform"));

    // keys lists, in currentPlatformList order, the entries whose button is shown, joined by
    // spaces, so both the set and the order are compared.
    const auto keys = [&] {
        QStringList listed;
        for (const QVariant &entry : plain(chooser->property("currentPlatformList")).toList()) {
            const QString key = entry.toMap().value("key").toString();
            if (shown(QStringLiteral("btn_live_platform_") + key))
                listed << key;
        }
        return listed.join(' ');
    };
    EXPECT_EQ(keys(), "RTMP YouTube Twitch AmazonLive Kick Rumble GameChanger OnlyFans Steam");
    EXPECT_EQ(textOf(QStringLiteral("btn_live_platform_RTMP_label")), QStringLiteral("Custom"));
    EXPECT_EQ(textOf(QStringLiteral("btn_live_platform_AmazonLive_label")), QStringLiteral("Amazon Live"));
    // The test switch adds platforms to the non-domestic list; isInternal then switches the
    // chooser to the domestic list, and turning the switch off there shortens it to six.
    global.setProperty("isTestLive", true);
    harness.settle();
    EXPECT_EQ(keys(), "RTMP YouTube Twitch FacebookLive TikTok AmazonLive Instagram X Kick Trovo Rumble GameChanger "
                      "OnlyFans Nonolive Steam");
    chooser->setProperty("isInternal", true);
    harness.settle();
    EXPECT_EQ(keys(), "RTMP bilibili douyin huya douyu kuaishou zhanqi Nonolive YY Steam");
    EXPECT_EQ(textOf(QStringLiteral("btn_live_platform_kuaishou_label")), QStringLiteral("Kwai"));
    global.setProperty("isTestLive", false);
    harness.settle();
    EXPECT_EQ(keys(), "RTMP bilibili huya douyu YY Steam");
}

// A listed RTMP platform opens the form without name and icon; the target
// is named and pictured after the platform of the region.
TEST_F(OutputViews, AListedPlatformIsNamedAfterItself)
{
    const struct
    {
        bool domestic;
        const char *key;
        const char *title;
        const char *description;
        const char *icon;
    } rows[] = {
        {false, "Kick", "Kick", "1. Sign in to Kick on the web", "intel/Kick"},
        {true, "YY", "YY Live", "1. Sign in to YY Live", "cn/YY"},
    };
    // Each row reloads the page and sets isInternal on both the chooser and the form before
    // opening them, so the two agree on the region.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.key);
        QQuickItem *page = loadPage("LiveComp");
        plain(page->property("chooser")).value<QObject *>()->setProperty("isInternal", row.domestic);
        plain(page->property("editDialog")).value<QObject *>()->setProperty("isInternal", row.domestic);
        harness.settle();
        click(QStringLiteral("btn_live_add_platform"));
        click(QStringLiteral("btn_live_platform_") + row.key);
        EXPECT_TRUE(QTest::qWaitFor([this] { return shown(QStringLiteral("dialog_customized_live_edit")); }, 5000));
        EXPECT_FALSE(shown(QStringLiteral("dialog_add_live_platform")));
        // A listed platform fills the title with its own name, for example YY Live, and hides the
        // name field and the icon picker.
        EXPECT_EQ(textOf(QStringLiteral("dialog_customized_live_edit_title")), QString::fromLatin1(row.title));
        EXPECT_FALSE(shown(QStringLiteral("input_live_edit_name")));
        EXPECT_FALSE(shown(QStringLiteral("row_live_icon_picker")));
        EXPECT_EQ(textOf(QStringLiteral("text_live_edit_title")),
                  QString::fromLatin1(row.title)
                      + " requires manually entering the RTMP/RTMPS URL and stream key to start live streaming.");
        EXPECT_TRUE(textOf(QStringLiteral("text_live_edit_description")).startsWith(QLatin1String(row.description)));
        click(QStringLiteral("dialog_customized_live_edit_confirm"));
        ASSERT_FALSE(live->liveList().isEmpty());
        const LiveItem *created = live->liveList().last();
        // The created target takes the title as its name and the icon from the region's folder,
        // for example intel/Kick.png, while its platform is always Customized.
        EXPECT_EQ(created->name(), QString::fromLatin1(row.title));
        EXPECT_EQ(created->platformIcon().toString(),
                  QStringLiteral("qrc:res2/data/image/icon/live/%1.png").arg(QLatin1String(row.icon)));
        EXPECT_EQ(created->platform(), QStringLiteral("Customized"));
    }
}

// "Custom" opens an empty form with the custom server's icon picked; even
// an empty form makes a target.
TEST_F(OutputViews, AnEmptyCustomFormStillCreatesATarget)
{
    loadPage("LiveComp");
    click(QStringLiteral("btn_live_add_platform"));
    click(QStringLiteral("btn_live_platform_RTMP"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return shown(QStringLiteral("dialog_customized_live_edit")); }, 5000));
    EXPECT_EQ(textOf(QStringLiteral("dialog_customized_live_edit_title")), QStringLiteral("Custom"));
    EXPECT_TRUE(shown(QStringLiteral("input_live_edit_name")));
    // All three fields start empty for a new custom target.
    for (const char *input : {"input_live_edit_name", "input_live_edit_url_input", "input_live_edit_key_input"})
        EXPECT_EQ(textOf(QString::fromLatin1(input)), QString()) << input;
    // The custom icon shows its selected image, while the others, such as PClogo, show their plain
    // one.
    EXPECT_TRUE(propertyOf(QStringLiteral("btn_live_icon_customized"), "source").toString().endsWith("customized_select.png"));
    EXPECT_TRUE(propertyOf(QStringLiteral("btn_live_icon_PClogo"), "source").toString().endsWith("/PClogo.png"));
    // The key shows as dots.
    QObject *keyField = plain(propertyOf(QStringLiteral("input_live_edit_key_input"), "textField")).value<QObject *>();
    ASSERT_NE(keyField, nullptr);
    // 2 is the toolkit's password echo mode.
    EXPECT_EQ(keyField->property("echoMode").toInt(), 2);

    // Confirming the empty form still adds one target, with an empty name and the customized icon.
    click(QStringLiteral("dialog_customized_live_edit_confirm"));
    ASSERT_EQ(live->liveList().size(), 1);
    EXPECT_EQ(live->liveList().first()->name(), QString());
    EXPECT_EQ(live->liveList().first()->platformIcon().toString(),
              QStringLiteral("qrc:res2/data/image/icon/live/customized.png"));
    EXPECT_TRUE(shown(QStringLiteral("comp_live_card_0")));
}

// The picker scrolls one icon at a time, its arrows and the shown count
// following the position.
TEST_F(OutputViews, ThePickerScrollsByOne)
{
    loadPage("LiveComp");
    click(QStringLiteral("btn_live_add_platform"));
    click(QStringLiteral("btn_live_platform_RTMP"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return shown(QStringLiteral("row_live_icon_picker")); }, 5000));
    const QStringList icons = {"customized", "PClogo", "TAVROlogo", "RTMP", "YouTube", "Facebook", "Twitch",
                               "TikTok", "bilibili", "douyin", "kuaishou", "OnlyFans", "YY", "Steam", "Trovo",
                               "douyu", "huya", "maomaotou", "gougoutou"};
    // picker draws the visible row as text, with < and > for the arrows, so each expected string
    // describes the whole window.
    const auto picker = [&] {
        QStringList row;
        if (shown(QStringLiteral("btn_live_icon_left")))
            row << "<";
        for (const QString &icon : icons) {
            if (shown(QStringLiteral("btn_live_icon_") + icon))
                row << icon;
        }
        if (shown(QStringLiteral("btn_live_icon_right")))
            row << ">";
        return row.join(' ');
    };
    // 19 icons and a window of 5, or 4 when both arrows show: the first right click starts at
    // PClogo, and the last start is index 14 (Trovo).
    EXPECT_EQ(picker(), "customized PClogo TAVROlogo RTMP YouTube >");
    click(QStringLiteral("btn_live_icon_right"));
    EXPECT_EQ(picker(), "< PClogo TAVROlogo RTMP YouTube >");
    // The 20 further clicks run past the end; the position stops at 14 and the right arrow hides.
    for (int i = 0; i < 20; ++i)
        click(QStringLiteral("btn_live_icon_right"));
    EXPECT_EQ(picker(), "< Trovo douyu huya maomaotou gougoutou");
    click(QStringLiteral("btn_live_icon_gougoutou"));
    EXPECT_TRUE(propertyOf(QStringLiteral("btn_live_icon_gougoutou"), "source").toString().endsWith("gougoutou_select.png"));
    // One left click moves the start back to 13 (Steam), with both arrows and four icons.
    click(QStringLiteral("btn_live_icon_left"));
    EXPECT_EQ(picker(), "< Steam Trovo douyu huya >");

    // The position stays while the form lives.
    click(QStringLiteral("dialog_customized_live_edit_cancel"));
    // Reopening the form shows the start still at 13, because the form lives on between openings.
    click(QStringLiteral("btn_live_add_platform"));
    click(QStringLiteral("btn_live_platform_RTMP"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return shown(QStringLiteral("row_live_icon_picker")); }, 5000));
    EXPECT_EQ(picker(), "< Steam Trovo douyu huya >");
}

// A platform with its own sign-in closes the chooser at once; the add tile
// waits for the sign-in until it is cancelled.
TEST_F(OutputViews, ASignInWaitsInTheAddTile)
{
    // A platform with its own sign-in closes the chooser at once and records one login call on the
    // scripted platforms.
    loadPage("LiveComp");
    click(QStringLiteral("btn_live_add_platform"));
    click(QStringLiteral("btn_live_platform_YouTube"));
    EXPECT_FALSE(shown(QStringLiteral("dialog_add_live_platform")));
    EXPECT_EQ(platforms.calls, QStringList{"loginPlatform:YouTube"});
    // While the sign-in is pending, the waiting tile replaces the add tile; cancelling brings the
    // add tile back and clears isWaitingAuth.
    EXPECT_TRUE(shown(QStringLiteral("comp_live_waiting_auth")));
    EXPECT_FALSE(shown(QStringLiteral("btn_live_add_platform")));
    EXPECT_EQ(textOf(QStringLiteral("text_live_waiting_auth")), QStringLiteral("Waiting for authorization from YouTube..."));
    click(QStringLiteral("btn_live_cancel_auth"));
    EXPECT_TRUE(shown(QStringLiteral("btn_live_add_platform")));
    EXPECT_FALSE(live->isWaitingAuth());
}

// --- the Audio tab --------------------------------------------------------------

// One frame per mode; a click on the mode already chosen writes nothing.
TEST_F(OutputViews, TheAudioTabShowsTheFrameOfItsMode)
{
    loadPage("AudioComp");
    // The page starts in output mode, so clicking mode 0 only writes its log line once and emits
    // no change signal.
    QSignalSpy mode(audio.get(), &AudioVM::isOutputModeChanged);
    EXPECT_TRUE(shown(QStringLiteral("frame_audio_output")));
    EXPECT_FALSE(shown(QStringLiteral("frame_audio_input")));
    LogCapture log;
    click(QStringLiteral("btngroup_audio_input_output_mode_0"));
    EXPECT_EQ(log.count(QtDebugMsg, "[AudioComp] 当前选中: true"), 1);
    EXPECT_EQ(mode.count(), 0);
    click(QStringLiteral("btngroup_audio_input_output_mode_1"));
    EXPECT_EQ(mode.count(), 1);
    EXPECT_FALSE(audio->isOutputMode());
    EXPECT_FALSE(shown(QStringLiteral("frame_audio_output")));
    EXPECT_TRUE(shown(QStringLiteral("frame_audio_input")));
}

// The rows: shown while online or from another maker, with the pickup
// modes the input can have, dimmed and disabled under the master mute.
TEST_F(OutputViews, InputRowsFollowTheirInputs)
{
    // Input mode is set before loading so the page opens on the input frame.
    audio->setIsOutputMode(false);
    addInput(1, QStringLiteral("Camera mic"), true);
    // The offline input from this maker is hidden: its row is 0 high with no controls. The other
    // maker's offline input keeps a 78-pixel row even after setIsShow(false).
    addInput(2, QStringLiteral("Stored mic"), false);
    AudioInputItem *other = addInput(3, QStringLiteral("USB headset"), false, true);
    other->setIsShow(false);
    loadPage("AudioComp", QSize(900, 400));

    EXPECT_DOUBLE_EQ(inputRow(0)->height(), 78);
    EXPECT_DOUBLE_EQ(inputRow(1)->height(), 0);
    EXPECT_EQ(inRow(1, QStringLiteral("comp_audio_input_item")), nullptr);
    EXPECT_DOUBLE_EQ(inputRow(2)->height(), 78);
    const auto options = [&](int row) {
        QObject *cascader = inRow<QObject>(row, QStringLiteral("cascader_audio_device_select"));
        QStringList labels;
        for (const QVariant &option : plain(cascader->property("inputOptions")).toList())
            labels << option.value<QObject *>()->property("label").toString();
        return labels.join('|');
    };
    // The other maker's Pickup input offers two options; the camera mic's PickupWithVideo input
    // offers three, so its label list has two separators.
    EXPECT_EQ(options(2), "Audio On|Audio Off");
    EXPECT_EQ(options(0).count('|'), 2);
    QObject *modes = inRow<QObject>(0, QStringLiteral("cascader_audio_device_select"));
    EXPECT_EQ(plain(modes->property("inputSelectedValue")).toList(), QVariantList{0});
    // A choice is the input's new mode.
    QMetaObject::invokeMethod(modes, "changed", Q_ARG(QVariant, QVariant(QVariantList{2})));
    EXPECT_EQ(audio->inputDeviceList().first()->mode(), MicPickupMode::Mute);
    harness.settle();
    EXPECT_EQ(plain(modes->property("inputSelectedValue")).toList(), QVariantList{2});

    // Master mute: the switch is on, every row dimmed and disabled.
    click(QStringLiteral("switch_audio_input_mute_all"));
    EXPECT_TRUE(audio->masterMute());
    EXPECT_TRUE(propertyOf(QStringLiteral("switch_audio_input_mute_all"), "checked").toBool());
    for (int row : {0, 2}) {
        SCOPED_TRACE(row);
        QQuickItem *controls = inRow(row, QStringLiteral("comp_audio_input_item"));
        ASSERT_NE(controls, nullptr);
        EXPECT_FALSE(controls->isEnabled());
        EXPECT_DOUBLE_EQ(controls->opacity(), 0.5);
        EXPECT_DOUBLE_EQ(inRow(row, QStringLiteral("text_audio_input_name"))->opacity(), 0.5);
    }
    // The master mute's values reach the sliders.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return inRow<QObject>(0, QStringLiteral("slider_audio_volume"))->property("currentValue").toInt() == 0;
    }, 5000));
    click(QStringLiteral("switch_audio_input_mute_all"));
    EXPECT_FALSE(audio->masterMute());
    EXPECT_TRUE(inRow(0, QStringLiteral("comp_audio_input_item"))->isEnabled());
}

// The delay box holds 0 to 3 seconds in hundredths.
TEST_F(OutputViews, TheDelayBoxKeepsItsRange)
{
    audio->setIsOutputMode(false);
    AudioInputItem *input = addInput(1, QStringLiteral("Camera mic"), true);
    input->setDelay(0.25);
    loadPage("AudioComp", QSize(900, 300));
    QQuickItem *shownDelay = inRow(0, QStringLiteral("text_audio_delay"));
    ASSERT_NE(shownDelay, nullptr);
    EXPECT_EQ(shownDelay->property("text").toString(), QStringLiteral("0.25s"));

    // Each step adds or subtracts 0.01 and clamps to 0..3: 2.99 + 0.01 = 3.0, 3.0 stays 3.0, 0.01
    // - 0.01 = 0.0 and 0.0 stays 0.0.
    const struct
    {
        double before;
        const char *button;
        double after;
    } steps[] = {{0.25, "btn_audio_delay_add", 0.26}, {3.0, "btn_audio_delay_add", 3.0},
                 {2.99, "btn_audio_delay_add", 3.0}, {0.0, "btn_audio_delay_sub", 0.0},
                 {0.01, "btn_audio_delay_sub", 0.0}, {0.3, "btn_audio_delay_sub", 0.29}};
    for (const auto &step : steps) {
        SCOPED_TRACE(testing::Message() << step.button << " at " << step.before);
        input->setDelay(step.before);
        harness.settle();
        harness.click(inRow(0, QString::fromLatin1(step.button)));
        EXPECT_DOUBLE_EQ(input->delay(), step.after);
        // The label shows two decimals and an s, for example 0.26 becomes "0.26s".
        EXPECT_EQ(shownDelay->property("text").toString(), QString::number(step.after, 'f', 2) + "s");
    }

    QQuickItem *editor = inRow(0, QStringLiteral("textinput_audio_delay"));
    // A value below 0 is 0, also a lone minus sign; a field left empty
    // keeps the delay.
    const struct
    {
        const char *typed;
        double delay;
    } typings[] = {{"5", 3.0}, {"1.5", 1.5}, {"-1", 0.0}, {"-", 0.0}, {"-.", 0.0}, {"", 1.25}};
    for (const auto &typing : typings) {
        SCOPED_TRACE(typing.typed);
        input->setDelay(1.25);
        harness.settle();
        // Clicking the shown delay moves focus to the editor; Return commits the text and takes
        // the focus away.
        harness.click(shownDelay);
        ASSERT_TRUE(editor->hasActiveFocus());
        editor->setProperty("text", QString::fromLatin1(typing.typed));
        harness.key(Qt::Key_Return);
        EXPECT_FALSE(editor->hasActiveFocus());
        EXPECT_DOUBLE_EQ(input->delay(), typing.delay);
    }
    input->setDelay(0.0);
    harness.settle();
    harness.click(shownDelay);
    // At a delay of 0 the editor opens with "0.00", and typing 5 stores and shows the maximum
    // 3.00.
    EXPECT_EQ(editor->property("text").toString(), QStringLiteral("0.00"));
    editor->setProperty("text", QStringLiteral("5"));
    harness.key(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(input->delay(), 3.0);
    EXPECT_EQ(shownDelay->property("text").toString(), QStringLiteral("3.00s"));
}

// The speaker's icon mutes it: the slider moves to 0 without being taken
// for the user's change, and comes back on unmute.
TEST_F(OutputViews, MutingTheSpeakerMovesItsSliderOnly)
{
    audio->setOutputSoundValue(70);
    loadPage("AudioComp");
    // The slider is looked up under the output item, because the input rows use the same
    // objectName for their sliders.
    QObject *slider = harness.find(QStringLiteral("comp_audio_output_item"))->findChild<QObject *>("slider_audio_volume");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->property("currentValue").toInt(), 70);
    QQuickItem *icon = item(QStringLiteral("comp_audio_output_item"))->findChild<QQuickItem *>("icon_audio_in_out_put");
    ASSERT_NE(icon, nullptr);
    harness.click(icon);
    // Muting moves the slider to 0, while the stored value stays at 70 for the unmute to restore.
    EXPECT_TRUE(audio->outputMute());
    EXPECT_EQ(slider->property("currentValue").toInt(), 0);
    // A change from the slider would have cleared the mute and its store.
    EXPECT_EQ(audio->outputMuteStoreValue(), 70);
    EXPECT_TRUE(propertyOf(QStringLiteral("icon_audio_in_out_put"), "source").toString().endsWith("speaker_muted.svg"));
    harness.click(icon);
    EXPECT_FALSE(audio->outputMute());
    EXPECT_EQ(slider->property("currentValue").toInt(), 70);

    // The speaker chosen is the entry's label.
    QMetaObject::invokeMethod(harness.find(QStringLiteral("comp_audio_output_item"))
                                  ->findChild<QObject *>(QStringLiteral("cascader_audio_device_select")),
                              "changed", Q_ARG(QVariant, QVariant(QVariantList{QStringLiteral("Desk speakers")})));
    EXPECT_EQ(audio->outputDeviceSelect(), QStringLiteral("Desk speakers"));

    // Monitoring follows its box.
    click(QStringLiteral("chk_audio_mic_monitoring"));
    EXPECT_TRUE(audio->micMonitoring());
    click(QStringLiteral("chk_audio_mic_monitoring"));
    EXPECT_FALSE(audio->micMonitoring());
}
