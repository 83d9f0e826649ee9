// Firmware versions from HID replies, and the comparison with the firmware
// servers through the link the upgrade manager installs.

#include "ModelManagerSupport.h"

#include <QJsonArray>

#include <optional>
#include <tuple>

using namespace model_test;

namespace {

// The firmware servers as the model manager reaches them.
struct FakeServers
{
    // Returned to every comparison request the model makes.
    bool answer = false;
    // Each comparison request in order: device type, version text and device key.
    QList<std::tuple<int, QString, QString>> asked;
    // Counts calls to the second callback; the start makes none in release mode and one otherwise.
    int testServerCalls = 0;
    // The object passed when the manager registers for server news.
    QObject *context = nullptr;
    // The callback registered with that object, kept so the test can invoke it as if news had
    // arrived.
    std::function<void()> onUpdated;

    // Installs the three callbacks through the manager's static setter; it has to run before
    // model(), since the manager registers for news as it is created.
    void install()
    {
        VXModelManager::setFirmwareUpgradeLink({
            [this](DeviceType type, const QString &version, const QString &deviceKey) {
                asked.append({int(type), version, deviceKey});
                return answer;
            },
            [this] { ++testServerCalls; },
            [this](QObject *receiver, std::function<void()> callback) {
                context = receiver;
                onUpdated = std::move(callback);
            },
        });
    }
};

// Each value is narrowed to one byte, so values above 127 keep only their low eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray data;
    for (int value : values)
        data.append(char(value));
    return data;
}

// A version-2 version reply from the chip with this type code.
QByteArray versionReply(int chipCode, std::uint16_t raw)
{
    // Byte 1 carries the chip code from bit 5 up over a low 1, and the raw version goes
    // little-endian in the last two bytes: 0x0123 ends in 0x23, 0x01 and reads back as "1.2.3".
    return bytes({9, 1 | (chipCode << 5), 0, 4, 0, 0, 0, 2, raw & 0xFF, raw >> 8});
}

QByteArray serialReply(const QByteArray &serial)
{
    // The byte after the header holds the serial's length: "SN99" gives a 12-byte reply.
    return bytes({9, 1, 0, 3, 0, 0, 0, int(serial.size())}) + serial;
}

// A version-1 version reply, cut to `size` bytes.
QByteArray v1VersionReply(int major, int minor, int patch, int size = 10)
{
    // Ten bytes whose last three are major, minor and patch; a smaller size cuts from the end.
    return bytes({7, 2, 9, 0, 0, 0, 0, major, minor, patch}).left(size);
}

} // namespace

TEST_F(ModelManagerTest, VersionRepliesSetThePartsTheirDeviceHasAndShortOnesAreDropped)
{
    FakeServers servers;
    servers.install();
    bus().plugCamera("1-1", kZeff, "Z1");
    bus().plugCamera("1-2", kOrbi, "O1");
    bus().plugCamera("1-3", kZ27tDual, "D1");
    bus().plugCamera("1-4", kW310, "W1", 0xFFA0);
    bus().plugCamera("1-5", kZ27t, "T1", 0xFFA0);
    // The support table passed to startUsb, with one more kZ27t entry ahead of the rest.
    QList<UsbSupportDevice> table = SupportDeviceConfig::getSupportDeviceList();
    table.prepend({kVendor, kZ27t, UsbSupportKind::Normal, 0xFFA0, 1, 1, 1, 0});
    startUsb(table);
    const QString z1 = key(kZeff, "Z1");
    const QString gone = key(kZeff, "GONE");
    // A scene listing z1 and a key with no device, whose version must stay as the file gives it.
    writeConfig("scene_1.json",
                QJsonObject{{"deviceList", QJsonArray{QJsonObject{{"order", 1}, {"serialNumber", z1}},
                                                      QJsonObject{{"order", 2}, {"serialNumber", gone},
                                                                  {"version", "9.9.9/9.9.9"}}}}});

    VXModelManager &m = model();
    ASSERT_EQ(m.getDeviceList().size(), 5);
    // The default configuration is release mode: no test-server call and no alpha upgrade
    // announcement.
    EXPECT_EQ(servers.testServerCalls, 0) << "release mode";
    EXPECT_TRUE(emitted.of("sigAlphaUpgrade").isEmpty());
    EXPECT_EQ(servers.context, &m);
    // No reply has come yet, so not all versions are read.
    EXPECT_FALSE(m.areAllVersionsRead());
    // Five cameras, four slots: make sure this one has one.
    m.updateDeviceSettingOrder({z1});

    struct Reply
    {
        const char *what;
        QString serial;
        std::uint16_t pid;
        QByteArray data;
        QList<QVariantList> announced;
        // Where the length given differs from the bytes handed in.
        std::optional<size_t> length = std::nullopt;
    };
    // Unread parts show as "255.255.255". Only the first five replies change anything; each later
    // one, with the wrong size, length, protocol or chip code, or for an unlisted camera,
    // announces nothing.
    const Reply replies[] = {
        {"part 0 of a two-part camera", "Z1", kZeff, versionReply(0, 0x0123),
         {{z1, "1.2.3/255.255.255", true}}},
        {"the sub-part of a three-part camera", "O1", kOrbi, versionReply(2, 0x0456),
         {{key(kOrbi, "O1"), "255.255.255/255.255.255/4.5.6", true}}},
        {"pid 225 with its second part unread keeps the servers' answer", "D1", kZ27tDual, versionReply(1, 0x0100),
         {{key(kZ27tDual, "D1"), "1.0.0/255.255.255", false}}},
        {"a chip code other than 0 to 2", "Z1", kZeff, versionReply(3, 0x0999), {}},
        {"a version-1 reply", "W1", kW310, v1VersionReply(1, 4, 2), {{key(kW310, "W1"), "1.4.2", false}}},
        {"a nine-byte version-1 reply", "W1", kW310, v1VersionReply(3, 3, 3, 9), {}},
        {"an eight-byte version-1 reply", "W1", kW310, v1VersionReply(3, 3, 3, 8), {}},
        {"a length beyond the bytes handed in", "W1", kW310, v1VersionReply(3, 3, 3, 9), {}, 10},
        {"a length short of the bytes handed in", "W1", kW310, v1VersionReply(3, 3, 3), {}, 9},
        {"a version-2 reply from a version-1 camera", "W1", kW310, versionReply(0, 0x0333), {}},
        {"a version-1 reply from a version-2 camera", "Z1", kZeff, v1VersionReply(3, 3, 3), {}},
        {"a seven-byte reply", "Z1", kZeff, versionReply(0, 0x0333).left(7), {}},
        {"a camera that is not listed", "GONE", kZeff, versionReply(0, 0x0777), {}},
    };
    for (const Reply &r : replies) {
        SCOPED_TRACE(r.what);
        emitted.clear();
        // A length that differs from the data goes through the invokable getVersionByHid;
        // otherwise the reply is parsed directly with its own size.
        if (r.length) {
            ASSERT_TRUE(QMetaObject::invokeMethod(&m, "getVersionByHid", Q_ARG(ushort, kVendor), Q_ARG(ushort, r.pid),
                                                  Q_ARG(QString, r.serial), Q_ARG(QByteArray, r.data),
                                                  Q_ARG(size_t, *r.length)));
        } else {
            m.parseHidVersionReply(r.data.constData(), std::uint8_t(r.data.size()), r.serial, r.pid, kVendor);
        }
        EXPECT_EQ(emitted.of("sigUpdateVersion"), r.announced);
        if (!r.announced.isEmpty()) {
            // The stored version matches the announced text.
            EXPECT_EQ(m.findDeviceSetting(key(r.pid, r.serial))->version, r.announced.first().value(1).toString());
        }
    }

    const VXDeviceSetting *orbi = m.findDeviceSetting(key(kOrbi, "O1"));
    EXPECT_EQ(orbi->partVersion0, "255.255.255");
    EXPECT_EQ(orbi->partVersion1, "255.255.255");
    EXPECT_EQ(orbi->partVersion2, "4.5.6");
    EXPECT_EQ(m.findDeviceSetting(z1)->partVersion0, "1.2.3");
    EXPECT_TRUE(m.findDeviceSetting(z1)->needUpgrade);
    // The slot record carries the same text as the device list.
    EXPECT_EQ(slotRecord(z1).version, "1.2.3/255.255.255");
    const QList<VXDeviceSetting> sceneDevices = m.getScenesMap().value(1).deviceList;
    EXPECT_EQ(sceneDevices.at(0).version, "1.2.3/255.255.255");
    // A scene entry changes only when a listed camera replies.
    EXPECT_EQ(sceneDevices.at(1).version, "9.9.9/9.9.9") << "no reply of a listed camera reached it";
    // Only the three version-2 replies that set a version were compared; the version-1 reply was
    // not.
    EXPECT_EQ(servers.asked, (QList<std::tuple<int, QString, QString>>{
                                 {200, "1.2.3/255.255.255", z1},
                                 {192, "255.255.255/255.255.255/4.5.6", key(kOrbi, "O1")},
                                 {225, "1.0.0/255.255.255", key(kZ27tDual, "D1")},
                             }));

    // The camera that reports its version in one part.
    emitted.clear();
    // A one-part camera: part 0 alone makes its whole version.
    m.updateVersionPart(0, 0x0123, "T1", kZ27t, kVendor);
    EXPECT_EQ(emitted.of("sigUpdateVersion"), (QList<QVariantList>{{key(kZ27t, "T1"), "1.2.3", true}}));

    // A serial reply sets the shown serial and announces it.
    m.parseHidVersionReply(serialReply("SN99").constData(), 12, "O1", kOrbi, kVendor);
    EXPECT_EQ(emitted.of("sigUpdateShowSn"), (QList<QVariantList>{{key(kOrbi, "O1"), "SN99"}}));
    EXPECT_EQ(orbi->showSn, "SN99");

    // Both version fields copy the text unchanged.
    const VXDeviceLocalInfo info = VXModelManager::makeLocalInfo("1.2.3/4.5.6", z1);
    EXPECT_EQ(info.version, "1.2.3/4.5.6");
    EXPECT_EQ(info.displayVersion, "1.2.3/4.5.6");
    EXPECT_EQ(info.sn, z1);
}

TEST_F(ModelManagerTest, ServerNewsComparesEveryCameraAgainButKeepsVersionOneTexts)
{
    // Non-release mode with isUpdateRoot, read as the manager starts.
    writeConfig("appConfig.json", QJsonObject{{"ReleaseMode", false}, {"isUpdateRoot", true}});
    FakeServers servers;
    servers.install();
    bus().plugCamera("1-1", kZeff, "Z1");
    bus().plugCamera("1-2", kW310, "W1", 0xFFA0);
    startUsb();
    VXModelManager &m = model();
    // The start calls the test server once and announces the alpha upgrade once.
    EXPECT_EQ(servers.testServerCalls, 1);
    EXPECT_EQ(emitted.of("sigAlphaUpgrade").size(), 1);
    EXPECT_FALSE(m.areAllVersionsRead());

    const QString z1 = key(kZeff, "Z1");
    const QString w1 = key(kW310, "W1");
    m.parseHidVersionReply(v1VersionReply(1, 4, 2).constData(), 10, "W1", kW310, kVendor);
    m.updateVersionPart(0, 0x0123, "Z1", kZeff, kVendor);
    m.updateVersionPart(1, 0x0200, "Z1", kZeff, kVendor);
    // After W1's reply and both parts of Z1 every version is read.
    EXPECT_TRUE(m.areAllVersionsRead());

    emitted.clear();
    servers.asked.clear();
    ASSERT_TRUE(servers.onUpdated);
    servers.onUpdated();

    // The servers see nothing newer; "isUpdateRoot" offers the upgrade all
    // the same, except to the camera whose version comes whole.
    QMap<QString, QVariantList> announced;
    for (const QVariantList &arguments : emitted.of("sigUpdateVersion"))
        announced.insert(arguments.value(0).toString(), arguments);
    EXPECT_EQ(announced.size(), 2);
    EXPECT_EQ(announced.value(z1), (QVariantList{z1, "1.2.3/2.0.0", true}));
    EXPECT_EQ(announced.value(w1), (QVariantList{w1, "1.4.2", false}));
    // Only Z1 goes back to the servers; W1's version-1 text is announced as it is.
    EXPECT_EQ(servers.asked, (QList<std::tuple<int, QString, QString>>{{200, "1.2.3/2.0.0", z1}}));
    EXPECT_EQ(slotRecord(w1).version, "1.4.2");

    // An absent part reads as "0.0.0".
    m.zeroVersionPart(kZeff, kVendor, "Z1", 1);
    EXPECT_EQ(m.findDeviceSetting(z1)->version, "1.2.3/0.0.0");
}
