// The replies of network cameras: what each stores, signals and asks the
// camera again, fed as the network device manager delivers them, and a few
// answered end to end by the emulated camera.

#include "NetConfigTestSupport.h"

#include "app/code/controller/device/Filter.h"
#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/DeviceCtrlConfig.h"
#include "frameworks/qt/device/net_device/NetDeviceResp.h"
#include "frameworks/qt/device/net_device/state/NetDeviceDto.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <vector>

using namespace net_test;

namespace {

using R = NetDeviceResp;

// The requests the manager's image-parameter reload puts on the wire.
const QStringList kImageReload{"4/0/15", "4/0/17", "4/0/31", "4/0/33", "4/0/38", "4/0/23",
                               "4/0/21", "4/0/19", "4/0/25", "4/0/27", "4/0/29", "4/0/36"};

// Exercises how the network configuration manager handles camera replies, mostly by faking them
// through the device manager's response signal. SetUp turns each watched signal into a text line
// in `emitted`. `feed` delivers a reply and drains the event loop, so the stored record, the
// requests the reply triggers and the emitted lines can all be checked right afterwards. The table
// test runs its rows in order against one stored record, so later rows rely on what earlier rows
// left behind. The last test drives the emulated camera end to end.
class RepliesTest : public NetConfigTest
{
protected:
    void SetUp() override
    {
        // The base setup has to run first, since the managers and the verified camera must exist
        // before anything connects to them.
        NetConfigTest::SetUp();
        DeviceControlManage *dcm = DeviceControlManage::getInstance();
        // Every connection captures this appender by value, and the appender reaches into the
        // fixture; `listener` is the context object, so the connections are dropped when the
        // fixture is destroyed.
        const auto add = [this](const QString &line) { emitted.append(line); };
        QObject::connect(dcm, &DeviceControlManage::sigSdFormatted, &listener, [add](QString, RequestSta sta) {
            // The status goes out as its integer value; the rows expect "sdFormatted 2" after a
            // successful format and "sdFormatted 3" after a failed or unreadable one.
            add(QStringLiteral("sdFormatted %1").arg(int(sta)));
        });
        QObject::connect(dcm, &DeviceControlManage::sigUvcResetted, &listener,
                         [add](QString) { add("uvcResetted"); });
        QObject::connect(dcm, &DeviceControlManage::sigShowSdCardRecordAbnormalInfo, &listener,
                         [add](QString, SdRecordErrType err) { add(QStringLiteral("abnormal %1").arg(int(err))); });
        QObject::connect(dcm, &DeviceControlManage::sigResetFactoryResult, &listener,
                         [add](QString, bool ok, bool restart) {
                             // Both flags are printed as integers, so a successful reset that
                             // restarts reads "reset 1 1" and a refusal reads "reset 0 0".
                             add(QStringLiteral("reset %1 %2").arg(ok).arg(restart));
                         });
        QObject::connect(&net(), &NetConfigManage::sigSetDeviceAliasResult, &listener,
                         [add](QString, bool ok) { add(ok ? "aliasResult true" : "aliasResult false"); });
        QObject::connect(&net(), &NetConfigManage::sigDeviceAliasChanged, &listener,
                         [add](QString, QString alias) { add("alias " + alias); });
        QObject::connect(&net(), &NetConfigManage::sigSdRecordSupportVideoParamChanged, &listener,
                         [add](QString, QList<SupportVideoParam> list) {
                             QStringList params;
                             // Each parameter becomes width x height @ fps : bitrate, for example
                             // "1920x1080@30:8000".
                             for (const SupportVideoParam &p : list)
                                 params.append(QStringLiteral("%1x%2@%3:%4")
                                                   .arg(p.width)
                                                   .arg(p.height)
                                                   .arg(p.fps)
                                                   .arg(p.bitrate));
                             add("supportParams " + params.join(','));
                         });
        QObject::connect(&registry(), &VideoDeviceManage::sigDevicePullParamChanged, &listener,
                         [add](QString, QList<PushPullParam> list) {
                             QStringList names;
                             // Each quality becomes name@fps:min-default-max, for example
                             // "1080P@30:1000-4000-8000".
                             for (const PushPullParam &p : list)
                                 names.append(QStringLiteral("%1@%2:%3-%4-%5")
                                                  .arg(p.name)
                                                  .arg(p.fps)
                                                  .arg(p.minBitrate)
                                                  .arg(p.defaultBitrate)
                                                  .arg(p.maxBitrate));
                             add("pullParams " + names.join(','));
                         });
    }

    // The index chooses which camera the reply appears to come from; an index that no camera holds
    // lets a test show the reply is dropped.
    void feed(R cmd, const QByteArray &json, unsigned index)
    {
        emit manager->cmdRespRecvSig(index, int(cmd), json);
        // Handlers and the requests they send out may be queued, so they have to run before the
        // caller checks sent() or `emitted`.
        drainEvents();
    }
    void feed(R cmd, const QByteArray &json) { feed(cmd, json, verified->index); }

    // A record with no config yet reads as a default one, so checks can compare fields without
    // first testing the optional.
    DeviceCtrlConfig ctrl() { return stored(kVerifiedKey).getDeviceCtrlConfig().value_or(DeviceCtrlConfig()); }
    SDCardRecordInfo recording()
    {
        return stored(kVerifiedKey).getSdCardRecordInfo().value_or(SDCardRecordInfo());
    }

    // Signal lines in arrival order; the table loop clears this before every reply.
    QStringList emitted;
    // The receiver of the signal connections above: they end with the test,
    // which the managers outlive.
    QObject listener;
};

// One reply case: the reply to feed, the follow-up requests and signal lines it must produce, and
// optional hooks that run before and after it.
struct Row
{
    // `check` and `before` default to empty, so most rows give only the reply and the two expected
    // lists.
    Row(const char *name, R cmd, QByteArray json, QStringList requests, QStringList signalLines,
        std::function<void()> check = {}, std::function<void()> before = {})
        : name(name)
        , cmd(cmd)
        , json(std::move(json))
        , requests(std::move(requests))
        , signalLines(std::move(signalLines))
        , check(std::move(check))
        , before(std::move(before))
    {
    }

    const char *name;
    R cmd;
    QByteArray json;
    // What the camera is asked again, and the signals of the reply.
    QStringList requests;
    // Compared in order against `emitted`, so an extra or reordered signal fails the row.
    QStringList signalLines;
    // What the records hold afterwards; rows run in order.
    std::function<void()> check;
    // Runs before the events are drained and `emitted` is cleared, so any signals the setup itself
    // causes are not counted against the row.
    std::function<void()> before;
};

} // namespace

TEST_F(RepliesTest, EachReplyStoresSignalsOrAsksAgain)
{
    // A non-default filter lets the "image defaults" row show that the reply resets it to Default.
    registry().updateDeviceCurrentFilter(kVerifiedKey, FilterKey::Bright);
    // Builds a check closure; the rows show that charge values 1 and 2 store charging and 0 and 3
    // do not.
    const auto charging = [this](bool on) { return [this, on] { EXPECT_EQ(stored(kVerifiedKey).getIsCharging(), on); }; };
    const auto speedLow = [this](bool on) {
        return [this, on] { EXPECT_EQ(stored(kVerifiedKey).getSdCardInfo().value_or(SDCardInfo()).isSpeedLow, on); };
    };
    // Some results are worked out from the reply. A power-off reply with code 1 and val 15 stores
    // 900, which is 15 × 60. A reply with code 0 stores 0. A battery value of 55 is stored as 60.
    // The second recording setting has no default bitrate, so it reports 0. Two rows depend on the
    // rows before them: "failed time query" still sees 42, and "a bitrate short" still sees 1080P,
    // because those rejected replies leave the record as it was.
    const std::vector<Row> rows{
        {"charging", R::GetChargeStatus, R"({"code":0,"val":1})", {}, {}, charging(true)},
        {"not charging", R::GetChargeStatus, R"({"code":0,"val":0})", {}, {}, charging(false)},
        {"charged", R::GetChargeStatus, R"({"code":0,"val":2})", {}, {}, charging(true)},
        {"charge fault", R::GetChargeStatus, R"({"code":0,"val":3})", {}, {}, charging(false)},
        {"power-off in minutes", R::GetAutoShutdownTime, R"({"code":1,"val":15})", {}, {},
         [&] { EXPECT_EQ(ctrl().autoPowerOffTime, TimeType(900)); }},
        {"power-off disabled", R::GetAutoShutdownTime, R"({"code":0,"val":30})", {}, {},
         [&] { EXPECT_EQ(ctrl().autoPowerOffTime, TimeType(0)); }},
        {"battery", R::GetBatteryLevel, R"({"code":0,"val":55})", {}, {},
         [&] { EXPECT_EQ(stored(kVerifiedKey).getBatteryLevel(), 60); }},
        {"battery without val", R::GetBatteryLevel, R"({"code":0})", {}, {},
         [&] { EXPECT_EQ(stored(kVerifiedKey).getBatteryLevel(), 0); }},
        {"serial", R::GetBasicInfo, R"({"deviceName":"n","sn":"SN-77"})", {}, {},
         [&] { EXPECT_EQ(stored(kVerifiedKey).getPackageSn(), "SN-77"); }},
        {"image defaults", R::SetImageParam, R"({"code":0,"status":true})", kImageReload, {"uvcResetted"},
         [&] { EXPECT_EQ(stored(kVerifiedKey).getCurrentFilter(), FilterKey::Default); }},
        {"contrast set", R::SetImageParam, R"({"code":2,"status":true})", {"4/0/17"}, {}},
        {"kind without a parameter", R::SetImageParam, R"({"code":13,"status":true})", {}, {}},
        {"defaults refused", R::SetImageRestoreDefaultParams, R"({"status":false})", {}, {}},
        {"recording settings", R::GetSdcardRecordSupportParam,
         R"({"count":2,"widthList":["1920","1280"],"heightList":["1080","720"],"fpsList":["30","25"],)"
         R"("defaultBitrateList":["8000"]})",
         {}, {"supportParams 1920x1080@30:8000,1280x720@25:0"}},
        {"recording settings, a frame rate short", R::GetSdcardRecordSupportParam,
         R"({"count":2,"widthList":["1920","1280"],"heightList":["1080","720"],"fpsList":["30"]})", {}, {}},
        {"stream qualities", R::GetRistPushSupportParam,
         R"({"count":1,"widthList":["1920"],"heightList":["1080"],"fpsList":["30"],"maxBitrateList":["8000"],)"
         R"("defaultBitrateList":["4000"],"minBitrateList":["1000"]})",
         {}, {"pullParams 1080P@30:1000-4000-8000"}},
        {"stream qualities, a bitrate short", R::GetRistPushSupportParam,
         R"({"count":1,"widthList":["1280"],"heightList":["720"],"fpsList":["30"],"maxBitrateList":["8000"],)"
         R"("defaultBitrateList":["4000"],"minBitrateList":[]})",
         {}, {}, [&] { EXPECT_EQ(stored(kVerifiedKey).getPullParams().value(0).name, "1080P"); }},
        {"slow card, not recording", R::GetSdcardErrorStatus, R"({"code":1})", {}, {}, speedLow(true)},
        {"slow card while recording", R::GetSdcardErrorStatus, R"({"code":1})", {}, {"abnormal 1"}, {},
         [] { DeviceControlManage::getInstance()->updateSdRecordSta(kVerifiedKey, RecordSta::Recording); }},
        {"capacity low", R::GetSdcardErrorStatus, R"({"code":2})", {}, {"abnormal 2"}, speedLow(false),
         [] { DeviceControlManage::getInstance()->setSdCardSpeedLowConfig(kVerifiedKey, false); }},
        {"format failed", R::SetSdcardFormat, R"({"status":false})", {}, {"sdFormatted 3"}},
        {"format done", R::SetSdcardFormat, R"({"status":true})", {R"(10/0/0 {"sdcard_id":0})"}, {"sdFormatted 2"}},
        {"alias refused", R::SetDeviceAlias, R"({"status":false})", {}, {"aliasResult false"}},
        {"alias taken", R::SetDeviceAlias, R"({"status":true})", {"1/0/4"}, {"aliasResult true"}},
        {"alias", R::GetDeviceAlias, R"({"code":0,"val":"Desk"})", {}, {"alias Desk"}, [&] {
             // The alias reply stores the custom name and also marks the camera as able to be
             // renamed.
             EXPECT_EQ(stored(kVerifiedKey).getCustomDeviceName(), "Desk");
             EXPECT_TRUE(stored(kVerifiedKey).getSupportRename());
         }},
        {"station report", R::GetStaNetInfo, R"({"ssid":"Lab","rssi":-50,"macAddress":"AA:BB:CC:DD:EE:FF"})", {}, {},
         [&] {
             // One copy of the record serves both checks.
             const VideoDeviceInfo d = stored(kVerifiedKey);
             EXPECT_EQ(d.getConnWifiInfo().value_or(WirelessNetworkInfo()).getSsid(), "Lab");
             EXPECT_EQ(d.getMacAddress(), "AA:BB:CC:DD:EE:FF");
         }},
        {"failed set still asks again", R::SetDeviceMode, R"({"status":false})", {"1/1/0"}, {}},
        {"failed power-off set", R::SetAutoShutdownTime, R"({"code":-1})", {"0/0/6"}, {}},
        {"light set asks for the light it names", R::SetLedLightBrightness, R"({"code":0,"val":3})",
         {R"(2/0/9 {"led_light_type":3})"}, {}},
        {"microphone in use", R::GetMicrophoneInUse, R"({"code":2})", {R"(5/1/5 {"mic_type":2})"}, {}},
        {"mute set asks the microphone in use", R::SetMicMuteSta, R"({"status":true})",
         {R"(5/1/5 {"mic_type":2})"}, {}},
        {"recorded time", R::GetSdcardRecordDuration, R"({"code":42})", {}, {},
         [&] { EXPECT_EQ(recording().getTotalRecordTime(), 42); }},
        {"failed time query", R::GetSdcardRecordDuration, R"({"code":-1})", {}, {},
         [&] { EXPECT_EQ(recording().getTotalRecordTime(), 42); }},
        {"segment length", R::GetSdcardRecordMaxDuration, R"({"code":600})", {}, {},
         [&] { EXPECT_EQ(recording().getSdRecordSegDuration(), 600); }},
        {"failed segment query", R::GetSdcardRecordMaxDuration, R"({"code":-1})", {}, {},
         [&] { EXPECT_EQ(recording().getSdRecordSegDuration(), 600); }},
        {"unknown id", R(99), R"({"code":1})", {}, {}},
        {"reset", R::SetReset, R"({"status":true})", {}, {"reset 1 1"}},
        {"reset refused", R::SetReset, R"({"status":false})", {}, {"reset 0 0"}},
        // Unusable replies: only the three with a failure report say so.
        {"unreadable reset", R::SetReset, "not json", {}, {"reset 0 0"}},
        {"unreadable format", R::SetSdcardFormat, "{}", {}, {"sdFormatted 3"}},
        {"unreadable alias", R::SetDeviceAlias, "[1]", {}, {"aliasResult false"}},
        {"unreadable set", R::SetDeviceMode, "{}", {}, {}},
    };
    for (const Row &row : rows) {
        // Prefixes any failure with the row name, since every row shares the same assertions.
        SCOPED_TRACE(row.name);
        if (row.before)
            row.before();
        // Clearing after the drain limits the comparison to what the reply itself emits.
        drainEvents();
        emitted.clear();
        feed(row.cmd, row.json);
        // Each row expects only its own requests, so the list from sent() covers this row alone.
        EXPECT_EQ(sent(), row.requests);
        EXPECT_EQ(emitted, row.signalLines);
        if (row.check)
            row.check();
    }
    // This count builds up over every row, so adding or removing an unusable or refused row
    // changes the expected total.
    EXPECT_EQ(log.count(QtCriticalMsg, "jsonByteArrayToObj err"), 6)
        << "two refusals and four unusable replies";
}

TEST_F(RepliesTest, AReplyOfAnUnregisteredCameraChangesAndLogsNothing)
{
    // A snapshot taken before the feeds, to show the stored battery level does not change.
    const VideoDeviceInfo before = stored(kVerifiedKey);
    // Clearing first means that any log line at all from the two stray replies would fail the
    // check.
    log.clear();
    // No camera is registered under 4321, so neither the query reply nor the set reply may store
    // anything or send a follow-up query.
    feed(R::GetBatteryLevel, R"({"code":0,"val":90})", 4321);
    feed(R::SetDeviceMode, R"({"status":true})", 4321);
    EXPECT_TRUE(log.entries().isEmpty());
    EXPECT_EQ(sent(), QStringList());
    EXPECT_EQ(stored(kVerifiedKey).getBatteryLevel(), before.getBatteryLevel());
}

TEST_F(RepliesTest, VersionsAreStoredByPositionAndJoined)
{
    // Versions are matched to positions in versionList: "261" is at position 0 and "abc" is at
    // position 1, and icCount is 2.
    feed(R::GetVersionInfo, R"({"icCount":2,"icNameList":["soc","mcu"],"versionList":["261","abc"]})");
    const FirmwareConfig firmware = stored(kVerifiedKey).getFirmwareConfig().value();
    EXPECT_EQ(firmware.getVersion(1), "abc");
    // There is no entry at position 2, so it reads as "0.0.0".
    EXPECT_EQ(firmware.getVersion(2), "0.0.0");
    // The joined version starts with what position 0 turns into, followed by "/abc".
    EXPECT_EQ(firmware.getFirmwareVersion(), "1.0.5/abc");
    // Position 0 appears only in the joined string, so no indexed version may equal it.
    for (int index : firmware.getVersions().keys())
        EXPECT_NE(firmware.getVersion(index), "1.0.5") << "position 0 has no index of its own";
}

TEST_F(RepliesTest, RecordingParametersAreStoredOnlyForAnAllowedSize)
{
    // Counts the registry's change signal, to show that a rejected size stores nothing.
    QSignalSpy changes(&registry(), &VideoDeviceManage::sigSdCardRecordInfoChanged);
    // A 1000 × 1000 size is not accepted, so the whole reply is dropped with a warning and the
    // record stays empty.
    feed(R::GetSdcardRecordParam, R"({"videoWidth":1000,"videoHeight":1000,"videoFps":30,"videoBitrate":8})");
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(stored(kVerifiedKey).getSdCardRecordInfo());
    EXPECT_EQ(log.count(QtWarningMsg, "Ignoring GetSdcardRecordParam response."), 1);

    // 1920 × 1080 is accepted and stored as VideoResolution(2), as the check below shows.
    feed(R::GetSdcardRecordParam, R"({"videoFormat":1,"videoBitrate":8000,"videoWidth":1920,"videoHeight":1080,)"
                                  R"("videoFps":30,"audioFormat":2,"audioBitrate":128,"audioChannel":2})");
    ASSERT_EQ(changes.count(), 1);
    const SDCardRecordInfo info = recording();
    EXPECT_EQ(info.getSdRecordResolution(), VideoResolution(2));
    EXPECT_EQ(info.getSdRecordFps(), VideoFps(30));
    EXPECT_EQ(info.getSdRecordVideoFormat(), VideoFormat(1));
    EXPECT_EQ(info.getSdRecordVideoBitrate(), 8000);
    EXPECT_EQ(info.getSdRecordAudioFormat(), AudioFormat(2));
    EXPECT_EQ(info.getSdRecordAudioBitrate(), 128);
    EXPECT_EQ(info.getSdRecordAudioChannel(), 0) << "the channel count is not stored";

    // The same values again change no property of the record.
    ResSdcardRecordParamDto same;
    // Width and height are not set here; applySdRecordParam takes the resolution as its own
    // argument.
    same.videoFormat = 1;
    same.videoBitrate = 8000;
    same.videoFps = 30;
    same.audioFormat = 2;
    same.audioBitrate = 128;
    // A copy, so the spies watch an object that only this test changes.
    SDCardRecordInfo again = info;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject *meta = again.metaObject();
    // Starting at propertyOffset leaves out inherited properties, so only the record's own notify
    // signals are watched.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        if (meta->property(i).hasNotifySignal())
            spies.push_back(std::make_unique<QSignalSpy>(&again, meta->property(i).notifySignal()));
    }
    const auto signalCount = [&] {
        int n = 0;
        for (const auto &spy : spies)
            n += int(spy->count());
        return n;
    };
    // Applying the stored resolution 2 and the stored values must not fire any notify signal.
    NetConfigManage::applySdRecordParam(again, 2, same);
    EXPECT_EQ(signalCount(), 0);
    same.videoBitrate = 6000;
    // Changing only the bitrate fires exactly one notify signal.
    NetConfigManage::applySdRecordParam(again, 2, same);
    EXPECT_EQ(signalCount(), 1);
}

TEST_F(RepliesTest, TheCameraAnswersEndToEnd)
{
    // Each script answers one request, given by its three numbers. The answers to format and reset
    // end as success ("sdFormatted 2", "reset 1 1"), and the answer to alias ends as failure
    // ("aliasResult false").
    emulator.script(10, 0, 1, {QByteArrayLiteral(R"({"status_code":32})")});
    emulator.script(1, 0, 7, {QByteArrayLiteral(R"({"status_code":64})")});
    emulator.script(1, 0, 6, {QByteArrayLiteral(R"({"status_code":32})")});
    net().sendSetSdcardFormat(kVerifiedKey);
    // pumpUntil runs the loop until the line shows up; ASSERT stops the test if it never does,
    // rather than carrying on.
    ASSERT_TRUE(pumpUntil([&] { return emitted.contains("sdFormatted 2"); }));
    net().sendSetDeviceAlias(kVerifiedKey, "Desk");
    ASSERT_TRUE(pumpUntil([&] { return emitted.contains("aliasResult false"); }));
    net().sendResetFactory(kVerifiedKey);
    ASSERT_TRUE(pumpUntil([&] { return emitted.contains("reset 1 1"); }));
    // After the successful format the card is queried again with 10/0/0. The refused alias is not
    // read back, whereas the "alias taken" row does query 1/0/4.
    EXPECT_EQ(sent(), QStringList({R"(10/0/1 {"sdcard_id":0})", R"(10/0/0 {"sdcard_id":0})",
                                   R"(1/0/7 {"device_alias_name":"Desk"})", "1/0/6"}));
}
