// The device options panel in the host that declares the device page's
// dialogs under the page's ids, over the program's real view models and
// registry with simulated cameras (a webcam, a wireless camera and a gimbal
// camera on USB). Where only the call matters, a recording stand-in takes
// a view model's place.

#include "app/code/QmlPublication.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/view_model/device/DeviceInfoVM.h"
#include "app/code/view_model/device/FirmwareUpgradeVM.h"
#include "app/code/view_model/device/PtzDeviceOptVM.h"
#include "app/code/view_model/device/UvcConfigVM.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"

#include "ItemLookup.h"
#include "support/FakeBrowser.h"
#include "support/QmlHarness.h"
#include "viewmodel/UvcConfigVMSupport.h"

#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace uvc_vm_test;
using namespace tavro::test;

namespace {

// Product ids handed to plug() through show(); together with kWebcam they pick the three simulated
// cameras the tests control.
constexpr std::uint16_t kWirelessCamera = 0xDD;
constexpr std::uint16_t kGimbalCamera = 0xC0;

// A QML value as a plain variant (QML hands out JS values for var
// properties).
QVariant plain(const QVariant &value)
{
    // QML var properties reach C++ wrapped as QJSValue, so toList() or toMap() on them would come
    // back empty; they are unwrapped here, and any other variant is returned unchanged.
    if (value.userType() == qMetaTypeId<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

// The document load() puts in the window: it imports the Demo module from the resources and
// creates one DeviceOptHost as the root item.
const QByteArray kHost = "import QtQuick\nimport \"qrc:/qml/Demo\"\nDeviceOptHost {}";

// A module tree of the given groups, each {value, [module values]}.
QVariantList tree(std::initializer_list<std::pair<const char *, QStringList>> groups)
{
    // Each group becomes a map whose value and label both carry the group name, with an empty icon
    // and one {value} map per module. For example, tree({{"view", {"deviceMode"}}}) gives [{value:
    // "view", label: "view", icon: "", children: [{value: "deviceMode"}]}], which is what
    // tabValues() later reads back as "view".
    QVariantList list;
    for (const auto &[value, modules] : groups) {
        QVariantList children;
        for (const QString &module : modules)
            children.append(QVariantMap{{"value", module}});
        list.append(QVariantMap{{"value", QString::fromLatin1(value)}, {"label", QString::fromLatin1(value)},
                                {"icon", QString()}, {"children", children}});
    }
    return list;
}

// The SD-card view model's stand-in: its state as set, its calls recorded.
const QByteArray kSdStandIn = R"qml(
    import QtQml
    QtObject {
        property var sdCardRecordInfo: ({})
        property var sdRecordResolutions: []
        property var sdRecordFpsOptions: []
        property var sdRecordSegDurationOptions: []
        property var calls: []
        function record(text) { calls = calls.concat([text]) }
        function timedFetchSdInfo(key, start) { record("timedFetchSdInfo(" + key + "," + start + ")") }
        function changeSdRecordResolution(key, value) { record("changeSdRecordResolution(" + key + "," + value + ")") }
        function changeSdRecordFps(key, value) { record("changeSdRecordFps(" + key + "," + value + ")") }
        function changeSdRecordSegDuration(key, value) { record("changeSdRecordSegDuration(" + key + "," + value + ")") }
        function toggleRecord(key) { record("toggleRecord(" + key + ")") }
        signal sigShowSdCardRecordAbnormalDlg(string deviceKey, string errTips)
        signal sigShowSdCardRecordAbnormalToast(string deviceKey, string errTips)
    })qml";

// Each test gets its own harness, with the test bed, a bare registry and the published view models
// set up fresh in SetUp.
class DeviceOptPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bed and the registry come first; the publisher is created only after them, and the
        // four view models are then looked up by their context property names.
        bed();
        startBareRegistry();
        publisher = std::make_unique<QmlPublisher>(harness.engine(), nullptr);
        publishToQml(*publisher);
        info = qobject_cast<DeviceInfoVM *>(published("deviceInfoVM"));
        upgrade = qobject_cast<FirmwareUpgradeVM *>(published("firmwareUpgradeVM"));
        ptz = qobject_cast<PtzDeviceOptVM *>(published("ptzDeviceOptVM"));
        uvc = qobject_cast<UvcConfigVM *>(published("uvcConfigVM"));
        // qobject_cast gives null for a missing name or a wrong type; the assertion stops the test
        // before any of the pointers is used.
        ASSERT_TRUE(info && upgrade && ptz && uvc);
    }

    void TearDown() override
    {
        // Loading an empty document replaces the host, so its teardown handlers run first (the SD
        // test sees timedFetchSdInfo(,false) at this point). Only then is the blocking task pool
        // drained, and the test fails if tasks outlast kWaitMs.
        harness.load("import QtQuick\nItem {}");
        harness.settle();
        ASSERT_TRUE(blockingTaskPool().waitForDone(kWaitMs));
    }

    QObject *published(const char *name) const
    {
        // Null when the engine has no such context property, or when it holds no QObject.
        return harness.engine().rootContext()->contextProperty(QLatin1String(name)).value<QObject *>();
    }

    // Plugs the camera in, makes it the controlled one and loads the host.
    Camera show(std::uint16_t productId, const std::string &serial)
    {
        // The camera is plugged in and made the controlled one before the host loads, so the
        // panel's first bindings already see it.
        const Camera camera = plug(productId, serial);
        control(camera.key, camera.index);
        load();
        return camera;
    }

    void load()
    {
        // EXPECT rather than ASSERT: a failed load is recorded, but the test goes on. The window
        // is 900 by 1400, tall enough for the long status list.
        EXPECT_NE(harness.load(kHost, QSize(900, 1400)), nullptr);
        harness.settle();
    }

    // A stand-in in a view model's place, made from QML.
    QObject *standIn(const char *name, const QByteArray &qml)
    {
        // The component is destroyed when this function returns, but the object it created is kept
        // in standIns until the fixture goes. The context property replaces the published view
        // model under the same name, so it has to be set before load(), as the SD test does before
        // show().
        auto component = std::make_unique<QQmlComponent>(&harness.engine());
        component->setData(qml, QUrl(QStringLiteral("qrc:/test/StandIn.qml")));
        QObject *object = component->create();
        // The component's error text is printed when creation fails; the null object is still
        // stored and published.
        EXPECT_NE(object, nullptr) << component->errorString().toStdString();
        standIns.emplace_back(object);
        harness.setContextProperty(QLatin1String(name), object);
        return object;
    }

    QQmlPropertyMap *treeStandIn(const QVariantList &groups)
    {
        // Replaces deviceModuleConfigVM with a map holding only controlledDeviceModules; a
        // following load() rebuilds the tabs from it.
        auto *map = new QQmlPropertyMap;
        map->insert(QStringLiteral("controlledDeviceModules"), groups);
        standIns.emplace_back(map);
        harness.setContextProperty(QStringLiteral("deviceModuleConfigVM"), map);
        return map;
    }

    // Writes keys into the controlled camera's snapshot as its signals would.
    void patch(const QJsonObject &keys)
    {
        // The whole snapshot is copied, the given keys are overwritten or added, and it is written
        // back in one setDeviceInfo call, so unnamed keys keep their values. For example,
        // patch({{"connectedSta", 0}}) changes only the connection state.
        QJsonObject snapshot = info->deviceInfo();
        for (auto it = keys.begin(); it != keys.end(); ++it)
            snapshot.insert(it.key(), it.value());
        info->setDeviceInfo(snapshot);
        harness.settle();
    }

    void selectTab(const QString &value)
    {
        // The tab is chosen by writing the panel's selectedTab_ directly, not by clicking on the
        // tab bar.
        at("comp_device_opt")->setProperty("selectedTab_", value);
        harness.settle();
    }

    QQuickItem *at(const QString &name) const { return requireNamed(harness, name); }
    bool exists(const QString &name) const { return named(harness, name) != nullptr; }
    bool shown(const QString &name) const { return shownNamed(harness, name); }
    // A missing item counts as not usable, instead of crashing.
    bool usable(const QString &name) const
    {
        QQuickItem *item = at(name);
        return item && item->isEnabled();
    }
    void click(const QString &name)
    {
        QQuickItem *item = at(name);
        // ASSERT in a void helper only returns from click(), and the calling test goes on with the
        // failure recorded.
        ASSERT_NE(item, nullptr);
        harness.click(item);
        harness.settle();
    }
    bool isOpen(const QString &dialog) const { return propertyOf(harness, dialog, "inputIsOpen").toBool(); }

    QStringList tabValues() const
    {
        QStringList values;
        // Tab values in tabOptions_ order, so each comparison also checks the order of the tabs.
        for (const QVariant &option : plain(propertyOf(harness, "comp_device_opt", "tabOptions_")).toList())
            values.append(option.toMap().value("value").toString());
        return values;
    }

    QmlHarness harness;
    std::unique_ptr<QmlPublisher> publisher;
    std::vector<std::unique_ptr<QObject>> standIns;
    // Not owned; these point at objects the engine's root context publishes.
    DeviceInfoVM *info = nullptr;
    FirmwareUpgradeVM *upgrade = nullptr;
    PtzDeviceOptVM *ptz = nullptr;
    UvcConfigVM *uvc = nullptr;
};

} // namespace

TEST_F(DeviceOptPanel, OneTabPerGroupOfTheTreeAndTheStatusTabCarriesTheUpgradeDot)
{
    const Camera webcam = show(kWebcam, "WEB");
    // Tabs come from the webcam's module tree, in the tree's order, with status last.
    EXPECT_EQ(tabValues(), (QStringList{"effects", "assistance", "status"}));
    const auto dot = [&] {
        const QVariantList options = plain(propertyOf(harness, "comp_device_opt", "tabOptions_")).toList();
        // The badge is read from the last option, which the expectation above places on the status
        // tab.
        return options.last().toMap().value("badgeConfig").toMap().value("isShow").toBool();
    };
    EXPECT_FALSE(dot());
    // The update flag in the snapshot alone turns the badge on.
    patch({{"isNeedUpdateFireware", true}});
    EXPECT_TRUE(dot());

    // A tree without a status group has no status tab.
    treeStandIn(tree({{"view", {"deviceMode"}}, {"effects", {"focus"}}}));
    load();
    EXPECT_EQ(tabValues(), (QStringList{"view", "effects"}));
}

TEST_F(DeviceOptPanel, PrivacyModeDisablesTheEffectTabsAndTheHeadRowsOnly)
{
    const Camera gimbal = show(kGimbalCamera, "GIMBAL");
    // The camera's current control config, or a default one if it has none, is changed only in its
    // mode and pushed through the registry. DeviceMode(2) is the mode the test's name calls
    // privacy mode.
    DeviceCtrlConfig config = registry().getVideoDeviceByKey(gimbal.key)->getDeviceCtrlConfig().value_or(DeviceCtrlConfig());
    config.deviceMode = DeviceMode(2);
    registry().updateDeviceCtrlConfig(gimbal.key, config);
    harness.settle();
    selectTab("view");
    // In the view tab only the mode row stays usable; the other head rows are disabled one by one,
    // not through the loader.
    EXPECT_TRUE(usable("loader_device_opt_view"));
    EXPECT_TRUE(usable("row_each_opt_modules_deviceMode"));
    EXPECT_FALSE(usable("row_each_opt_modules_cloudControl"));
    EXPECT_FALSE(usable("row_each_opt_modules_presetPos"));
    for (const char *tab : {"effects", "assistance"}) {
        SCOPED_TRACE(tab);
        selectTab(QLatin1String(tab));
        // In these tabs the whole loader is disabled, not single rows.
        EXPECT_FALSE(usable(QStringLiteral("loader_device_opt_") + tab));
    }
    selectTab("status");
    // The status tab is left enabled in this mode.
    EXPECT_TRUE(usable("loader_device_opt_status"));
}

TEST_F(DeviceOptPanel, ADisconnectedCameraShowsTheNoticeInItsSettingTabsAndItsStatusAlways)
{
    show(kWirelessCamera, "WIRELESS");
    // connectedSta 0 marks the camera as disconnected; the setting tabs then show the notice in
    // place of their loader.
    patch({{"connectedSta", 0}});
    for (const char *tab : {"view", "effects", "assistance"}) {
        SCOPED_TRACE(tab);
        selectTab(QLatin1String(tab));
        EXPECT_TRUE(shown("comp_dis_connected"));
        EXPECT_FALSE(shown(QStringLiteral("loader_device_opt_") + tab));
    }
    selectTab("status");
    EXPECT_FALSE(shown("comp_dis_connected"));
    EXPECT_TRUE(shown("comp_wifi_info"));
    EXPECT_TRUE(shown("comp_device_remove"));
    // Reset to factory needs a connection; it becomes usable again once connectedSta is 1.
    EXPECT_FALSE(usable("btn_device_remove_reset_factory"));
    patch({{"connectedSta", 1}});
    EXPECT_TRUE(usable("btn_device_remove_reset_factory"));
}

TEST_F(DeviceOptPanel, FoldingTakesTheColourRowsAwayAndTheWiredStatusFillsTheList)
{
    show(kWebcam, "FOLD");
    selectTab("effects");
    // Each state of exposureSectionOpen is tried: when closed, the colour and anti-flicker
    // components are not created at all, and their row shrinks to height 0.
    for (bool open : {false, true}) {
        SCOPED_TRACE(open);
        uvc->setProperty("exposureSectionOpen", open);
        harness.settle();
        EXPECT_EQ(exists("comp_uvc_param_color"), open);
        EXPECT_EQ(exists("comp_uvc_advance_anti_flicker"), open);
        EXPECT_EQ(at("row_each_opt_modules_uvcParamColor")->height() > 0, open);
    }
    selectTab("status");
    QQuickItem *list = at("loader_device_opt_status");
    QQuickItem *row = at("row_each_opt_modules_wiredDeviceStatus");
    ASSERT_TRUE(list && row);
    // The wired status row is at least as tall as the status list around it.
    EXPECT_GE(row->height(), list->height());
    EXPECT_TRUE(shown("comp_wired_device_status"));
}

TEST_F(DeviceOptPanel, PlacedModulesShowWhereTheTreeNamesThem)
{
    show(kWirelessCamera, "PLACED");
    selectTab("status");
    // The wireless camera's own tree places the Wi-Fi info in the status tab.
    EXPECT_TRUE(shown("comp_wifi_info"));

    // A module without a view here takes no room.
    treeStandIn(tree({{"advanced", {"colorGradingSimple", "virtualPtz", "focusMode"}}}));
    load();
    selectTab("advanced");
    EXPECT_TRUE(exists("comp_virtual_ptz"));
    EXPECT_TRUE(exists("row_each_opt_modules_colorGradingSimple"));
    EXPECT_GT(at("row_each_opt_modules_colorGradingSimple")->height(), 0);
    // focusMode has no view in this group, so its row exists with height 0, while
    // colorGradingSimple gets real height.
    EXPECT_EQ(at("row_each_opt_modules_focusMode")->height(), 0);
}

TEST_F(DeviceOptPanel, InformationCardEditsTheNameAndGatesTheUpgradeButton)
{
    const Camera camera = show(kWirelessCamera, "INFO");
    selectTab("status");
    // An empty value shows as "--".
    EXPECT_EQ(propertyOf(harness, "desc_device_info_details_value_firmwareVersion", "text").toString(), "--");
    // The name is the only editable key, and only when the view model allows renaming: 1 key or 0.
    EXPECT_EQ(plain(propertyOf(harness, "desc_device_info_details", "inputEditableKeys")).toList().size(),
              info->canEditDeviceName() ? 1 : 0);

    patch({{"isNeedUpdateFireware", true}});
    const struct
    {
        int inserted;
        int type;
        int sta;
        bool enabled;
    } cases[] = {{1, 1, 1, true}, {1, 1, 0, false}, {1, 2, 1, true}, {1, 2, 0, true}, {0, 2, 1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.inserted << c.type << c.sta);
        patch({{"isUsbInserted", c.inserted}, {"connectedType", c.type}, {"connectedSta", c.sta}});
        selectTab("status");
        EXPECT_EQ(usable("desc_device_info_details_btn_firmwareVersion"), c.enabled);
    }

    // The "Upgrade" button locks the shown camera and opens the dialog.
    patch({{"isUsbInserted", 1}, {"connectedType", 1}, {"connectedSta", 1}});
    click("desc_device_info_details_btn_firmwareVersion");
    EXPECT_EQ(upgrade->upgradingDeviceKey(), camera.key);
    EXPECT_TRUE(isOpen("dialog_firmware_update"));

    // A naming failure shows, each time it changes to a text.
    for (const char *error : {"Name too long", "Name taken"}) {
        // Each new text shows the toast; closing it afterwards lets the next text show it again.
        // "intputText" is the property's name as the toast declares it.
        ptz->setDeviceNameError(QLatin1String(error));
        harness.settle();
        EXPECT_TRUE(shown("toast_device_info_name_error"));
        EXPECT_EQ(propertyOf(harness, "toast_device_info_name_error", "intputText").toString(), error);
        QMetaObject::invokeMethod(at("toast_device_info_name_error"), "close");
    }
    // The copy icon's success message.
    QMetaObject::invokeMethod(at("desc_device_info_details"), "iconClicked", Q_ARG(QString, QStringLiteral("packageSn")));
    harness.settle();
    EXPECT_TRUE(shown("toast_device_info_copied"));
}

TEST_F(DeviceOptPanel, TheInformationCardRenamesAndResetsTheCameraOnce)
{
    const Camera camera = show(kWirelessCamera, "RENAME");
    // The camera says it takes a name.
    registry().updateDeviceSupportRename(camera.key, true);
    harness.settle();
    selectTab("status");
    ASSERT_TRUE(info->canEditDeviceName());
    // Earlier commands are fetched and dropped, so aliases() below sees only the requests this
    // test causes.
    hidCommands(camera);
    // The text before '|' of an alias command is the same for any payload, so it serves as a
    // prefix to match alias requests.
    const QString head = hidCommand(VXHidCmdHelper::CMD_SET_DEVICE_ALIAS_VAL, 0).section(QLatin1Char('|'), 0, 0);
    // The alias requests the camera took, each as the name its payload
    // carries after its length byte.
    const auto aliases = [&] {
        QStringList sent;
        for (const QString &command : hidCommands(camera)) {
            if (!command.startsWith(head))
                continue;
            // Payload bytes are space-separated hex after '|'. The first gives the name length,
            // and bytes 1 to that length are the name. For example, "02 41 42" gives length 2 and
            // the name "AB", and a length of 0 gives an empty name. The loop also stops at the end
            // of the list.
            const QStringList bytes = command.section(QLatin1Char('|'), 1).split(' ', Qt::SkipEmptyParts);
            QByteArray name;
            for (qsizetype i = 1; i < bytes.size() && i <= bytes.first().toInt(nullptr, 16); ++i)
                name.append(char(bytes.at(i).toInt(nullptr, 16)));
            sent.append(QString::fromUtf8(name));
        }
        return sent;
    };
    const auto startEditing = [&] {
        // The field must have the focus right after the edit icon, or typed keys would not reach
        // it.
        click("desc_device_info_details_edit_deviceName");
        QQuickItem *field = at("desc_device_info_details_input_deviceName");
        EXPECT_TRUE(field && field->hasActiveFocus());
        return field;
    };

    // Typed and confirmed: the trimmed name, once.
    QQuickItem *field = startEditing();
    ASSERT_NE(field, nullptr);
    // Leading and trailing spaces are expected to be trimmed, and Return to send exactly one
    // request.
    field->setProperty("text", QStringLiteral("  Desk cam "));
    harness.key(Qt::Key_Return);
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(aliases(), QStringList{"Desk cam"});

    // The reset icon, pointed at and clicked, clears the alias; the edit it
    // ends sends nothing, although the panel takes the focus on the press.
    field = startEditing();
    field->setProperty("text", QStringLiteral("Other name"));
    // The pointer is moved onto the reset icon before it is clicked.
    harness.move(at("desc_device_info_details_reset_deviceName"));
    click("desc_device_info_details_reset_deviceName");
    EXPECT_FALSE(field->isVisible());
    // One request, with an empty name: the reset clears the alias, and the edit it ends sends no
    // second request.
    EXPECT_EQ(aliases(), QStringList{""});

    // Escape sends nothing.
    field = startEditing();
    field->setProperty("text", QStringLiteral("Not kept"));
    harness.key(Qt::Key_Escape);
    EXPECT_FALSE(field->isVisible());
    // No new request at all, since aliases() only sees commands sent after its previous call.
    EXPECT_TRUE(aliases().isEmpty());
}

TEST_F(DeviceOptPanel, SdBlocksFollowTheCardAndTheRecording)
{
    QObject *sd = standIn("sdCardOptVM", kSdStandIn);
    show(kWirelessCamera, "SD");
    selectTab("status");
    // Opening the status tab starts the timed fetch, with an empty key, as recorded.
    EXPECT_EQ(plain(sd->property("calls")).toStringList(), QStringList{"timedFetchSdInfo(,true)"});
    // Without a card: the warning and an empty bar.
    EXPECT_TRUE(shown("row_sd_info_not_inserted"));
    EXPECT_FALSE(shown("row_sd_info_space"));
    // Without a mounted card, the bar reads 0 percent and "More" is disabled.
    EXPECT_EQ(propertyOf(harness, "progress_sd_info_space", "inputProgressPercent").toDouble(), 0);
    EXPECT_FALSE(usable("btn_sd_info_more"));

    patch({{"sdCardInfo", QJsonObject{{"isMounted", true}, {"usedSpaceStr", "3 GB"}, {"spacePercent", 10}}}});
    EXPECT_TRUE(shown("row_sd_info_space"));
    // No total was given in the card info, and the total text then shows "0 GB".
    EXPECT_EQ(propertyOf(harness, "text_sd_info_total", "text").toString(), "0 GB");
    EXPECT_TRUE(usable("btn_sd_info_more"));

    selectTab("assistance");
    // No options reported yet: neither the rows nor the button.
    EXPECT_FALSE(usable("row_sd_recording_qty_resolution"));
    EXPECT_FALSE(usable("btn_sd_recording_qty_record"));
    sd->setProperty("sdRecordResolutions", QVariantList{QVariantMap{{"value", 1}, {"label", "1080P"}},
                                                        QVariantMap{{"value", 2}, {"label", "4K"}}});
    sd->setProperty("sdRecordFpsOptions", QVariantList{QVariantMap{{"value", 30}, {"label", "30 FPS"}}});
    sd->setProperty("sdCardRecordInfo", QVariantMap{{"sdRecordResolution", 1}, {"sdRecordFps", 30}});
    harness.settle();
    EXPECT_TRUE(usable("row_sd_recording_qty_resolution"));
    EXPECT_TRUE(usable("btn_sd_recording_qty_record"));
    // History cleared so that only the cascader's calls are compared.
    sd->setProperty("calls", QVariantList());
    // The stored resolution calls nothing; another one is sent.
    for (int value : {1, 2})
        QMetaObject::invokeMethod(at("cascader_sd_recording_qty_resolution"), "changed",
                                  Q_ARG(QVariant, QVariant(QVariantList{value})));
    // The value already stored (1) causes no call; only the change to 2 is sent.
    EXPECT_EQ(plain(sd->property("calls")).toStringList(), QStringList{"changeSdRecordResolution(,2)"});

    // Recording: the choices lock, the button stays and shows the time.
    sd->setProperty("sdCardRecordInfo", QVariantMap{{"sdRecordSta", 1}, {"recordTimeStr", "00:01:07"}});
    harness.settle();
    EXPECT_FALSE(usable("row_sd_recording_qty_resolution"));
    EXPECT_TRUE(usable("btn_sd_recording_qty_record"));
    EXPECT_EQ(propertyOf(harness, "btn_sd_recording_qty_record", "inputText").toString(), "00:01:07");
    selectTab("status");
    // While recording, the card's "More" button is locked too.
    EXPECT_FALSE(usable("btn_sd_info_more"));

    sd->setProperty("calls", QVariantList());
    harness.load("import QtQuick\nItem {}");
    harness.settle();
    // Unloading the host stops the timed fetch with start false.
    EXPECT_EQ(plain(sd->property("calls")).toStringList(), QStringList{"timedFetchSdInfo(,false)"});
}

TEST_F(DeviceOptPanel, TheRawPreviewHandsItsSinkOverAndTakesItBack)
{
    QObject *av = published("avDeviceManager");
    ASSERT_NE(av, nullptr);
    show(kWirelessCamera, "RAW");
    // The preview sits in the recording block, which needs a mounted card.
    patch({{"sdCardInfo", QJsonObject{{"isMounted", true}}}});
    selectTab("assistance");
    QQuickItem *video = at("video_sd_recording_qty_preview");
    ASSERT_NE(video, nullptr);
    // While the assistance tab shows, the manager's raw preview sink is the video item's own sink
    // and not null; leaving the tab sets it back to null.
    EXPECT_EQ(av->property("rawPreviewVideoSink").value<QObject *>(), video->property("videoSink").value<QObject *>());
    EXPECT_NE(av->property("rawPreviewVideoSink").value<QObject *>(), nullptr);
    selectTab("status");
    EXPECT_EQ(av->property("rawPreviewVideoSink").value<QObject *>(), nullptr);
}

TEST_F(DeviceOptPanel, TheFormatDialogStaysBusyUntilTheRequestEnds)
{
    show(kWirelessCamera, "FORMAT");
    patch({{"sdCardInfo", QJsonObject{{"isMounted", true}}}});
    selectTab("status");
    QQuickItem *dialog = at("dialog_confirm_format_sd");
    ASSERT_NE(dialog, nullptr);
    // The dialog is opened by its own open method, not from the panel.
    QMetaObject::invokeMethod(dialog, "open");
    harness.settle();
    click("dialog_confirm_format_sd_confirm");
    // Confirming keeps the dialog open and busy while the view model's request is running.
    EXPECT_TRUE(dialog->property("inputIsOpen").toBool());
    EXPECT_EQ(info->sdFormatReqSta(), RequestSta::Requesting);
    EXPECT_TRUE(propertyOf(harness, "dialog_confirm_format_sd_confirm", "inputIsLoading").toBool());
    // An ended request, here a failed one, closes the dialog.
    info->setSdFormatReqSta(RequestSta::Failed);
    harness.settle();
    // A closed dialog leaves the dialog layer, so it is asked directly.
    EXPECT_FALSE(dialog->property("inputIsOpen").toBool());
}

TEST_F(DeviceOptPanel, EveryRoundOfTheFormatDialogSendsOneFormatCommand)
{
    const Camera camera = show(kWirelessCamera, "FORMAT2");
    patch({{"sdCardInfo", QJsonObject{{"isMounted", true}}}});
    selectTab("status");
    QQuickItem *dialog = at("dialog_confirm_format_sd");
    ASSERT_NE(dialog, nullptr);
    // The exact format command text, with payload 0, is compared with each sent command.
    const QString format = hidCommand(VXHidCmdHelper::CMD_SET_SD_FORMAT_VAL, 0);
    // Earlier commands are dropped; the counts of 1 and then 0 below expect each call to return
    // only what was sent since the previous call.
    hidCommands(camera);
    const auto formats = [&] { return hidCommands(camera).count(format); };
    const auto open = [&] {
        QMetaObject::invokeMethod(dialog, "open");
        harness.settle();
    };
    const auto busy = [&] {
        // Busy means the confirm button both shows loading and refuses input.
        return propertyOf(harness, "dialog_confirm_format_sd_confirm", "inputIsLoading").toBool()
               && !at("dialog_confirm_format_sd_confirm")->isEnabled();
    };
    // Two clicks in quick succession, nothing run between them.
    const auto confirmTwice = [&] {
        QQuickItem *confirm = at("dialog_confirm_format_sd_confirm");
        // Clicked at the button's centre, twice, with no settling in between, so the second click
        // reaches the button before the first one's effects have run.
        const QPoint point = confirm->mapToScene(QPointF(confirm->width() / 2, confirm->height() / 2)).toPoint();
        QTest::mouseClick(confirm->window(), Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseClick(confirm->window(), Qt::LeftButton, Qt::NoModifier, point);
        harness.settle();
    };

    // A round that ends without a request, then one confirmed twice.
    open();
    // A cancelled round closes the dialog without a request.
    click("dialog_confirm_format_sd_cancel");
    ASSERT_FALSE(dialog->property("inputIsOpen").toBool());
    open();
    confirmTwice();
    EXPECT_TRUE(busy());
    // Two fast clicks still make exactly one format command.
    EXPECT_EQ(formats(), 1);

    // Closed while the camera formats and opened again: still busy.
    QMetaObject::invokeMethod(dialog, "close");
    harness.settle();
    open();
    // Reopening during the same request shows the busy state again, and more clicks send nothing.
    EXPECT_TRUE(busy());
    confirmTwice();
    EXPECT_EQ(formats(), 0);

    // The request ends and closes the dialog; the next round is one
    // request again.
    info->setSdFormatReqSta(RequestSta::Failed);
    harness.settle();
    EXPECT_FALSE(dialog->property("inputIsOpen").toBool());
    open();
    EXPECT_FALSE(busy());
    confirmTwice();
    EXPECT_TRUE(busy());
    EXPECT_EQ(formats(), 1);
}

TEST_F(DeviceOptPanel, TheUpgradeDialogShowsTheLockedCameraThroughTheUpgrade)
{
    const Camera camera = show(kWirelessCamera, "UPGRADE");
    // Locked without the cable: the request stays, also once the cable is in.
    // The stand-in camera sits on USB, and whether the registry already
    // counts its cable depends on which of its two plug reports came first.
    registry().updateDeviceIsUsbInserted(camera.key, false);
    upgrade->setUpgradeDevice(camera.key);
    QMetaObject::invokeMethod(at("dialog_firmware_update"), "open");
    // The dialog's page loads on its own time on a loaded machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown("text_firmware_update_connect_usb"); }, 10000));
    registry().updateDeviceIsUsbInserted(camera.key, true);
    harness.settle();
    // Inserting the cable after locking does not update the locked view; the notice stays.
    EXPECT_TRUE(shown("text_firmware_update_connect_usb"));
    // A new lock reads the camera again.
    upgrade->setUpgradeDevice(QString());
    upgrade->setUpgradeDevice(camera.key);
    harness.settle();
    EXPECT_FALSE(shown("text_firmware_update_connect_usb"));

    // The singleton's signals are emitted directly, in place of a real device reporting its
    // upgrade.
    HidConfigManage *hid = HidConfigManage::getInstance();
    const struct
    {
        UpgradeStatus status;
        bool upgradeButton;
        bool percent;
        bool failed;
        bool close;
    } states[] = {
        {UpgradeStatus::Idle, true, false, false, true},
        {UpgradeStatus::InProgress, false, true, false, false},
        {UpgradeStatus::InFailed, false, false, true, true},
    };
    for (const auto &s : states) {
        SCOPED_TRACE(int(s.status));
        // For InProgress a progress value is sent first, so the percent text has a value to show.
        if (s.status == UpgradeStatus::InProgress)
            emit hid->sigUpgradeProgressChanged(camera.key, 42);
        emit hid->sigUpgradeStatusChanged(camera.key, s.status);
        harness.settle();
        // upgradeStatusNum mirrors the status as an int; the assertion stops the loop if a status
        // did not arrive.
        ASSERT_EQ(upgrade->upgradeStatusNum(), int(s.status));
        EXPECT_EQ(shown("btn_firmware_update_upgrade"), s.upgradeButton);
        EXPECT_FALSE(shown("btn_firmware_update_ok"));
        EXPECT_EQ(shown("text_firmware_update_progress_percent"), s.percent);
        EXPECT_EQ(shown("text_firmware_update_progress_failed"), s.failed);
        EXPECT_EQ(shown("progress_firmware_update_cancel"), s.failed);
        EXPECT_EQ(propertyOf(harness, "dialog_firmware_update", "inputIsShowClose").toBool(), s.close);
    }
    // The failure's cancel icon gives up and unlocks: the dialog, without a
    // device, asks for the cable.
    click("progress_firmware_update_cancel");
    EXPECT_EQ(upgrade->upgradeStatusNum(), 0);
    EXPECT_TRUE(upgrade->upgradingDeviceKey().isEmpty());
    EXPECT_TRUE(shown("text_firmware_update_connect_usb"));

    // A success shows "OK", which unlocks and closes.
    upgrade->setUpgradeDevice(camera.key);
    // Success is reached through InProgress, and the view model then reports 2.
    emit hid->sigUpgradeStatusChanged(camera.key, UpgradeStatus::InProgress);
    emit hid->sigUpgradeStatusChanged(camera.key, UpgradeStatus::Succeeded);
    harness.settle();
    ASSERT_EQ(upgrade->upgradeStatusNum(), 2);
    click("btn_firmware_update_ok");
    EXPECT_FALSE(isOpen("dialog_firmware_update"));
    EXPECT_TRUE(upgrade->upgradingDeviceKey().isEmpty());

    // Closing by the close button cancels, in any state.
    upgrade->setUpgradeDevice(camera.key);
    QMetaObject::invokeMethod(at("dialog_firmware_update"), "open");
    harness.settle();
    // The close button cancels and unlocks, even with no upgrade running.
    click("dialog_firmware_update_close");
    EXPECT_FALSE(isOpen("dialog_firmware_update"));
    EXPECT_TRUE(upgrade->upgradingDeviceKey().isEmpty());
}

TEST_F(DeviceOptPanel, ARefusedStartOpensTheAbnormalDialogOverTheUpgrade)
{
    const Camera camera = show(kWirelessCamera, "BATTERY");
    // The cable is reported in, so the dialog gets past the cable notice before the refusal
    // arrives.
    registry().updateDeviceIsUsbInserted(camera.key, true);
    upgrade->setUpgradeDevice(camera.key);
    QMetaObject::invokeMethod(at("dialog_firmware_update"), "open");
    harness.settle();
    emit upgrade->sigShowFirmwareUpgradeAbnormalDlg(camera.key, QStringLiteral("Battery below 50%"));
    harness.settle();
    // The abnormal dialog opens on top; the upgrade dialog stays open under it, and the abnormal
    // dialog shows the refusal text unchanged.
    EXPECT_TRUE(isOpen("dialog_firmware_update"));
    EXPECT_TRUE(isOpen("dialog_firmware_upgrade_abnormal"));
    EXPECT_EQ(propertyOf(harness, "dialog_firmware_upgrade_abnormal", "text").toString(), "Battery below 50%");
}

TEST_F(DeviceOptPanel, TheBetaNoticeNamesTheCameraAndOpensTheEditionsPage)
{
    // The fake browser records each URL the app asks to open, in place of starting a real browser.
    FakeBrowser browser;
    show(kWirelessCamera, "BETA");
    QQuickItem *dialog = at("dialog_beta_version_notice");
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(dialog, "open");
    harness.settle();
    // The notice text has to include the controlled camera's display name.
    EXPECT_TRUE(propertyOf(harness, "text_beta_version_notice", "text").toString().contains(info->displayDeviceName()));
    QSignalSpy downloads(dialog, SIGNAL(downloadClicked()));
    click("dialog_beta_version_notice_confirm");
    // Confirming emits downloadClicked once, closes the dialog, and opens exactly one https page.
    EXPECT_EQ(downloads.count(), 1);
    EXPECT_FALSE(isOpen("dialog_beta_version_notice"));
    ASSERT_EQ(browser.urls().size(), 1);
    EXPECT_EQ(browser.lastUrl().scheme(), "https");
}
