// The device page's information view model over the real registry and
// device-control facade: the card's rows per device type, the firmware row
// and its copy, the handlers of the registry's change signals, the language
// change and the SD-card format request.

#include "DevicePageVMSupport.h"

#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/view_model/device/DeviceInfoVM.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSdCard.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>

#include <array>
#include <functional>
#include <memory>

using namespace device_page_test;
using tavro::test::LogCapture;

namespace {

// Collects one field from every row of the card, in row order; a row without that field adds an
// empty string, because an undefined QJsonValue reads as an empty string.
QStringList rowField(const DeviceInfoVM &vm, const char *field)
{
    QStringList values;
    for (const QJsonObject &row : vm.infoOptions())
        values.append(row.value(QLatin1String(field)).toString());
    return values;
}

// Returns the first row whose "key" matches, or an empty object, so a value read from a missing
// row compares as an empty string rather than failing.
QJsonObject rowOf(const DeviceInfoVM &vm, const QString &key)
{
    for (const QJsonObject &row : vm.infoOptions()) {
        if (row.value(QLatin1String("key")).toString() == key)
            return row;
    }
    return {};
}

// Reads the system clipboard, which is where copyDeviceInfo writes, so every copy check compares
// the whole text the card produced.
QString clipboardText()
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

// The name row shows this icon only while renaming is allowed; rows without an icon are expected
// to carry the bare "qrc" string instead.
const QString kEditIcon = QStringLiteral("qrc:res2/data/image/icon/live/icon_line_edit.svg");
const QString kCopyIcon = QStringLiteral("qrc:res2/data/image/icon/copy/blue.svg");

} // namespace

// Each non-empty slash-separated part that does not already start with a lowercase "v" gains one:
// "V1.0" becomes "vV1.0", while empty parts stay empty, so "1.0//2.0" keeps its double slash and
// "" stays "".
TEST(DeviceInfoVM, VersionPrefix)
{
    const struct
    {
        const char *version;
        const char *shown;
    } cases[] = {
        {"1.0.3", "v1.0.3"},       {"1.0.3/2.1.0", "v1.0.3/v2.1.0"}, {"v1.0.3", "v1.0.3"}, {"V1.0", "vV1.0"},
        {"", ""},                  {"1.0//2.0", "v1.0//v2.0"},      {"/1.0/", "/v1.0/"},  {"v1/2", "v1/v2"},
    };
    // The streamed input names the failing case, because several cases differ only in their
    // slashes.
    for (const auto &c : cases)
        EXPECT_EQ(DeviceInfoVM::withVersionPrefix(QString::fromLatin1(c.version)), QString::fromLatin1(c.shown))
            << c.version;
}

// One view model follows the registry while four cameras in turn become controlled; the expected
// rows, labels, icons and capability flags come only from each camera's type code and its rename
// support.
TEST(DeviceInfoVM, RowsAndFlagsFollowTheDeviceType)
{
    startFreshBareRegistry();
    English english;
    DeviceInfoVM vm;
    const struct
    {
        const char *key;
        int type;
        bool supportRename;
        QStringList rows;
        bool wireless;
        bool editable;
        // isHdrFpsLimited, supportsTrackEverything, supportsRollAxis,
        // supportsStabilization, supportsGestureYes
        std::array<bool, 5> capabilities;
    } cases[] = {
        {"WIRED", 0xE5, false, {"deviceName", "packageSn", "pid", "firmwareVersion"}, false, false, {}},
        {"WIRELESS", 0xDD, false, {"deviceName", "packageSn", "pid", "macAddress", "firmwareVersion"}, true, false, {}},
        {"GIMBAL", 0x116, true, {"deviceName", "packageSn", "pid", "firmwareVersion"}, false, true,
         {false, true, true, true, true}},
        {"HDR", 0x129, false, {"deviceName", "packageSn", "pid", "firmwareVersion"}, false, false,
         {true, false, false, false, false}},
    };
    // Pre-incremented, so the cameras get indexes 11 to 14; WIRED is 11 and WIRELESS is 12, and
    // the control calls after the loop reuse those numbers.
    int index = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // The expectations below show the name and package serial derived from the key ("Cam
        // WIRED", "PKG-WIRED").
        VideoDeviceInfo device = cameraRecord(QString::fromLatin1(c.key), c.type, ++index);
        device.setSupportRename(c.supportRename);
        registry().addVideoDevice(device);
        // The view model already exists, so a change of controlled device alone has to rebuild its
        // rows.
        control(device.getDeviceKey(), quint32(index));

        EXPECT_EQ(vm.deviceInfo().value("deviceKey").toString(), device.getDeviceKey());
        EXPECT_EQ(rowField(vm, "key"), c.rows);
        QStringList labels{"Name", "Series No.", "PID", "Firmware"};
        // Only the name row can carry the edit icon; the serial row always carries the copy icon,
        // and every other row carries "qrc".
        QStringList icons{c.editable ? kEditIcon : QStringLiteral("qrc"), kCopyIcon, "qrc", "qrc"};
        if (c.wireless) {
            // A wireless camera's MAC row is inserted at position 3, just before the firmware row,
            // in both labels and icons.
            labels.insert(3, "MAC Address");
            icons.insert(3, "qrc");
        }
        EXPECT_EQ(rowField(vm, "label"), labels);
        EXPECT_EQ(rowField(vm, "icon"), icons);
        // The PID reads as "0X" followed by four uppercase hex digits: for 0x116 the string is
        // "0x0116", which toUpper turns into "0X0116"; for 0xE5 it is "0X00E5".
        EXPECT_EQ(rowOf(vm, "pid").value("children").toString(),
                  QStringLiteral("0X%1").arg(c.type, 4, 16, QLatin1Char('0')).toUpper());
        EXPECT_EQ(rowOf(vm, "deviceName").value("children").toString(), QStringLiteral("Cam ") + c.key);
        EXPECT_EQ(rowOf(vm, "packageSn").value("children").toString(), QStringLiteral("PKG-") + c.key);
        // Wireless and editable depend only on the case's type code and rename flag; the five
        // capability flags are compared together in their listed order.
        EXPECT_EQ(vm.isWirelessDevice(), c.wireless);
        EXPECT_EQ(vm.canEditDeviceName(), c.editable);
        const std::array<bool, 5> flags{vm.isHdrFpsLimited(), vm.supportsTrackEverything(), vm.supportsRollAxis(),
                                        vm.supportsStabilization(), vm.supportsGestureYes()};
        EXPECT_EQ(flags, c.capabilities);
    }

    // The address row of a wireless camera follows the registry.
    control("WIRELESS", 12);
    // Only WIRELESS has an address row, so it is made controlled again before its address changes.
    registry().updateDeviceMacAddress("WIRELESS", "AA:BB:CC:00:11:22");
    EXPECT_EQ(rowOf(vm, "macAddress").value("children").toString(), "AA:BB:CC:00:11:22");

    // A camera that reports it can be renamed gets the edit icon.
    control("WIRED", 11);
    // Exactly one canEditDeviceNameChanged is expected for the change of rename support.
    QSignalSpy editable(&vm, &DeviceInfoVM::canEditDeviceNameChanged);
    registry().updateDeviceSupportRename("WIRED", true);
    EXPECT_EQ(editable.size(), 1);
    EXPECT_TRUE(vm.canEditDeviceName());
    EXPECT_EQ(rowOf(vm, "deviceName").value("icon").toString(), kEditIcon);
    // The rename flag swaps only the icon; the name row's value must survive the rebuild.
    EXPECT_EQ(rowOf(vm, "deviceName").value("children").toString(), "Cam WIRED") << "values kept";
    registry().updateDeviceSupportRename("WIRED", false);
    EXPECT_FALSE(vm.canEditDeviceName());
    // Withdrawing rename support puts the plain "qrc" icon back.
    EXPECT_EQ(rowOf(vm, "deviceName").value("icon").toString(), "qrc");
}

// The controlled camera's firmware row and update button, lookups by key for cameras that are not
// controlled, and the text the card copies.
TEST(DeviceInfoVM, FirmwareRowNewestVersionAndCopiedText)
{
    startFreshBareRegistry();
    English english;
    DeviceInfoVM vm;
    // Without rows the card copies as one line feed.
    EXPECT_TRUE(vm.copyDeviceInfo());
    EXPECT_EQ(clipboardText(), "\n");

    // SPARE is never controlled; it is read only through getInfoByKey.
    registry().addVideoDevice(cameraRecord("CAM", 0xE5, 3));
    registry().addVideoDevice(cameraRecord("SPARE", 0xE5, 4));
    control("CAM", 3);
    // The row shows the firmware with the "v" prefix; the button text stays empty while no update
    // is offered.
    EXPECT_EQ(rowOf(vm, "firmwareVersion").value("children").toString(), "v1.0.3");
    EXPECT_EQ(rowOf(vm, "firmwareVersion").value("btnText").toString(), "");
    EXPECT_EQ(vm.deviceInfo().value("newestVersion").toString(), "v1.2.0");
    EXPECT_EQ(vm.getInfoByKey("SPARE").value("newestVersion").toString(), "v1.2.0");
    EXPECT_EQ(vm.getInfoByKey("SPARE").value("deviceKey").toString(), "SPARE");
    // An empty key does not fall back to the controlled camera; it gives an empty object, just as
    // an unknown key does.
    EXPECT_TRUE(vm.getInfoByKey("").isEmpty()) << "even with a controlled camera";
    EXPECT_TRUE(vm.getInfoByKey("NOPE").isEmpty());

    registry().updateDeviceIsNeedUpdateFireware("CAM", true);
    EXPECT_EQ(rowOf(vm, "firmwareVersion").value("btnText").toString(), "Upgrade");
    EXPECT_EQ(vm.displayDeviceName(), "Cam CAM");

    // The overall version replaces the firmware's own; a newer offer is
    // stored as reported.
    FirmwareConfig firmware = *registry().getVideoDeviceByKey("CAM")->getFirmwareConfig();
    // A two-part overall version is prefixed part by part in the row: "2.1.0/3.0" becomes
    // "v2.1.0/v3.0".
    firmware.setMajorVer("2.1.0/3.0");
    firmware.setVersion(FirmwareConfig::kNewestVersionIndex, "1.3.0");
    registry().updateDeviceFirmwareConfig("CAM", firmware);
    EXPECT_EQ(rowOf(vm, "firmwareVersion").value("children").toString(), "v2.1.0/v3.0");
    EXPECT_EQ(vm.deviceInfo().value("newestVersion").toString(), "1.3.0");

    // A custom name overrides the device name both in displayDeviceName and in the name row.
    registry().updateCustomDeviceName("CAM", "Studio");
    EXPECT_EQ(vm.displayDeviceName(), "Studio");
    EXPECT_EQ(rowOf(vm, "deviceName").value("children").toString(), "Studio");
    EXPECT_TRUE(vm.copyDeviceInfo());
    // The copy has one "label:value" line per row, in row order, plus a final line feed, which is
    // why an empty card copies as "\n"; the firmware is copied without the "v" prefixes the row
    // shows.
    EXPECT_EQ(clipboardText(), "Name:Studio\nSeries No.:PKG-CAM\nPID:0X00E5\nFirmware:2.1.0/3.0\n\n");

    registry().updateDeviceIsNeedUpdateFireware("CAM", false);
    EXPECT_EQ(rowOf(vm, "firmwareVersion").value("btnText").toString(), "");
}

// Each change is applied first to OTHER, which must leave the snapshot untouched and unannounced,
// and then to CAM, which must write the returned value under the row's key.
TEST(DeviceInfoVM, HandlersPatchTheSnapshotOfTheirDeviceOnly)
{
    startFreshBareRegistry();
    registry().addVideoDevice(cameraRecord("CAM", 0xDD, 5));
    registry().addVideoDevice(cameraRecord("OTHER", 0xE5, 6));
    control("CAM", 5);
    DeviceInfoVM vm;
    ASSERT_EQ(vm.deviceInfo().value("deviceKey").toString(), "CAM");

    // Snapshot handlers match the key of the device the snapshot holds; Controlled handlers match
    // the controlled device's key. The two agree until GHOST becomes controlled.
    enum Test { Snapshot, Controlled };
    const struct Row
    {
        const char *name;
        Test test;
        const char *key;
        // Whether the change to CAM emits deviceInfoChanged; battery and charging are written
        // without an announcement once the first battery report has been made.
        bool announces;
        // Changes the device to a value that depends on `n`; returns the
        // snapshot's value the change should write.
        std::function<QJsonValue(const QString &deviceKey, int n)> change;
    } rows[] = {
        {"package serial", Snapshot, "packageSn", true,
         [](const QString &k, int n) {
             registry().updateDeviceSn(k, QString::number(n), SnType::PackageSn);
             return QJsonValue(QString::number(n));
         }},
        {"device serial", Snapshot, "deviceSn", true,
         [](const QString &k, int n) {
             registry().updateDeviceSn(k, QString::number(n), SnType::DeviceSn);
             return QJsonValue(QString::number(n));
         }},
        {"connection type", Snapshot, "connectedType", true,
         [](const QString &k, int n) {
             // Toggles between USB and Wi-Fi so that the written type always differs from the
             // current one.
             const auto type = registry().getVideoDeviceByKey(k)->getConnectedType() == ConnectedType::USB_CONNECTED
                                   ? ConnectedType::WIFI_CONNECTED
                                   : ConnectedType::USB_CONNECTED;
             registry().updateDeviceConnectedType(k, type, quint32(n));
             return QJsonValue(int(type));
         }},
        {"connection state", Snapshot, "connectedSta", true,
         [](const QString &k, int) {
             // Toggles between Connected and Init, so each call changes the state.
             const auto sta = registry().getVideoDeviceByKey(k)->getConnectedSta() == ConnectedSta::Connected
                                  ? ConnectedSta::Init
                                  : ConnectedSta::Connected;
             registry().updateDeviceConnectedSta(k, sta);
             return QJsonValue(int(sta));
         }},
        {"Wi-Fi", Snapshot, "connWifiInfo", true,
         [](const QString &k, int n) {
             WirelessNetworkInfo wifi;
             wifi.setSsid(QStringLiteral("net%1").arg(n));
             registry().updateDeviceConnWifiInfo(k, wifi);
             return QJsonValue(wifi.toJson());
         }},
        {"firmware version", Snapshot, "firmwareVersion", true,
         [](const QString &k, int n) {
             FirmwareConfig firmware;
             firmware.setFirmwareVersion(QStringLiteral("9.%1").arg(n));
             registry().updateDeviceFirmwareConfig(k, firmware);
             return QJsonValue(QStringLiteral("9.%1").arg(n));
         }},
        {"update offered", Snapshot, "isNeedUpdateFireware", true,
         [](const QString &k, int) {
             const bool offered = !registry().getVideoDeviceByKey(k)->getIsNeedUpdateFireware();
             registry().updateDeviceIsNeedUpdateFireware(k, offered);
             return QJsonValue(offered);
         }},
        {"SD card", Snapshot, "sdCardInfo", true,
         [](const QString &k, int n) {
             SDCardInfo card;
             // Shifting by 30 multiplies by 2^30, giving n GiB; for example, n = 36 gives 36 ×
             // 1073741824 bytes.
             card.totalSpace = qint64(n) << 30;
             registry().updateDeviceSdCardInfo(k, card);
             return QJsonValue(card.toJson());
         }},
        {"alias", Controlled, "customDeviceName", true,
         [](const QString &k, int n) {
             registry().updateCustomDeviceName(k, QStringLiteral("alias%1").arg(n));
             return QJsonValue(QStringLiteral("alias%1").arg(n));
         }},
        {"MAC address", Controlled, "macAddress", true,
         [](const QString &k, int n) {
             registry().updateDeviceMacAddress(k, QStringLiteral("00:00:00:00:00:%1").arg(n));
             return QJsonValue(QStringLiteral("00:00:00:00:00:%1").arg(n));
         }},
        {"USB plugged", Controlled, "isUsbInserted", true,
         [](const QString &k, int n) {
             registry().updateDeviceIsUsbInserted(k, n % 2);
             return QJsonValue(n % 2);
         }},
        {"settings", Controlled, "deviceCtrlConfig", true,
         [](const QString &k, int n) {
             DeviceCtrlConfig config;
             config.isHdrOpen = n % 2;
             config.rollAxisAngle = n;
             registry().updateDeviceCtrlConfig(k, config);
             return QJsonValue(config.toJson());
         }},
        {"battery", Controlled, "batteryLevel", false,
         [](const QString &k, int n) {
             // n stays well below 256 in this test, so the uchar cast does not wrap.
             registry().updateDeviceBatteryLevel(k, uchar(n));
             return QJsonValue(n);
         }},
        {"charging", Controlled, "isCharging", false,
         [](const QString &k, int n) {
             registry().updateDeviceIsCharging(k, n % 2);
             return QJsonValue(bool(n % 2));
         }},
    };

    // Snapshot and controlled device are one camera; another's changes pass
    // by. The camera has reported its battery once (that first report is
    // announced, see below).
    registry().updateDeviceBatteryLevel("CAM", 10);
    // n grows on every call, so each change writes a value that differs from the previous one and
    // from the other device's value.
    int n = 20;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QSignalSpy announced(&vm, &DeviceInfoVM::deviceInfoChanged);
        const QJsonObject before = vm.deviceInfo();
        row.change("OTHER", ++n);
        // The other camera's change must leave the snapshot exactly as it was.
        EXPECT_EQ(vm.deviceInfo(), before);
        EXPECT_EQ(announced.size(), 0);

        const QJsonValue written = row.change("CAM", ++n);
        EXPECT_EQ(vm.deviceInfo().value(row.key), written);
        // Only whether any announcement came is checked, not how many.
        EXPECT_EQ(announced.size() > 0, row.announces);
    }
    EXPECT_EQ(vm.batteryLevel(), vm.deviceInfo().value("batteryLevel").toInt());
    EXPECT_EQ(vm.isCharging(), vm.deviceInfo().value("isCharging").toBool());
    // Kept to show later that a battery report from CAM no longer reaches the getter once CAM is
    // not the controlled device.
    const uchar battery = vm.batteryLevel();

    // A controlled device without a record: the snapshot, rows and flags
    // stay, and the controlled device's handlers no longer write them.
    const QJsonObject snapshot = vm.deviceInfo();
    const QList<QJsonObject> options = vm.infoOptions();
    // GHOST has no record, so the earlier snapshot, rows and wireless flag all stay.
    control("GHOST", 99);
    EXPECT_EQ(vm.deviceInfo(), snapshot);
    EXPECT_EQ(vm.infoOptions(), options);
    EXPECT_TRUE(vm.isWirelessDevice());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QJsonValue written = row.change("CAM", ++n);
        // Snapshot handlers still follow CAM and write; Controlled handlers now follow GHOST and
        // leave CAM's values as they were before.
        if (row.test == Snapshot)
            EXPECT_EQ(vm.deviceInfo().value(row.key), written);
        else
            EXPECT_EQ(vm.deviceInfo().value(row.key), snapshot.value(row.key));
    }
    EXPECT_EQ(vm.batteryLevel(), battery);
}

// A camera that has not reported its battery yet gives the views nothing to
// show; the first report, even of 0 %, is shown, and so is a reported level
// when the camera becomes the controlled one again.
TEST(DeviceInfoVM, TheBatteryIsReportedOnlyOnceTheCameraSentIt)
{
    startFreshBareRegistry();
    registry().addVideoDevice(cameraRecord("CAM", 0xDD, 5));
    registry().addVideoDevice(cameraRecord("OTHER", 0xDD, 6));
    control("CAM", 5);
    DeviceInfoVM vm;
    // Before any report, the snapshot flags the battery as unreported and the getter gives 0.
    EXPECT_FALSE(vm.deviceInfo().value("batteryReported").toBool());
    EXPECT_EQ(vm.batteryLevel(), 0);

    // The first report is announced, later ones wait for the next
    // announcement.
    QSignalSpy announced(&vm, &DeviceInfoVM::deviceInfoChanged);
    // A 0 % report counts as a report, so a level of 0 alone cannot tell a report from no report.
    registry().updateDeviceBatteryLevel("CAM", 0);
    EXPECT_TRUE(vm.deviceInfo().value("batteryReported").toBool());
    EXPECT_EQ(vm.deviceInfo().value("batteryLevel").toInt(), 0);
    registry().updateDeviceBatteryLevel("CAM", 60);
    // The report of 60 is stored without its own announcement, so the spy still counts only the
    // first report.
    EXPECT_EQ(announced.size(), 1);

    // OTHER has never reported, so the flag clears; returning to CAM restores both the flag and
    // its last level of 60.
    control("OTHER", 6);
    EXPECT_FALSE(vm.deviceInfo().value("batteryReported").toBool());
    control("CAM", 5);
    EXPECT_TRUE(vm.deviceInfo().value("batteryReported").toBool());
    EXPECT_EQ(vm.batteryLevel(), 60);
}

// A null config and a config for another device both change nothing and announce nothing; each
// case leaves one info log line.
TEST(DeviceInfoVM, SettingsOfAnotherDeviceOrNoneAreLoggedAndIgnored)
{
    startFreshBareRegistry();
    registry().addVideoDevice(cameraRecord("CAM", 0xE5, 5));
    control("CAM", 5);
    DeviceInfoVM vm;
    QSignalSpy announced(&vm, &DeviceInfoVM::deviceInfoChanged);
    LogCapture log;
    registry().updateDeviceCtrlConfig("CAM", std::nullopt);
    registry().updateDeviceCtrlConfig("ELSEWHERE", DeviceCtrlConfig());
    EXPECT_EQ(announced.size(), 0);
    // The logs are matched by their exact text, so any rewording of these messages breaks the
    // test.
    EXPECT_EQ(log.count(QtInfoMsg, "[DeviceInfoVM] onDeviceCtrlConfigChanged: ignored, config is null"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[DeviceInfoVM] onDeviceCtrlConfigChanged: ignored, controlledDeviceKey=CAM"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[DeviceInfoVM] onDeviceCtrlConfigChanged: deviceKey=ELSEWHERE"), 1);
}

TEST(DeviceInfoVM, ALanguageChangeAnnouncesTheSnapshotBeforeTheRowsAreRebuilt)
{
    startFreshBareRegistry();
    registry().addVideoDevice(cameraRecord("CAM", 0xE5, 5));
    control("CAM", 5);
    DeviceInfoVM vm;
    // No translation yet: the labels read as their keys.
    ASSERT_EQ(rowField(vm, "label"), (QStringList{"DeviceName", "SeriesNo", "PID", "Firmware"}));

    QStringList labelsAtFirstAnnouncement;
    // The view model is the context object; only the first announcement's labels are recorded, so
    // later announcements cannot overwrite them.
    QObject::connect(&vm, &DeviceInfoVM::deviceInfoChanged, &vm, [&] {
        if (labelsAtFirstAnnouncement.isEmpty())
            labelsAtFirstAnnouncement = rowField(vm, "label");
    });
    // Constructing this switches the language, which triggers the announcement and then the
    // rebuild of the rows.
    English english;
    // At the first announcement the rows still hold the untranslated labels; only afterwards do
    // they read in English.
    EXPECT_EQ(labelsAtFirstAnnouncement, (QStringList{"DeviceName", "SeriesNo", "PID", "Firmware"}));
    EXPECT_EQ(rowField(vm, "label"), (QStringList{"Name", "Series No.", "PID", "Firmware"}));
}

TEST(DeviceInfoVM, SdFormatRequestDeviceModeAndResetResult)
{
    // The camera is added through the device-control bed, and the assertion requires it to be the
    // controlled one.
    const Camera camera = bed().add(kSwitchingCamera, "SD");
    ASSERT_EQ(registry().getControlledDeviceKey(), camera.key);
    DeviceInfoVM vm;
    DeviceControlManage *facade = DeviceControlManage::getInstance();
    QSignalSpy requestState(&vm, &DeviceInfoVM::sdFormatReqStaChanged);
    QSignalSpy loading(&vm, &DeviceInfoVM::isSdFormatDlgLoadingChanged);
    QSignalSpy open(&vm, &DeviceInfoVM::isSdFormatDlgOpenChanged);

    // The dialog is opened first so that its closing by the result can be observed.
    vm.setIsSdFormatDlgOpen(true);
    // The empty key sends the format to the controlled camera, as the recorded HID commands show;
    // changeDeviceMode is sent the same way.
    vm.formatSdCard(QString());
    EXPECT_EQ(vm.sdFormatReqSta(), RequestSta::Requesting);
    EXPECT_TRUE(vm.isSdFormatDlgLoading());
    vm.changeDeviceMode(QString(), int(DeviceMode::Privacy));
    // Both commands reach the camera in the order they were requested.
    EXPECT_EQ(hidCommands(camera), (QStringList{hidCommand(VXHidCmdHelper::CMD_SET_SD_FORMAT_VAL, 0),
                                                hidCommand(VXHidCmdHelper::CMD_SET_DEVICE_MODE_VAL, int(DeviceMode::Privacy))}));

    // Another device's result changes nothing.
    emit facade->sigSdFormatted("ELSEWHERE", RequestSta::Failed);
    EXPECT_EQ(vm.sdFormatReqSta(), RequestSta::Requesting);
    EXPECT_TRUE(vm.isSdFormatDlgOpen());

    // A failure for the controlled camera ends the loading state and closes the dialog.
    emit facade->sigSdFormatted(camera.key, RequestSta::Failed);
    EXPECT_EQ(vm.sdFormatReqSta(), RequestSta::Failed);
    EXPECT_FALSE(vm.isSdFormatDlgLoading());
    EXPECT_FALSE(vm.isSdFormatDlgOpen());

    // The same result again still closes a reopened dialog.
    vm.setIsSdFormatDlgOpen(true);
    requestState.clear();
    open.clear();
    emit facade->sigSdFormatted(camera.key, RequestSta::Failed);
    // An unchanged request state emits nothing, but the dialog is closed again, with one change to
    // false.
    EXPECT_EQ(requestState.size(), 0);
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0][0].toBool(), false);
    // Loading changed twice, on at the request and off at the first result; the repeated result
    // does not touch it.
    EXPECT_EQ(loading.size(), 2);

    QSignalSpy reset(&vm, &DeviceInfoVM::sigShowResetResultDlg);
    // The facade's reset result is passed on with both arguments, in the same order.
    emit facade->sigShowResetFactoryResult(true, false);
    ASSERT_EQ(reset.size(), 1);
    EXPECT_EQ(reset[0], (QList<QVariant>{true, false}));
}

TEST(DeviceInfoVM, QmlReadsTheRowsTheFlagsAndTheRequestState)
{
    startFreshBareRegistry();
    VideoDeviceInfo device = cameraRecord("CAM", 0xDD, 5);
    device.setBatteryLevel(80);
    registry().addVideoDevice(device);
    control("CAM", 5);
    DeviceInfoVM vm;
    // The QML check compares with 1, which the test relies on being Requesting's integer value.
    vm.setSdFormatReqSta(RequestSta::Requesting);
    QQmlEngine engine;
    // For this wireless camera there are five rows with the MAC at index 3, so index 4 is the
    // firmware row and index 1 is the serial row with the copy icon.
    const std::unique_ptr<QObject> object = createInQml(engine, "deviceInfoVM", &vm, R"(
        import QtQml
        QtObject {
            property int rows: deviceInfoVM.infoOptions.length
            property string firmware: deviceInfoVM.infoOptions[4].children
            property string icon: deviceInfoVM.infoOptions[1].icon
            property int battery: deviceInfoVM.batteryLevel
            property bool requesting: deviceInfoVM.sdFormatReqSta === 1
            property bool wireless: deviceInfoVM.isWirelessDevice
            property string pid: deviceInfoVM.deviceInfo.pid
        }
    )");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->property("rows").toInt(), 5);
    EXPECT_EQ(object->property("firmware").toString(), "v1.0.3");
    EXPECT_EQ(object->property("icon").toString(), kCopyIcon);
    EXPECT_EQ(object->property("battery").toInt(), 80);
    EXPECT_TRUE(object->property("requesting").toBool());
    EXPECT_TRUE(object->property("wireless").toBool());
    EXPECT_EQ(object->property("pid").toString(), "0X00DD");
}
