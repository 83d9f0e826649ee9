// The device page in the layers the main window gives it, at the main
// window's size, over the program's published view models and the real
// registry with cameras listed through its own operations; a simulated
// wireless camera on USB where the Wi-Fi scan must reach a camera. The view
// models' requests are played by emitting their signals. The camera grid's
// selection is also checked on its own over a recording stand-in, where
// only the call matters.

#include "viewmodel/DeviceListVMSupport.h"
#include "viewmodel/WirelessCameraSupport.h"

#include "app/code/LifecycleSteps.h"
#include "app/code/QmlPublication.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/language/LanguageManagerV2.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/view_model/LinkAppDownload/LinkAppDownloadVM.h"
#include "app/code/view_model/WirelessDevice/WirelessDeviceModel.h"
#include "app/code/view_model/WirelessDevice/WirelessNetworkModel.h"
#include "app/code/view_model/device/DeviceInfoVM.h"
#include "app/code/view_model/device/FirmwareUpgradeVM.h"
#include "app/code/view_model/device/PtzDeviceOptVM.h"
#include "app/code/view_model/device/SdCardOptVM.h"
#include "app/code/view_model/device/VideoDeviceVM.h"
#include "app/code/view_model/output/LiveConfig/LiveVM.h"
#include "app/code/view_model/output/Preview/PreviewVM.h"
#include "app/code/view_model/output/Record/RecordVM.h"

#include "ItemLookup.h"
#include "support/FakeBrowser.h"
#include "support/LogCapture.h"
#include "support/QmlHarness.h"
#include "support/TempDir.h"

#include <QColor>
#include <QDir>
#include <QJSValue>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QThreadPool>

#include <functional>
#include <memory>

using namespace device_list_test;
using namespace tavro::test;

namespace {

// A QML value as a plain variant (QML hands out JS values for var
// properties).
QVariant plain(const QVariant &value)
{
    // Only a QJSValue is converted; anything else comes back untouched. For example, a var
    // property holding a JS array arrives as a QJSValue, and toVariant turns it into a
    // QVariantList, so the callers' toList and toStringList calls work.
    if (value.userType() == qMetaTypeId<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

// The page is loaded through the Demo module's host item from resources, at kMainWindow's size, so
// its layout matches the main window's.
const QByteArray kHost = "import QtQuick\nimport \"qrc:/qml/Demo\"\nDevicePageHost {}";
// The layout figures checked in SwitchesToTheWorkingLayoutOnlineOrNot (400 wide, 240 and at least
// 412 high) hold at this size.
const QSize kMainWindow(1440, 760);
// A card's objectName is this prefix plus the camera key, for example
// "btngroup_camera_list_option_cam0". The menu test appends "_main" and
// "_menu_item_<option>_click" to it.
const QString kCard = QStringLiteral("btngroup_camera_list_option_");

// A camera the registry lists, with a picture of the program's.
void addCamera(const QString &key, ConnectedType type, ConnectedSta sta)
{
    // Every camera made here has the same type code, picture and device index. Only the key (also
    // used as the name), the connection type and the state differ from call to call.
    VideoDeviceInfo device;
    device.setDeviceKey(key);
    device.setDeviceType(DeviceType(0x00C0));
    device.setDeviceName(key);
    device.setDeviceImgUrl(QStringLiteral("qrc:/res2/data/image/picture/device/W520.png"));
    device.setConnectedType(type);
    device.setConnectedSta(sta);
    device.setDeviceIndex(1);
    // The view model learns of the new camera after this call returns, so callers poll deviceCount
    // or the page with qWaitFor instead of checking at once.
    registry().addVideoDevice(device);
}

// Each test builds a fresh harness, registry and publisher in SetUp; the three view model pointers
// are looked up by their published names and are never deleted by the fixture. Members are
// destroyed in reverse order, so the publisher goes before the harness and its engine.
class DevicePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The registry and the preview item types are set up before anything is published. The
        // publisher is then filled, and the page loaded later finds both the types and the view
        // models.
        startBareRegistry();
        lifecycle::registerPreviewItemTypes();
        publisher = std::make_unique<QmlPublisher>(harness.engine(), nullptr);
        publishToQml(*publisher);
        // English is chosen so that the routing and retry tests can compare the displayed texts
        // with English strings.
        LanguageManagerV2::getInstance()->setCurrentLanguage(LanguageType::English);
        devices = publisher->publishedAs<VideoDeviceVM>(QStringLiteral("videoDeviceVM"));
        wireless = publisher->publishedAs<WirelessDeviceModel>(QStringLiteral("wirelessDeviceModel"));
        networks = publisher->publishedAs<WirelessNetworkModel>(QStringLiteral("wirelessNetworkModel"));
        // If any of the three view models is missing under these names, the test stops here
        // instead of dereferencing a null pointer later.
        ASSERT_TRUE(devices && wireless && networks);
    }

    void TearDown() override
    {
        // OpenFolderShowsTheSavedFile installs a revealer whose lambda captures a local list by
        // reference. Clearing it keeps later code from calling into that lambda after the list is
        // gone.
        VXGlobalSignalSlot::getInstance()->setFileRevealer({});
        // Loading an empty Item replaces the page and its items before the pool wait and the
        // controller shutdown that follow.
        harness.load("import QtQuick\nItem {}");
        harness.settle();
        // Any blocking task started during the test must finish within kWaitMs before the media
        // controller is shut down.
        ASSERT_TRUE(blockingTaskPool().waitForDone(kWaitMs));
        // As the program does when its window closes: the media controller's
        // thread stops while the event loop still runs.
        VXMediaController::getInstance()->shutdown();
    }

    // A failed ASSERT inside this helper only returns from the helper, not from the test. The
    // settle lets bindings and layout run before any item is inspected.
    void load()
    {
        ASSERT_NE(harness.load(kHost, kMainWindow), nullptr);
        harness.settle();
    }

    QObject *published(const char *name) const { return publisher->published(QLatin1String(name)); }

    // Items are found by objectName through the ItemLookup helpers, searching the whole loaded
    // page.
    QQuickItem *at(const QString &name) const { return requireNamed(harness, name); }
    bool shown(const QString &name) const { return shownNamed(harness, name); }
    QVariant prop(const QString &name, const char *property) const { return propertyOf(harness, name, property); }
    // A dialog reports that it is open through its inputIsOpen property. Tests use this right
    // after a button click, where the button, not the test, did the opening.
    bool isOpen(const QString &dialog) const { return prop(dialog, "inputIsOpen").toBool(); }

    void open(const QString &dialog)
    {
        // The dialog's own QML open function is called, so this takes the same path the page uses.
        // The assertion then checks that the dialog actually became visible.
        QMetaObject::invokeMethod(at(dialog), "open");
        harness.settle();
        ASSERT_TRUE(shown(dialog)) << dialog.toStdString();
    }
    void close(const QString &name)
    {
        // Unlike open, this checks nothing; callers assert the hidden state themselves where it
        // matters.
        QMetaObject::invokeMethod(at(name), "close");
        harness.settle();
    }

    // Listed cameras, through the registry; the first becomes the
    // controlled one.
    void list(int online, int offline = 0)
    {
        // Keys run cam0 to cam(n-1). The first `online` cameras are Connected and the rest stay in
        // Init. For example, list(2, 1) gives cam0 and cam1 online and cam2 offline, which is the
        // split the menu test relies on.
        for (int i = 0; i < online + offline; ++i) {
            const QString key = QStringLiteral("cam%1").arg(i);
            addCamera(key, ConnectedType::USB_CONNECTED, i < online ? ConnectedSta::Connected : ConnectedSta::Init);
        }
        // With no cameras, nothing is controlled, since there is no cam0 to choose.
        if (online + offline > 0)
            control(QStringLiteral("cam0"));
        // The wait compares against the total, so both the online and the offline cameras must
        // reach the view model before the page is loaded or checked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return devices->deviceCount() == online + offline; }, kWaitMs));
        harness.settle();
    }

    QStringList menuValues(const QString &key) const
    {
        QStringList values;
        // contextMenuOptions is a QML function on the grid that returns a JS array of option maps.
        // Only each option's "value" field is kept, for example ["disconnect", "remove"] for an
        // online camera.
        const QVariant options =
            harness.call(at(QStringLiteral("btngroup_camera_list")), "contextMenuOptions", {key});
        for (const QVariant &option : plain(options).toList())
            values.append(option.toMap().value("value").toString());
        return values;
    }

    QmlHarness harness;
    std::unique_ptr<QmlPublisher> publisher;
    VideoDeviceVM *devices = nullptr;
    WirelessDeviceModel *wireless = nullptr;
    WirelessNetworkModel *networks = nullptr;
};

// --- the two faces ------------------------------------------------------------------------

TEST_F(DevicePage, WithoutAListedCameraTheWelcomeShowsAndItsButtonStartsTheWirelessSetUp)
{
    // No camera is listed, so the page starts on its welcome face with none of the camera modules
    // shown.
    load();
    EXPECT_TRUE(shown("comp_device_page_welcome"));
    EXPECT_FALSE(shown("comp_device_page_working"));
    EXPECT_FALSE(shown("comp_device_list"));
    EXPECT_FALSE(shown("comp_device_opt"));

    // The welcome's own button opens the same tips dialog that the add buttons open in
    // TheAddButtonsStartTheWirelessSetUp.
    harness.click(at("btn_device_wireless_connect"));
    EXPECT_TRUE(isOpen("dialog_wireless_connect_tips"));
}

// The same first-camera scenario runs once for each state given at the instantiation below.
class DevicePageFirstCamera : public DevicePage, public ::testing::WithParamInterface<ConnectedSta>
{
};

TEST_P(DevicePageFirstCamera, SwitchesToTheWorkingLayoutOnlineOrNot)
{
    load();
    ASSERT_TRUE(shown("comp_device_page_welcome"));
    // The camera arrives after the page is loaded, so the page must switch faces on its own rather
    // than start in the working layout.
    addCamera("first", ConnectedType::USB_CONNECTED, GetParam());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("comp_device_page_working"); }, kWaitMs));
    EXPECT_FALSE(shown("comp_device_page_welcome"));
    for (const char *module : {"comp_device_list", "comp_device_opt", "comp_video_preview_layout", "comp_video_output",
                               "comp_video_preview_canvas"})
        EXPECT_TRUE(shown(module)) << module;
    // The left column is 400 wide; the preview takes the height the output
    // panel leaves.
    EXPECT_EQ(at("comp_device_list")->width(), 400);
    // The output panel has a fixed 240 height; the preview only has a lower bound, since it takes
    // what is left.
    EXPECT_EQ(at("comp_video_output")->height(), 240);
    EXPECT_GE(at("comp_video_preview_layout")->height(), 412);

    // The last camera removed: the welcome again, the camera pages kept
    // hidden, since the engine holds on to their preview items.
    const QPointer<QQuickItem> canvas = at("comp_video_preview_canvas");
    // Removing the only camera through the view model brings the count back to zero, which is what
    // makes the page return to the welcome face.
    devices->removeDevice(QStringLiteral("first"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("comp_device_page_welcome"); }, kWaitMs));
    EXPECT_FALSE(shown("comp_device_page_working"));
    // Pending deleteLater calls run here. If the canvas had been scheduled for deletion, the
    // QPointer would be null at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(canvas.isNull());
    // The object found by that name is still the very same canvas, so it was hidden and kept, not
    // destroyed and rebuilt.
    EXPECT_EQ(harness.find(QStringLiteral("comp_video_preview_canvas")), static_cast<QObject *>(canvas.data()));
}

// The generator turns each parameter into a readable test name, Online for Connected and Offline
// for Init.
INSTANTIATE_TEST_SUITE_P(States, DevicePageFirstCamera,
                         ::testing::Values(ConnectedSta::Connected, ConnectedSta::Init),
                         [](const auto &info) { return info.param == ConnectedSta::Connected ? "Online" : "Offline"; });

// --- the camera list ----------------------------------------------------------------------

TEST_F(DevicePage, TheGridFoldsToOneRowAndDropsItsAddButtonFromFourCameras)
{
    // Two cameras are listed before the page loads. Each row below then adds cameras while the
    // page stays up.
    list(2);
    load();
    const struct
    {
        int listed;
        int cards;
        bool expand;
        bool add;
    } rows[] = {{2, 2, false, true}, {3, 3, false, true}, {4, 4, false, false}, {5, 3, true, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.listed);
        // Only the cameras missing since the previous row are added. Going from the 3 row to the 4
        // row adds cam3 alone, because i starts at the current count.
        for (int i = devices->deviceCount(); i < row.listed; ++i) {
            // The fifth is offline.
            addCamera(QStringLiteral("cam%1").arg(i), ConnectedType::USB_CONNECTED,
                      i == 4 ? ConnectedSta::Init : ConnectedSta::Connected);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return devices->deviceCount() == row.listed; }, kWaitMs));
        harness.settle();
        int cards = 0;
        // Cards are counted by key over every listed camera, so the count shows how many of them
        // are visible rather than how many exist.
        for (int i = 0; i < row.listed; ++i)
            cards += shown(kCard + QStringLiteral("cam%1").arg(i)) ? 1 : 0;
        EXPECT_EQ(cards, row.cards);
        EXPECT_EQ(shown("btngroup_camera_list_expand"), row.expand);
        EXPECT_EQ(shown("btngroup_camera_list_add"), row.add);
        // The panel's own add button stays.
        EXPECT_TRUE(shown("btn_device_list_add"));
    }
}

TEST_F(DevicePage, TheAddButtonsStartTheWirelessSetUp)
{
    list(1);
    load();
    // Both the panel's add button and the grid's add button must open the same tips dialog.
    for (const char *button : {"btn_device_list_add", "btngroup_camera_list_add"}) {
        SCOPED_TRACE(button);
        harness.click(at(button));
        EXPECT_TRUE(isOpen("dialog_wireless_connect_tips"));
        // The dialog is closed before the next button is clicked, so the second check cannot pass
        // on a dialog left open by the first.
        close("dialog_wireless_connect_tips");
    }
}

TEST_F(DevicePage, ACardsMenuOffersDisconnectOnlyWhileOnlineAndAsksAboutThatCamera)
{
    // cam0 and cam1 are online and cam2 is offline.
    list(2, 1);
    load();
    EXPECT_EQ(menuValues("cam1"), QStringList({"disconnect", "remove"}));
    EXPECT_EQ(menuValues("cam2"), QStringList({"remove"}));
    // A key the registry does not know still gets the remove option, the same as an offline
    // camera.
    EXPECT_EQ(menuValues("unknown"), QStringList({"remove"}));

    const struct
    {
        const char *key;
        const char *option;
        const char *dialog;
    } rows[] = {{"cam1", "disconnect", "dialog_confirm_disconnect"},
                {"cam1", "remove", "dialog_confirm_remove_device"},
                {"cam2", "remove", "dialog_confirm_remove_device"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.key) + " " + row.option);
        const QString card = kCard + QLatin1String(row.key);
        // A right click inside the card's "_main" item opens that card's context menu. The option
        // item's name is built from the card and the option value.
        harness.click(at(card + "_main"), QPointF(20, 20), Qt::RightButton);
        harness.settle();
        QQuickItem *option = named(harness, card + "_menu_item_" + QLatin1String(row.option) + "_click");
        ASSERT_NE(option, nullptr);
        harness.click(option);
        harness.settle();
        EXPECT_TRUE(isOpen(row.dialog));
        // The confirm dialog must carry the key of the card its menu came from, not the controlled
        // camera's key.
        EXPECT_EQ(prop(row.dialog, "deviceKey").toString(), QLatin1String(row.key));
        close(row.dialog);
    }
}

// The grid over a stand-in that records the calls: a click on the selected
// card asks for nothing, one on another card for that camera, and a drop
// for the new order.
TEST(CameraList, OnlyAnotherCardChangesTheControlledCamera)
{
    // This test builds its own harness with no registry. The grid is driven by a QML object that
    // only records the calls made to it.
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    // The object lists two cards, starts with cam0 controlled, and appends one string per call to
    // calls. Each call builds a new array with concat, so every call changes the property's value.
    component.setData(R"qml(
        import QtQml
        QtObject {
            property var deviceGroupData: ["cam0", "cam1"].map(key => ({
                buttonKey: key, bgImageSource: "qrc:/res2/data/image/picture/device/W520.png",
                bottomTagText: key, topRightTagText: "", isOffline: false, isShowEnabled: false,
                badgeConfig: {} }))
            property string controlledDeviceKey: "cam0"
            property var calls: []
            function changeControlledDeviceKey(key) { calls = calls.concat(["change " + key]) }
            function moveDeviceBefore(moving, reference) { calls = calls.concat(["move " + moving + " " + reference]) }
        })qml",
                      QUrl(QStringLiteral("qrc:/test/VideoDeviceStandIn.qml")));
    std::unique_ptr<QObject> standIn(component.create());
    ASSERT_NE(standIn, nullptr) << component.errorString().toStdString();
    // Under the name videoDeviceVM, the grid binds to this recording object instead of a published
    // view model.
    harness.setContextProperty(QStringLiteral("videoDeviceVM"), standIn.get());
    QObject *root = harness.load("import QtQuick\nimport DeviceList\nCameraList { x: 16; y: 16 }", QSize(420, 200));
    ASSERT_NE(root, nullptr);
    harness.settle();

    // The card that is already controlled, cam0, records no call.
    harness.click(requireNamed(harness, kCard + "cam0"));
    EXPECT_EQ(plain(standIn->property("calls")).toStringList(), QStringList());
    harness.click(requireNamed(harness, kCard + "cam1"));
    // The reorder is invoked directly on the grid's root, as a drop would, with the moving key
    // first and the reference key second.
    QMetaObject::invokeMethod(root, "outputReorder", Q_ARG(QString, "cam1"), Q_ARG(QString, "cam0"));
    EXPECT_EQ(plain(standIn->property("calls")).toStringList(), QStringList({"change cam1", "move cam1 cam0"}));
    // The grid is replaced before the scope ends. At scope end the recording object is destroyed
    // first, so the grid is no longer there to be bound to it.
    harness.load("import QtQuick\nItem {}");
    harness.settle();
}

// --- routing -----------------------------------------------------------------------------

TEST_F(DevicePage, EachRequestOpensItsDialogOrToastWithItsText)
{
    list(1);
    load();
    // The two SD-format rows set this view model's request status instead of emitting a signal.
    auto *info = qobject_cast<DeviceInfoVM *>(published("deviceInfoVM"));
    ASSERT_NE(info, nullptr);
    // Invoking a signal by name emits it. invokeMethod returns false if the source has no such
    // signal or the arguments do not fit, which fails the row. A failed ASSERT here leaves only
    // the lambda.
    const auto emitOn = [this](const char *source, const char *signal, QGenericArgument a = QGenericArgument(),
                               QGenericArgument b = QGenericArgument()) {
        QObject *object = published(source);
        ASSERT_NE(object, nullptr) << source;
        ASSERT_TRUE(QMetaObject::invokeMethod(object, signal, a, b)) << source << "." << signal;
    };
    const QString key = QStringLiteral("cam0");
    // These texts hold markup and an ampersand. The dialog and toast rows expect them back on the
    // item exactly as sent.
    const QString tips = QStringLiteral("<b>No card</b> & more");
    const QString message = QStringLiteral("<i>disk</i> full");
    // Each row names a request, the dialog or toast it must open, and optionally one property of
    // that item with its expected value. A null property means only visibility is checked.
    const struct
    {
        const char *what;
        std::function<void()> request;
        const char *opened;
        const char *property;
        QVariant value;
    } rows[] = {
        {"usb not connected", [&] { emitOn("videoDeviceVM", "sigShowUsbNotConnectedDlg", Q_ARG(QString, key)); },
         "dialog_usb_not_connected", nullptr, {}},
        {"usb connected", [&] { emitOn("videoDeviceVM", "sigShowUsbConnectedDlg", Q_ARG(QString, key)); },
         "dialog_usb_connected", "inputId", key},
        {"wireless tips", [&] { emitOn("videoDeviceVM", "sigShowWirelessConnectTipsDlg", Q_ARG(QString, key)); },
         "dialog_wireless_connect_tips", nullptr, {}},
        {"reconnect failed", [&] { emitOn("wirelessDeviceModel", "sigShowWirelessReconnectFailedToast"); },
         "toast_wireless_reconnect_failed", "intputText",
         "Wireless reconnection failed. Connect a USB cable and retry, or reconfigure Wi-Fi."},
        {"reset, restart",
         [&] { emitOn("deviceInfoVM", "sigShowResetResultDlg", Q_ARG(bool, true), Q_ARG(bool, true)); },
         "toast_reset_factory_completed_restart", "intputText",
         "Factory reset completed. The device will restart automatically."},
        {"reset, no restart",
         [&] { emitOn("deviceInfoVM", "sigShowResetResultDlg", Q_ARG(bool, true), Q_ARG(bool, false)); },
         "toast_reset_factory_completed", "intputText", "Factory reset completed"},
        {"reset failed",
         [&] { emitOn("deviceInfoVM", "sigShowResetResultDlg", Q_ARG(bool, false), Q_ARG(bool, true)); },
         "toast_reset_factory_failed", "intputText", "Failed to restore factory settings"},
        {"format done", [&] { info->setSdFormatReqSta(RequestSta::Succeeded); }, "toast_format_sd_completed",
         "intputText", "SD card formatted successfully."},
        {"format failed", [&] { info->setSdFormatReqSta(RequestSta::Failed); }, "toast_format_sd_failed",
         "intputText", "Failed to format SD card."},
        {"live failed", [&] { emitOn("liveVM", "sigLiveStartFailed"); }, "toast_live_start_error", "intputText",
         "Streaming failed. Please check your network or streaming configuration."},
        {"low power", [&] { emitOn("ptzDeviceOptVM", "sigShowElectricEnoughToast"); }, "toast_electric_enough",
         "intputText", "Insufficient USB power will reduce the light brightness"},
        {"weak network", [&] { emitOn("ptzDeviceOptVM", "sigShowWeakNetworkToast"); }, "toast_weak_network",
         "intputText", "Poor network or device performance may cause lag"},
        {"firewall", [&] { emitOn("previewVM", "sigShowFirewallWarningDlg"); }, "dialog_firewall_warning", nullptr,
         {}},
        {"sd record dialog",
         [&] {
             emitOn("sdCardOptVM", "sigShowSdCardRecordAbnormalDlg", Q_ARG(QString, key), Q_ARG(QString, tips));
         },
         "dialog_sd_card_record", "text", tips},
        {"sd record toast",
         [&] {
             emitOn("sdCardOptVM", "sigShowSdCardRecordAbnormalToast", Q_ARG(QString, key), Q_ARG(QString, tips));
         },
         "comp_sd_card_record_toast", "text", tips},
        {"upgrade abnormal",
         [&] {
             emitOn("firmwareUpgradeVM", "sigShowFirmwareUpgradeAbnormalDlg", Q_ARG(QString, key),
                    Q_ARG(QString, tips));
         },
         "dialog_firmware_upgrade_abnormal", "text", tips},
        {"download failed", [&] { emitOn("linkAppDownloadVM", "downloadFinished", Q_ARG(bool, false)); },
         "toast_link_app_download_failed", "intputText", "Download Failed"},
        {"beta notice",
         [&] { emitOn("VXGlobalSignalSlot", "sigShowBetaVersionNotice", Q_ARG(QString, QStringLiteral("Cam"))); },
         "dialog_beta_version_notice", nullptr, {}},
        {"not supported",
         [&] { emitOn("VXGlobalSignalSlot", "sigShowNotSupportDeviceNotice", Q_ARG(QString, QStringLiteral("Cam"))); },
         "dialog_not_support_device", nullptr, {}},
        {"remote tips",
         [&] {
             // The argument is a key, not display text: OpenTheFolder is shown as "Open Folder".
             emitOn("VXGlobalSignalSlot", "sigShowRemoteControlTips", Q_ARG(QString, QStringLiteral("OpenTheFolder")));
         },
         "toast_remote_control_tips", "intputText", "Open Folder"},
        {"screenshot",
         [&] {
             // Only the part of the path after its last slash reaches the toast's filename, here
             // s.png.
             emitOn("recordVM", "sigCanvasScreenshotSaved", Q_ARG(bool, true), Q_ARG(QString, QStringLiteral("/v/s.png")));
         },
         "toast_screenshot_saved", "filename", "s.png"},
        {"recording",
         [&] { emitOn("recordVM", "sigRecordFinish", Q_ARG(QString, QStringLiteral("/v/clip.mp4"))); },
         "toast_record_saved", "filename", "clip.mp4"},
        {"record error", [&] { emitOn("recordVM", "sigRecordError", Q_ARG(QString, message)); },
         "toast_record_error", "intputText", message},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // Each row must start with its item hidden, so an item left open by an earlier row stops
        // the test at once.
        ASSERT_FALSE(shown(row.opened));
        row.request();
        harness.settle();
        EXPECT_TRUE(shown(row.opened));
        if (row.property) {
            EXPECT_EQ(prop(row.opened, row.property), row.value);
        }
        // The item is closed and checked hidden before the next row starts.
        close(row.opened);
        EXPECT_FALSE(shown(row.opened));
    }
}

TEST_F(DevicePage, TheBetaNoticesAnswerIsLogged)
{
    list(1);
    load();
    // The browser object lives across both rows, so its URL count adds up. Cancel runs first and
    // must leave it at 0; confirm then brings it to 1. Swapping the rows would change the expected
    // counts.
    FakeBrowser browser;
    const struct
    {
        const char *button;
        const char *line;
        int pages;
    } rows[] = {
        {"dialog_beta_version_notice_cancel", "[DevicePage] beta version notice: ignored", 0},
        {"dialog_beta_version_notice_confirm", "[DevicePage] beta version notice: download page opened", 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.button);
        // A fresh log capture for each row means each answer's line is counted exactly once, on
        // its own.
        LogCapture log;
        QMetaObject::invokeMethod(published("VXGlobalSignalSlot"), "sigShowBetaVersionNotice",
                                  Q_ARG(QString, QStringLiteral("Cam")));
        harness.settle();
        ASSERT_TRUE(shown("dialog_beta_version_notice"));
        harness.click(at(row.button));
        EXPECT_FALSE(shown("dialog_beta_version_notice"));
        EXPECT_EQ(log.count(QtInfoMsg, row.line), 1);
        EXPECT_EQ(browser.urls().size(), row.pages);
    }
}

TEST_F(DevicePage, RequestsThatShowNothing)
{
    list(1);
    load();
    auto *info = qobject_cast<DeviceInfoVM *>(published("deviceInfoVM"));
    // Requesting is neither a success nor a failure status, so neither format toast may open.
    info->setSdFormatReqSta(RequestSta::Requesting);
    // A download that finished successfully and a screenshot that was not saved are the two other
    // requests expected to show nothing.
    emit qobject_cast<LinkAppDownloadVM *>(published("linkAppDownloadVM"))->downloadFinished(true);
    emit RecordVM::getInstance()->sigCanvasScreenshotSaved(false, QStringLiteral("/v/s.png"));
    harness.settle();
    for (const char *toast : {"toast_format_sd_completed", "toast_format_sd_failed", "toast_link_app_download_failed",
                              "toast_screenshot_saved"})
        EXPECT_FALSE(shown(toast)) << toast;
}

TEST_F(DevicePage, TheRecordersErrorAndTheNoticesShowTextAsWritten)
{
    list(1);
    load();
    emit RecordVM::getInstance()->sigRecordError(QStringLiteral("<b>disk</b> full"));
    emit RecordVM::getInstance()->sigRecordFinish(QStringLiteral("/v/<i>clip</i>.mp4"));
    harness.settle();
    // The error toast and the saved-file notice show their text as plain text. Markup in the
    // message or the path is displayed as written, not rendered.
    EXPECT_EQ(prop("toast_record_error_text", "textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(prop("toast_record_saved_filename", "textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(prop("toast_record_saved_path", "textFormat").toInt(), int(Qt::PlainText));
}

// --- the Wi-Fi set-up --------------------------------------------------------------------------

const char *const kSetUpDialogs[] = {"dialog_wireless_connect_password", "dialog_wireless_connect_retry",
                                     "dialog_connect_wifi", "dialog_wireless_connect_tips",
                                     "dialog_use_computer_wifi"};

TEST_F(DevicePage, AConnectedResultClosesEverySetUpDialog)
{
    list(1);
    load();
    // All five set-up dialogs are open at the same time before the result arrives.
    for (const char *dialog : kSetUpDialogs)
        open(dialog);
    // A single success result must close every one of them, whichever was open.
    emit wireless->sigConnectedResult(QStringLiteral("cam0"), true, QStringLiteral("HomeNet"));
    harness.settle();
    for (const char *dialog : kSetUpDialogs)
        EXPECT_FALSE(shown(dialog)) << dialog;
}

TEST_F(DevicePage, AFailedResultOffersARetryWithTheNetworkAndAMaskedPassPhrase)
{
    list(1);
    load();
    // What the result leaves out comes from the password dialog.
    const struct
    {
        const char *what;
        QString key, ssid, password;
        bool encrypted;
        QString expectedKey, expectedSsid, expectedPassword;
    } rows[] = {
        {"from the result", "cam0", "HomeNet", "s3cret pass", true, "cam0", "HomeNet", "s3cret pass"},
        {"from the password dialog", "", "", "", false, "typedKey", "TypedNet", "typed pass"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // The password dialog is filled the same way in every row. The retry dialog takes from it
        // whatever the result leaves empty, as in the second row.
        QQuickItem *password = at("dialog_wireless_connect_password");
        password->setProperty("deviceId", QStringLiteral("typedKey"));
        password->setProperty("wifiName", QStringLiteral("TypedNet"));
        password->setProperty("passwordValue", QStringLiteral("typed pass"));
        open("dialog_connect_wifi");
        open("dialog_wireless_connect_password");
        // The capture starts after the dialogs are opened, so it covers only the handling of the
        // failed result.
        LogCapture log;

        emit wireless->sigConnectedResult(row.key, false, row.ssid, row.password, row.encrypted);
        harness.settle();

        EXPECT_FALSE(shown("dialog_connect_wifi"));
        EXPECT_FALSE(shown("dialog_wireless_connect_password"));
        ASSERT_TRUE(shown("dialog_wireless_connect_retry"));
        EXPECT_EQ(prop("dialog_wireless_connect_retry", "deviceId").toString(), row.expectedKey);
        EXPECT_EQ(prop("dialog_wireless_connect_retry", "wifiName").toString(), row.expectedSsid);
        EXPECT_EQ(prop("dialog_wireless_connect_retry", "inputTitle").toString(), row.expectedSsid);
        EXPECT_EQ(prop("dialog_wireless_connect_retry", "pwdValue").toString(), row.expectedPassword);
        EXPECT_EQ(prop("dialog_wireless_connect_retry", "wiFiIsEncrypted").toBool(), row.encrypted);
        // The danger colour is read from the Theme.Color singleton through its functional and
        // danger objects. Each step is a var property and goes through plain.
        QObject *danger = plain(plain(harness.singleton("Theme", "Color")->property("functional"))
                                    .value<QObject *>()->property("danger")).value<QObject *>();
        EXPECT_EQ(prop("dialog_wireless_connect_retry", "customBorderColorStr").value<QColor>(),
                  danger->property("c2").value<QColor>());
        // The retry password field is checked as masked only for encrypted networks.
        if (row.encrypted) {
            EXPECT_TRUE(prop("input_wireless_retry_password", "isPassword").toBool());
        }
        // The pass phrase, whether it came from the result or from the password dialog, must
        // appear in no debug or info log line.
        EXPECT_TRUE(log.matching(QtDebugMsg, row.expectedPassword).isEmpty());
        EXPECT_TRUE(log.matching(QtInfoMsg, row.expectedPassword).isEmpty());
        close("dialog_wireless_connect_retry");
    }
}

TEST_F(DevicePage, AFailedSetUpNamesItsReasonInTheRetryDialog)
{
    list(1);
    load();
    const QString general = "Wi-Fi setup failed. Please check the network or password and try again. You may also "
                            "use a wired connection.";
    const QString generalOpen = "Wi-Fi setup failed. You can try again or use a wired connection.";
    const QString tooLong = "Wi-Fi setup failed: the network name (up to 32 bytes) or the password (up to 64 bytes) "
                            "is too long for the camera.";
    // An empty reason picks the general text, and its wording depends on encryption. tooLong gives
    // the same text for open and encrypted networks.
    const struct
    {
        const char *reason;
        bool encrypted;
        QString text;
    } rows[] = {
        {"", true, general},
        {"", false, generalOpen},
        {"tooLong", true, tooLong},
        {"tooLong", false, tooLong},
        {"notSent", true,
         "Wi-Fi setup failed: the Wi-Fi settings could not be sent to the camera. Check the USB connection and try "
         "again."},
        {"notOnUsb", true,
         "Wi-Fi setup failed: the camera is no longer connected with its USB cable. Connect it and try again."},
        {"noLocalNetwork", false,
         "Wi-Fi setup failed: this computer is not connected to a network, so the camera cannot be found on it. "
         "Connect the computer to a network and try again, or use a wired connection."},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.reason) + (row.encrypted ? " encrypted" : " open"));
        // No password is sent, because only the reason text is under test here.
        emit wireless->sigConnectedResult(QStringLiteral("cam0"), false, QStringLiteral("HomeNet"), QString(),
                                          row.encrypted, QString::fromLatin1(row.reason));
        harness.settle();
        ASSERT_TRUE(shown("dialog_wireless_connect_retry"));
        // Encrypted and open networks each show their reason in a separate text item, so the row
        // picks the item by encryption.
        const char *text = row.encrypted ? "text_wireless_connect_retry_reason" : "text_wireless_connect_retry_open_reason";
        EXPECT_TRUE(shown(text));
        EXPECT_EQ(prop(text, "text").toString(), row.text);
        close("dialog_wireless_connect_retry");
    }
}

TEST_F(DevicePage, TheConfigurationRequestOffersTheComputersWifiWhenItHasOne)
{
    list(1);
    load();
    // With the computer on Wi-Fi and its network name known, the configuration request offers that
    // network instead of the network list.
    networks->setIsComputerUseWifi(true);
    networks->setHostWifiName(QStringLiteral("HomeNet"));
    emit wireless->sigShowConfigWifiDlg(QStringLiteral("cam0"), QStringLiteral("Front camera"),
                                        QStringLiteral("qrc:/res2/data/image/picture/device/W520.png"));
    harness.settle();
    ASSERT_TRUE(shown("dialog_use_computer_wifi"));
    EXPECT_FALSE(shown("dialog_connect_wifi"));
    EXPECT_EQ(prop("dialog_use_computer_wifi", "deviceId").toString(), QStringLiteral("cam0"));
    EXPECT_EQ(prop("dialog_use_computer_wifi", "deviceName").toString(), QStringLiteral("Front camera"));
    EXPECT_EQ(prop("dialog_use_computer_wifi", "wifiName").toString(), QStringLiteral("HomeNet"));
    // The dialog's property is named imageSoure, and the test reads it under that name.
    EXPECT_EQ(prop("dialog_use_computer_wifi", "imageSoure").toString(),
              QStringLiteral("qrc:/res2/data/image/picture/device/W520.png"));
}

TEST_F(DevicePage, WithoutTheComputersWifiTheCameraScansAndTheNetworkListOpens)
{
    // The camera comes through DeviceControlBed rather than list, so the scan request can reach
    // it. The wait ensures the registry knows its key before the page loads.
    const DeviceControlBed::Camera camera = DeviceControlBed::instance().add(wireless_test::kWireless, "W");
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry().getVideoDeviceByKey(camera.key).has_value(); }, kWaitMs));
    load();
    // With the computer not on Wi-Fi, the network list opens. The camera must also receive a scan
    // request, which is polled until it arrives.
    networks->setIsComputerUseWifi(false);
    emit wireless->sigShowConfigWifiDlg(camera.key, QStringLiteral("Camera"), QString());
    harness.settle();
    EXPECT_TRUE(shown("dialog_connect_wifi"));
    EXPECT_FALSE(shown("dialog_use_computer_wifi"));
    EXPECT_EQ(prop("dialog_connect_wifi", "deviceId").toString(), camera.key);
    EXPECT_TRUE(QTest::qWaitFor([&] { return wireless_test::requested(camera, wireless_test::kScanHead); }, kWaitMs));
}

TEST_F(DevicePage, TheLoadingBubblesFollowTheirFlags)
{
    list(1);
    load();
    const struct
    {
        const char *signal;
        const char *bubble;
    } rows[] = {{"isWirelessConnDlgLoadingChanged", "comp_wireless_conn_loading"},
                {"isWirelessDisconnDlgLoadingChanged", "comp_wireless_disconn_loading"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.signal);
        // Each value is sent twice in a row. The bubble must follow the value given, not toggle on
        // every signal.
        for (bool loading : {true, true, false, false}) {
            // The change signal is emitted directly with the flag value, without going through a
            // setter.
            QMetaObject::invokeMethod(wireless, row.signal, Q_ARG(bool, loading));
            harness.settle();
            EXPECT_EQ(shown(row.bubble), loading);
        }
    }
}

TEST_F(DevicePage, TheNetworkScanRunsOnlyWhileASetUpDialogIsOpen)
{
    list(1);
    load();
    QObject *timer = harness.find(QStringLiteral("timer_device_page_wireless_scan"));
    ASSERT_NE(timer, nullptr);
    // The scan timer repeats every 30000 ms and is stopped while no set-up dialog is open.
    EXPECT_EQ(timer->property("interval").toInt(), 30000);
    EXPECT_FALSE(timer->property("running").toBool());

    const struct
    {
        const char *dialog;
        bool scans;
    } rows[] = {{"dialog_wireless_connect_tips", true},
                {"dialog_connect_wifi", true},
                {"dialog_use_computer_wifi", true},
                {"dialog_wireless_connect_retry", true},
                {"dialog_wireless_connect_password", false},
                {"dialog_usb_connected", false}};
    // Four of the set-up dialogs start the scan. The password dialog and the USB-connected dialog
    // do not.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.dialog);
        open(row.dialog);
        EXPECT_EQ(timer->property("running").toBool(), row.scans);
        if (row.scans) {
            LogCapture log;
            // Firing the timer once must log exactly one of two lines: either a scan begins or the
            // local network check fails.
            fire(timer);
            EXPECT_EQ(log.count(QtInfoMsg, "to beginScanNetDevice") + log.count(QtInfoMsg, "isLocalNetOk false"), 1);
        }
        close(row.dialog);
        // Closing the dialog must stop the timer again before the next row opens its own.
        EXPECT_FALSE(timer->property("running").toBool());
    }
}

// --- the saved-file notices ------------------------------------------------------------------

TEST_F(DevicePage, ANoticeSplitsThePathAtItsLastSlashAndClosesAfterFourSeconds)
{
    list(1);
    load();
    const struct
    {
        QString path, filename, folder;
    } rows[] = {{"C:/a/b.png", "b.png", "C:/a"},
                {"/home/someone/Videos/TAVRO STUDIO/clip 1.mp4", "clip 1.mp4", "/home/someone/Videos/TAVRO STUDIO"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        for (const char *notice : {"toast_screenshot_saved", "toast_record_saved"}) {
            // Each notice is fed by its own signal: the screenshot notice by a successful
            // screenshot save, the recording notice by a finished recording.
            if (QLatin1String(notice) == QLatin1String("toast_screenshot_saved"))
                emit RecordVM::getInstance()->sigCanvasScreenshotSaved(true, row.path);
            else
                emit RecordVM::getInstance()->sigRecordFinish(row.path);
            harness.settle();
            ASSERT_TRUE(shown(notice));
            EXPECT_EQ(prop(notice, "filename").toString(), row.filename);
            EXPECT_EQ(prop(notice, "path").toString(), row.folder);
            // The notice exposes its close timer through the var property closeTimer_, which plain
            // unwraps into an object.
            QObject *timer = plain(prop(notice, "closeTimer_")).value<QObject *>();
            ASSERT_NE(timer, nullptr);
            EXPECT_TRUE(timer->property("running").toBool());
            EXPECT_EQ(timer->property("interval").toInt(), 4000);
            // Firing the 4000 ms timer directly stands in for waiting; the notice must then be
            // hidden.
            fire(timer);
            harness.settle();
            EXPECT_FALSE(shown(notice));
        }
    }
}

TEST_F(DevicePage, OpenFolderShowsTheSavedFile)
{
    list(1);
    load();
    TempDir dir;
    dir.write("Pictures/shot 1.png", "x");
    QStringList revealed;
    // The revealer records each path it is asked to show and reports success.
    VXGlobalSignalSlot::getInstance()->setFileRevealer([&](const QString &path) {
        revealed.append(path);
        return true;
    });
    emit RecordVM::getInstance()->sigCanvasScreenshotSaved(true, dir.path() + "/Pictures/shot 1.png");
    harness.settle();
    harness.click(at("toast_screenshot_saved_open_folder"));
    // The path must reach the revealer in native separators: backslashes on Windows, and unchanged
    // elsewhere.
    EXPECT_EQ(revealed, QStringList({QDir::toNativeSeparators(dir.path() + "/Pictures/shot 1.png")}));
}

} // namespace
