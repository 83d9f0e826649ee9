/*
 * Tests the smaller records that travel with a device: microphone, SD-card recording, wireless
 * network and UVC parameter view models, along with the configuring-network helper and the
 * registration of metatypes for queued signals. For the QObject-based records, the tests check
 * which notify signals the setters and assignment operators emit. AllSignals does this by
 * attaching one QSignalSpy to every notifying property that the class itself declares. Copies must
 * come out without a parent and equal to the source, both in JSON and in each declared property.
 * The last test sends every record type through a queued connection to a receiver on another
 * thread.
 */
#include "app/code/model/device/DeviceMicInfo.h"
#include "app/code/model/device/SDCardRecordInfo.h"
#include "app/code/model/device/UVCParamVM.h"
#include "app/code/model/device/VideoDeviceInfo.h"
#include "app/code/model/device/WirelessNetworkInfo.h"

#include <QDateTime>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// One spy per notifying signal of the object.
class AllSignals
{
public:
    // Starting at propertyOffset skips properties inherited from base classes such as objectName,
    // so only the class's own properties are watched; the spies attach to object, which must
    // outlive this helper.
    explicit AllSignals(const QObject *object)
    {
        const QMetaObject *meta = object->metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.hasNotifySignal())
                m_spies.push_back(std::make_unique<QSignalSpy>(object, property.notifySignal()));
        }
    }

    // Names of the properties whose signal fired, once per emission.
    QStringList fired() const
    {
        // Names are grouped spy by spy in property declaration order, not in emission order, so
        // expected lists must follow that order.
        QStringList names;
        for (const auto &spy : m_spies) {
            // The spy's signal text is a full signature; cutting at the first parenthesis leaves
            // the bare name, such as deviceMicTypeChanged.
            const QString name = QString::fromLatin1(spy->signal()).section(QLatin1Char('('), 0, 0);
            for (qsizetype i = 0; i < spy->count(); ++i)
                names.append(name);
        }
        return names;
    }

private:
    // QSignalSpy cannot be copied, so the spies are held through unique_ptr in the vector.
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

} // namespace

TEST(DeviceMicInfo, DefaultsAndJson)
{
    const DeviceMicInfo mic;
    // The mic type starts empty: its getter returns an optional without a value.
    EXPECT_FALSE(mic.getDeviceMicType());
    EXPECT_EQ(mic.getDeviceMicGain(), 0.0f);
    EXPECT_EQ(mic.getDeviceMicGainMin(), -3.0f);
    EXPECT_EQ(mic.getDeviceMicGainMax(), 3.0f);
    EXPECT_EQ(mic.getDeviceVolume(), 0.0f);
    EXPECT_TRUE(mic.getIsAutoGain());
    EXPECT_FALSE(mic.getIsMute());
    // With no type set, deviceMicType is left out of the six written keys; once set, it is written
    // as its enum number, 2 for ExternalMic.
    QJsonObject json = mic.toJson();
    EXPECT_FALSE(json.contains(QLatin1String("deviceMicType")));
    EXPECT_EQ(json.size(), 6);
    EXPECT_EQ(json.value(QLatin1String("deviceMicGainMin")).toDouble(), -3.0);
    EXPECT_EQ(json.value(QLatin1String("isAutoGain")), QJsonValue(true));

    DeviceMicInfo external;
    external.setDeviceMicType(DeviceMicType::ExternalMic);
    EXPECT_EQ(external.toJson().value(QLatin1String("deviceMicType")), QJsonValue(2));
}

TEST(DeviceMicInfo, AssignmentSignalsOnlyWhatDiffers)
{
    DeviceMicInfo source;
    source.setDeviceMicType(DeviceMicType::ExternalMic);

    DeviceMicInfo target;
    AllSignals emitted(&target);
    QSignalSpy typeSpy(&target, &DeviceMicInfo::deviceMicTypeChanged);
    // Assignment emits only for properties whose values differ: here just the type, and the signal
    // carries the new value.
    target = source;
    EXPECT_EQ(emitted.fired(), QStringList{QStringLiteral("deviceMicTypeChanged")});
    ASSERT_EQ(typeSpy.count(), 1);
    EXPECT_EQ(typeSpy[0][0].value<std::optional<DeviceMicType>>(), DeviceMicType::ExternalMic);
    // Assigning equal values again emits nothing, so the tally stays at one.
    target = source;
    EXPECT_EQ(emitted.fired().size(), 1);

    // Only isMute now differs; fired() still lists the earlier type signal first because it groups
    // by property.
    source.setIsMute(true);
    target = source;
    EXPECT_EQ(emitted.fired(), (QStringList{QStringLiteral("deviceMicTypeChanged"),
                                            QStringLiteral("isMuteChanged")}));

    // NaN never equals itself, so it always counts as a change.
    QSignalSpy gainSpy(&target, &DeviceMicInfo::deviceMicGainChanged);
    target.setDeviceMicGain(std::numeric_limits<float>::quiet_NaN());
    target.setDeviceMicGain(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(gainSpy.count(), 2);
    // Assignment uses the same comparison, so copying a NaN gain over a NaN gain emits once more,
    // making three.
    source.setDeviceMicGain(std::numeric_limits<float>::quiet_NaN());
    target = source;
    EXPECT_EQ(gainSpy.count(), 3);

    // Writes through the meta-object system go through the setters.
    QSignalSpy volumeSpy(&target, &DeviceMicInfo::deviceVolumeChanged);
    // setProperty returns true for a writable property and goes through the setter, so the second,
    // equal write emits nothing.
    EXPECT_TRUE(target.setProperty("deviceVolume", 0.5f));
    EXPECT_TRUE(target.setProperty("deviceVolume", 0.5f));
    EXPECT_EQ(volumeSpy.count(), 1);
    // Self-assignment through a reference emits nothing either.
    const DeviceMicInfo &same = target;
    target = same;
    EXPECT_EQ(volumeSpy.count(), 1);
}

TEST(DeviceMicInfo, CopiesHaveNoParentAndEqualValues)
{
    QObject owner;
    DeviceMicInfo original(&owner);
    original.setDeviceMicType(DeviceMicType::BuildInMic);
    original.setDeviceMicGain(1.5f);
    original.setDeviceMicGainMax(6.0f);
    original.setDeviceVolume(0.75f);
    original.setIsAutoGain(false);
    original.setIsMute(true);

    // Both copy construction and copy assignment into an optional give an object without the
    // original's parent, but with equal values.
    const DeviceMicInfo copy(original);
    EXPECT_EQ(copy.parent(), nullptr);
    EXPECT_EQ(copy.toJson(), original.toJson());
    std::optional<DeviceMicInfo> held;
    held = original;
    EXPECT_EQ(held->parent(), nullptr);
    EXPECT_EQ(held->toJson(), original.toJson());
}

TEST(SDCardRecordInfo, NewRecordAndJson)
{
    SDCardRecordInfo record;
    // A new record is not recording, shows 00:00:00 and writes only three keys; resolution and
    // frame rate appear only once set.
    EXPECT_EQ(record.getSdRecordSta(), RecordSta::NotRecording);
    EXPECT_EQ(record.getTotalRecordTime(), 0);
    EXPECT_EQ(record.getRecordTimeStr(), QStringLiteral("00:00:00"));
    EXPECT_EQ(record.toJson(), QJsonObject({{QLatin1String("sdRecordSegDuration"), 0},
                                            {QLatin1String("sdRecordSta"), 0},
                                            {QLatin1String("recordTimeStr"), QStringLiteral("00:00:00")}}));

    record.setSdRecordResolution(VideoResolution::Res1080P);
    record.setSdRecordFps(static_cast<VideoFps>(30));
    record.setSdRecordSegDuration(3600);
    struct Row
    {
        int seconds;
        const char *text;
    };
    // The JSON's recordTimeStr is built from totalRecordTime as hours:minutes:seconds: 3725 s is 1
    // h 2 min 5 s, giving 01:02:05; hours are not capped at two digits, so 360000 s gives
    // 100:00:00.
    for (const Row &row : {Row{3725, "01:02:05"}, Row{360000, "100:00:00"}, Row{59, "00:00:59"}}) {
        record.setTotalRecordTime(row.seconds);
        const QJsonObject json = record.toJson();
        EXPECT_EQ(json.value(QLatin1String("recordTimeStr")).toString(), QLatin1String(row.text));
        // Res1080P is written as 2, and the frame rate as its plain number.
        EXPECT_EQ(json.value(QLatin1String("sdRecordResolution")), QJsonValue(2));
        EXPECT_EQ(json.value(QLatin1String("sdRecordFps")), QJsonValue(30));
        EXPECT_EQ(json.value(QLatin1String("sdRecordSegDuration")), QJsonValue(3600));
    }
    // The stored text is carried along, not used.
    EXPECT_EQ(record.getRecordTimeStr(), QStringLiteral("00:00:00"));
}

TEST(SDCardRecordInfo, RecordingStateAndElapsedTime)
{
    SDCardRecordInfo record;
    AllSignals emitted(&record);

    // Not recording: the count does nothing.
    record.setLastRecordTime(1000);
    // While not recording, updateRecordTime moves neither the total nor the last stamp.
    record.updateRecordTime();
    EXPECT_EQ(record.getTotalRecordTime(), 0);
    EXPECT_EQ(record.getLastRecordTime(), 1000);

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // Entering Recording stamps the last record time with the current epoch second, checked
    // between two clock reads.
    record.setSdRecordSta(RecordSta::Recording);
    const qint64 started = record.getLastRecordTime();
    EXPECT_GE(started, before);
    EXPECT_LE(started, QDateTime::currentSecsSinceEpoch());

    // A second start keeps the first start time.
    record.setLastRecordTime(int(started - 100));
    record.setSdRecordSta(RecordSta::Recording);
    EXPECT_EQ(record.getLastRecordTime(), started - 100);

    // 100 seconds "ago": the count adds them and restamps.
    record.setTotalRecordTime(20);
    // The update adds now minus the stamp to the total and restamps with now: 20 + 100 gives at
    // least 120, more if the clock ticked meanwhile.
    record.updateRecordTime();
    EXPECT_GE(record.getTotalRecordTime(), 120);
    EXPECT_LE(record.getTotalRecordTime(), 120 + QDateTime::currentSecsSinceEpoch() - started);
    EXPECT_GE(record.getLastRecordTime(), started);

    // Snapshot of the setter signals so far; the update and state changes below must add only the
    // one setter call's signal.
    const QStringList setterSignals = emitted.fired();
    record.updateRecordTime();
    // Leaving Recording resets the total to 0; setting NotRecording when not recording keeps a
    // total of 7.
    record.setSdRecordSta(RecordSta::NotRecording);
    EXPECT_EQ(record.getTotalRecordTime(), 0);
    record.setTotalRecordTime(7);
    record.setSdRecordSta(RecordSta::NotRecording);
    EXPECT_EQ(record.getTotalRecordTime(), 7);
    // Neither the state nor the count signals; only the setters above did.
    EXPECT_EQ(emitted.fired(), setterSignals + QStringList{QStringLiteral("totalRecordTimeChanged")});
}

TEST(SDCardRecordInfo, CopyingEmitsNothing)
{
    SDCardRecordInfo source;
    source.setSdRecordResolution(VideoResolution::Res4K);
    source.setSdRecordFps(static_cast<VideoFps>(25));
    source.setSdRecordVideoFormat(static_cast<VideoFormat>(1));
    source.setSdRecordVideoBitrate(8000);
    source.setSdRecordAudioFormat(static_cast<AudioFormat>(2));
    source.setSdRecordAudioBitrate(128);
    source.setSdRecordAudioChannel(2);
    source.setSdRecordSegDuration(900);
    source.setRecordTime(5);
    source.setTotalRecordTime(3725);
    source.setRecordTimeStr(QStringLiteral("x"));
    source.setSdRecordSta(RecordSta::Recording);

    SDCardRecordInfo target;
    AllSignals emitted(&target);
    // Unlike DeviceMicInfo, assignment over a default record emits nothing at all, even though
    // every value differs.
    target = source;
    EXPECT_TRUE(emitted.fired().isEmpty());
    const SDCardRecordInfo copy(source);
    // Both the assigned record and the copy-constructed one must be parentless and match the
    // source in JSON and in every declared property read through the meta-object.
    for (const SDCardRecordInfo *record : {static_cast<const SDCardRecordInfo *>(&target), &copy}) {
        EXPECT_EQ(record->parent(), nullptr);
        EXPECT_EQ(record->toJson(), source.toJson());
        const QMetaObject *meta = record->metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            EXPECT_EQ(property.read(record), property.read(&source)) << property.name();
        }
    }
}

TEST(WirelessNetworkInfo, SignalLevelsAndIcons)
{
    struct Row
    {
        int strength;
        int level;
    };
    // Zero and negative strengths step down at -51, -66 and -76; positive ones from 1 step up at
    // 172, 187 and 207; for example -60 is level 2 and 180 is level 1.
    const Row rows[] = {
        {0, 3},    {-50, 3},  {-51, 2}, {-65, 2}, {-66, 1},  {-75, 1},  {-76, 0},  {-120, 0},
        {1, 0},    {171, 0},  {172, 1}, {186, 1}, {187, 2},  {206, 2},  {207, 3},  {255, 3},
    };
    // Icons are indexed by level and already carry the qrc: prefix.
    const char *icons[] = {
        "qrc:res2/data/image/icon/wifi/gray.svg",
        "qrc:res2/data/image/icon/wifi/wifi_1.svg",
        "qrc:res2/data/image/icon/wifi/wifi_2.svg",
        "qrc:res2/data/image/icon/wifi/wifi_3.svg",
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.strength);
        WirelessNetworkInfo network;
        network.setSignalStrength(row.strength);
        EXPECT_EQ(network.getSignalStrength(), row.strength);
        EXPECT_EQ(network.getSignalStrengthLevel(), row.level);
        EXPECT_EQ(network.getWifiLevelImg(), QLatin1String(icons[row.level]));
    }

    // Level and icon are set by setSignalStrength rather than worked out on read, so a fresh
    // record reports level 0 and an empty icon.
    const WirelessNetworkInfo fresh;
    EXPECT_EQ(fresh.getSignalStrengthLevel(), 0);
    EXPECT_TRUE(fresh.getWifiLevelImg().isEmpty());
    const QJsonObject json = fresh.toJson();
    // QJsonObject keeps its keys sorted, so this is all nine written keys in alphabetical order.
    EXPECT_EQ(json.keys(), (QStringList{QStringLiteral("bssid"), QStringLiteral("isConnected"),
                                        QStringLiteral("isEncrypted"), QStringLiteral("macAddress"),
                                        QStringLiteral("signalStrength"),
                                        QStringLiteral("signalStrengthLevel"), QStringLiteral("ssid"),
                                        QStringLiteral("ssidLen"), QStringLiteral("wifiLevelImg")}));
}

TEST(ConfiguringNetInfo, KnownNetworksByExactSsid)
{
    ConfiguringNetInfo info;
    info.configNetSta = 1;
    info.configuringSsid = QStringLiteral("home");
    // An empty SSID is ignored, and a second entry for the same SSID replaces the first rather
    // than adding one.
    info.setNetInfoConfig(QString(), true, false, QStringLiteral("ignored"));
    EXPECT_TRUE(info.netInfoMap.isEmpty());
    info.setNetInfoConfig(QStringLiteral("home"), true, true, QStringLiteral("first"));
    info.setNetInfoConfig(QStringLiteral("home"), false, false, QStringLiteral("second"));
    ASSERT_EQ(info.netInfoMap.size(), 1);

    NetInfo found;
    EXPECT_TRUE(info.findNetInfo(QStringLiteral("home"), found));
    EXPECT_FALSE(found.isSaved);
    EXPECT_FALSE(found.isEncrypted);
    EXPECT_EQ(found.psk, QStringLiteral("second"));

    // An unknown SSID leaves the caller's default: not saved, encrypted.
    NetInfo unknown;
    // Lookup is case-sensitive, so Home misses home, and a miss leaves the output argument
    // untouched.
    EXPECT_FALSE(info.findNetInfo(QStringLiteral("Home"), unknown));
    EXPECT_FALSE(unknown.isSaved);
    EXPECT_TRUE(unknown.isEncrypted);
    EXPECT_TRUE(unknown.psk.isEmpty());

    // A copy changed or cleared leaves the original alone.
    ConfiguringNetInfo copy = info;
    copy.setNetInfoConfig(QStringLiteral("home"), true, true, QStringLiteral("third"));
    copy.setNetInfoConfig(QStringLiteral("office"), true, true, QString());
    EXPECT_TRUE(info.findNetInfo(QStringLiteral("home"), found));
    EXPECT_EQ(found.psk, QStringLiteral("second"));
    EXPECT_EQ(info.netInfoMap.size(), 1);
    copy.clearNetInfo();
    EXPECT_TRUE(copy.netInfoMap.isEmpty());
    EXPECT_EQ(copy.configNetSta, 1);
    EXPECT_EQ(copy.configuringSsid, QStringLiteral("home"));
    EXPECT_EQ(info.netInfoMap.size(), 1);
}

TEST(UVCParamVM, SettersSignalChangesOnlyAndBulkFillIsSilent)
{
    UVCParamVM item;
    AllSignals emitted(&item);
    const QMetaObject *meta = item.metaObject();
    // Exactly eight declared properties, which the loop below reads in declaration order against
    // the UVCParameter fields in the same order.
    ASSERT_EQ(meta->propertyCount() - meta->propertyOffset(), 8);

    UVCParameter parameter{1, -10, 500, 250, 100, 5, 2, 7};
    // setFromParameter fills every field without emitting any notify signal.
    item.setFromParameter(parameter);
    EXPECT_TRUE(emitted.fired().isEmpty());
    const int expected[] = {1, -10, 500, 250, 100, 5, 2, 7};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(meta->property(meta->propertyOffset() + i).read(&item).toInt(), expected[i]);

    // Writing values equal to those already filled emits nothing, through either the setter or
    // setProperty.
    item.setVal(250);
    EXPECT_TRUE(item.setProperty("min", -10));
    EXPECT_TRUE(emitted.fired().isEmpty());
    QSignalSpy valSpy(&item, &UVCParamVM::valChanged);
    // Only a real change emits, once, with the new value as its argument.
    item.setVal(300);
    item.setVal(300);
    ASSERT_EQ(valSpy.count(), 1);
    EXPECT_EQ(valSpy[0][0].toInt(), 300);
    EXPECT_EQ(emitted.fired(), QStringList{QStringLiteral("valChanged")});
}

// The registry's signals carry these across threads.
class Carrier : public QObject
{
    Q_OBJECT
signals:
    // Takes one argument of each record type the registry passes, so a queued emission has to copy
    // each one through its registered metatype.
    void carried(VideoDeviceInfo device, QList<VideoDeviceInfo> devices, DeviceKeyIndexPair controlled,
                 std::optional<DeviceMicInfo> mic, std::optional<SDCardRecordInfo> record,
                 std::optional<DeviceCtrlConfig> config, std::optional<WirelessNetworkInfo> wifi,
                 ConnectedSta sta, ConnectedType type);
};

TEST(DeviceRecordMetaTypes, RegisteredByNameAndCarriedAcrossThreads)
{
    // Registers the records so that fromName can find them and queued connections can copy them.
    registerVideoDeviceMetaTypes();
    for (const char *name :
         {"VideoDeviceInfo", "QList<VideoDeviceInfo>", "DeviceKeyIndexPair", "ConnectedType", "ConnectedSta",
          "WirelessNetworkInfo", "std::optional<WirelessNetworkInfo>", "ConfiguringNetInfo",
          "std::optional<FirmwareConfig>", "std::optional<DeviceMicInfo>", "std::optional<SDCardInfo>",
          "std::optional<SDCardRecordInfo>", "std::optional<DeviceCtrlConfig>", "QList<PresetPosConfig>",
          "QList<PushPullParam>"}) {
        EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;
    }

    Carrier carrier;
    QThread thread;
    QObject receiver;
    // The receiver lives on the worker thread, so the queued lambda runs there and quits that
    // thread's event loop, which ends the thread and lets wait return.
    receiver.moveToThread(&thread);
    thread.start();
    VideoDeviceInfo device;
    device.setDeviceKey(QStringLiteral("1_2_3"));
    DeviceMicInfo mic;
    mic.setIsMute(true);
    // Written on the worker thread and read here only after wait has returned.
    QString receivedKey;
    bool receivedMute = false;
    QObject::connect(&carrier, &Carrier::carried, &receiver,
                     [&](VideoDeviceInfo d, QList<VideoDeviceInfo>, DeviceKeyIndexPair,
                         std::optional<DeviceMicInfo> m, std::optional<SDCardRecordInfo>,
                         std::optional<DeviceCtrlConfig>, std::optional<WirelessNetworkInfo>, ConnectedSta,
                         ConnectedType) {
                         receivedKey = d.getDeviceKey();
                         receivedMute = m && m->getIsMute();
                         QThread::currentThread()->quit();
                     },
                     Qt::QueuedConnection);
    // A default SDCardRecordInfo and DeviceCtrlConfig and an empty wifi optional must cross as
    // well.
    emit carrier.carried(device, {device}, {QStringLiteral("1_2_3"), 4}, mic, SDCardRecordInfo(),
                         DeviceCtrlConfig(), std::nullopt, ConnectedSta::Connected,
                         ConnectedType::USB_CONNECTED);
    // If the lambda never ran, the thread is stopped before the test fails, so the QThread is not
    // destroyed while still running.
    if (!thread.wait(10000)) {
        thread.quit();
        thread.wait();
        FAIL() << "the queued signal never arrived";
    }
    EXPECT_EQ(receivedKey, QStringLiteral("1_2_3"));
    EXPECT_TRUE(receivedMute);
}

#include "DeviceSubRecordsTest.moc"
