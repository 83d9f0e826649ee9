// The memory-card recording view model over the real registry, facade and
// HID configuration manager, with a simulated USB camera as the controlled
// one: support reports and recording errors are emitted on the real
// managers, the camera's record is stored through the registry, and what
// reaches the camera is read off its HID device.

#include "DeviceListVMSupport.h"
#include "LoadedTranslation.h"

#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/view_model/device/SdCardOptVM.h"
#include "app/code/view_model/global/ListItemConfig.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSdCard.h"
#include "support/DeviceControlBed.h"
#include "support/FreshRegistry.h"

#include <QPointer>
#include <QTranslator>

#include <optional>

using namespace device_list_test;
using tavro::test::DeviceControlBed;
using tavro::test::PrefixTranslator;

namespace {

// A model whose memory-card commands go over HID.
constexpr std::uint16_t kCardCamera = 0x116;

// A support entry with a fixed 8000 bitrate; only size and rate vary between tests.
SupportVideoParam param(std::uint16_t width, std::uint16_t height, std::uint8_t fps)
{
    SupportVideoParam p;
    p.width = width;
    p.height = height;
    p.fps = fps;
    p.bitrate = 8000;
    return p;
}

// Renders each option as its value followed by its label, for example "2 1080P", so that option
// lists compare as plain strings.
QStringList options(const SdCardOptVM::OptionList &list)
{
    QStringList shown;
    for (const ListItemConfig *item : list)
        shown.append(item->value().toString() + " " + item->label());
    return shown;
}

// Formats a command head as four two-digit lowercase hex bytes, the shape sent() returns, so the
// two compare directly.
QString headText(const VXHidCmdV2Head &head)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(head.reportId, 2, 16, QLatin1Char('0'))
        .arg(head.module, 2, 16, QLatin1Char('0'))
        .arg(head.sub, 2, 16, QLatin1Char('0'))
        .arg(head.id, 2, 16, QLatin1Char('0'));
}

// Each test gets a clean registry and one freshly plugged, controlled camera. log captures the
// info messages that handled(), recordParamsSent() and the tests count.
class SdCardOptVMTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Before the bed registers its camera: nothing of an earlier test.
        tavro::test::resetRegistryIfStarted();
        // The added camera must become the controlled device, because the view model only takes
        // reports and records for the controlled key.
        camera = DeviceControlBed::instance().add(kCardCamera, "SD1");
        ASSERT_EQ(registry().getControlledDeviceKey(), camera.key);
        // Built only after the camera is controlled. Its quiet period is shortened to 50 ms, so
        // report() returns quickly.
        vm = std::make_unique<SdCardOptVM>();
        vm->setParamDebounceIntervalForTest(50);
    }

    // The next test plugs the same camera in again: a new one, with its own
    // HID interface.
    void TearDown() override { DeviceControlBed::instance().unplugAll(); }

    // Writes a record into the registry the way a camera confirmation would. An empty key means
    // the test camera, and nullopt leaves the resolution or rate unset.
    void storeRecord(std::optional<VideoResolution> resolution, std::optional<VideoFps> fps,
                     RecordSta sta = RecordSta::NotRecording, quint16 segDuration = 1800,
                     const QString &key = {})
    {
        SDCardRecordInfo info;
        info.setSdRecordResolution(resolution);
        info.setSdRecordFps(fps);
        info.setSdRecordSegDuration(segDuration);
        info.setSdRecordSta(sta);
        registry().updateDeviceSdCardRecordInfo(key.isEmpty() ? camera.key : key, info);
    }

    // Reads back what the registry holds, which shows whether a sent choice has been confirmed
    // yet.
    std::optional<SDCardRecordInfo> storedRecord() const
    {
        return registry().getVideoDeviceByKey(camera.key)->getSdCardRecordInfo();
    }

    // Emits a report for the camera and waits until the view model has
    // handled it after its quiet period.
    void report(const QList<SupportVideoParam> &params, const QString &key = {})
    {
        // The count is taken before emitting, so the wait ends on this report's handling and not
        // on an earlier one.
        const int before = handled();
        emit HidConfigManage::getInstance()->sigSdRecordSupportVideoParamChanged(key.isEmpty() ? camera.key : key,
                                                                                params);
        ASSERT_TRUE(QTest::qWaitFor([&] { return handled() > before; }, kWaitMs));
    }

    // Counts both ways a report can end: a completed rebuild, or being skipped while recording.
    // Either one shows that the quiet period has elapsed.
    int handled() const
    {
        return log.count(QtInfoMsg, "[SdCardOptVM] onParamDebounceTimeout completed")
               + log.count(QtInfoMsg, "[SdCardOptVM] Currently recording, ignoring param update");
    }

    // The heads of the commands the camera took since the last call.
    QStringList sent()
    {
        QStringList heads;
        for (QString command : DeviceControlBed::instance().commands(camera)) {
            // Without the chip-type bits of the module.
            const int module = command.mid(3, 2).toInt(nullptr, 16) & 0x1F;
            command.replace(3, 2, QStringLiteral("%1").arg(module, 2, 16, QLatin1Char('0')));
            // Keeps only the head, the text before the first " | " separator.
            heads.append(command.section(QStringLiteral(" | "), 0, 0));
        }
        // Clearing makes each call return only the commands sent since the previous call; tests
        // call it alone to set a baseline before an action.
        DeviceControlBed::instance().clear(camera);
        return heads;
    }

    // Counts the log lines written when record parameters are sent, matched by the text after the
    // comma.
    int recordParamsSent(const char *what) const
    {
        return log.count(QtInfoMsg, QStringLiteral("hidCmdSendSetSdRecordInfo,") + what);
    }

    tavro::test::LogCapture log;
    DeviceControlBed::Camera camera;
    std::unique_ptr<SdCardOptVM> vm;
};

TEST_F(SdCardOptVMTest, ReportsBecomeOptionListsAfterAQuietPeriod)
{
    EXPECT_TRUE(vm->sdRecordResolutions().isEmpty());
    EXPECT_TRUE(vm->sdRecordFpsOptions().isEmpty());
    EXPECT_EQ(options(vm->sdRecordSegDurationOptions()),
              (QStringList{"7200 Min120", "3600 Min60", "1800 Min30", "900 Min15", "0 NoLimit"}));
    EXPECT_TRUE(vm->sdCardRecordInfo().isEmpty());

    // A burst: one rebuild, with the last report.
    QSignalSpy rates(vm.get(), &SdCardOptVM::sdRecordFpsOptionsChanged);
    HidConfigManage *hid = HidConfigManage::getInstance();
    emit hid->sigSdRecordSupportVideoParamChanged(camera.key, {param(3840, 2160, 30)});
    emit hid->sigSdRecordSupportVideoParamChanged(camera.key, {param(2560, 1440, 24)});
    // The first two reports are emitted without waiting; report() then emits the third and waits.
    // The single completed log shows that the quiet period merged all three into one rebuild.
    report({param(1920, 1080, 30), param(1920, 1080, 60), param(864, 486, 25)});
    EXPECT_EQ(log.count(QtInfoMsg, "[SdCardOptVM] onParamDebounceTimeout completed"), 1);
    EXPECT_EQ(rates.size(), 1);
    // Only sizes that have an option appear, 1080P as 2 and 864x486 as 4 480P, while rates come
    // out ascending: 30, 60, 25 becomes 25, 30, 60.
    EXPECT_EQ(options(vm->sdRecordResolutions()), (QStringList{"2 1080P", "4 480P"}));
    EXPECT_EQ(options(vm->sdRecordFpsOptions()), (QStringList{"25 25 FPS", "30 30 FPS", "60 60 FPS"}));

    // A size the card cannot record still brings its rate; the same lists
    // again are no change.
    const QPointer<ListItemConfig> replaced = vm->sdRecordResolutions().constFirst();
    QSignalSpy resolutions(vm.get(), &SdCardOptVM::sdRecordResolutionsChanged);
    // 1000x1000 matches no size option, yet its 15 FPS is still listed.
    report({param(1920, 1080, 30), param(1000, 1000, 15)});
    EXPECT_EQ(options(vm->sdRecordResolutions()), (QStringList{"2 1080P"}));
    EXPECT_EQ(options(vm->sdRecordFpsOptions()), (QStringList{"15 15 FPS", "30 30 FPS"}));
    EXPECT_EQ(resolutions.size(), 1);
    QPointer<ListItemConfig> kept = vm->sdRecordResolutions().constFirst();
    report({param(1920, 1080, 30), param(1000, 1000, 15)});
    EXPECT_EQ(resolutions.size(), 1);
    // An identical report keeps the items themselves, so the first item is the same object as
    // before.
    EXPECT_EQ(vm->sdRecordResolutions().constFirst(), kept.data());
    // The items that went are deleted once the event loop runs.
    tavro::test::drainEvents();
    EXPECT_FALSE(replaced);
    EXPECT_TRUE(kept);

    // Another camera's report is not taken.
    addOnline("Other");
    // Emitted directly without report(): the skip is logged at once, with no quiet period
    // involved.
    emit hid->sigSdRecordSupportVideoParamChanged("Other", {param(640, 360, 5)});
    EXPECT_EQ(log.count(QtInfoMsg, "[SdCardOptVM] Skip: not current controlled device."), 1);
}

TEST_F(SdCardOptVMTest, StoredChoicesOutsideTheNewListsAreReplacedAndSent)
{
    // Stored 2K at 30 FPS against a report offering only 1080P and 720P, so the resolution has to
    // change.
    storeRecord(VideoResolution::Res2K, VideoFps(30));
    sent();
    report({param(1920, 1080, 30), param(1920, 1080, 60), param(1280, 720, 25)});
    // The largest allowed size; the rate still allowed stays.
    EXPECT_EQ(recordParamsSent("videoFps: 30 | videoWidth: 1920 | videoHeight: 1080"), 1);
    EXPECT_EQ(sent(), QStringList{headText(VXHidCmdHelper::CMD_SET_SD_RECORD_INFO_VAL)});
    EXPECT_EQ(storedRecord()->getSdRecordResolution(), VideoResolution::Res2K) << "until the camera confirms";

    // A missing rate becomes the lowest one.
    storeRecord(VideoResolution::Res720P, std::nullopt);
    report({param(1920, 1080, 30), param(1280, 720, 25)});
    EXPECT_EQ(recordParamsSent("videoFps: 25 | videoWidth: 1280 | videoHeight: 720"), 1);
    // Both still allowed: nothing is sent, the views re-select.
    QSignalSpy info(vm.get(), &SdCardOptVM::sdCardRecordInfoChanged);
    storeRecord(VideoResolution::Res1080P, VideoFps(30));
    sent();
    report({param(1920, 1080, 30)});
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(info.size(), 2) << "the record's update, then the rebuild";
}

TEST_F(SdCardOptVMTest, ChoicesAreSentOnlyWhenTheyChangeSomething)
{
    // The stored record stays 1080P/30/1800 throughout, so every case is judged against this
    // baseline.
    storeRecord(VideoResolution::Res1080P, VideoFps(30), RecordSta::NotRecording, 1800);
    sent();
    const QString record = headText(VXHidCmdHelper::CMD_SET_SD_RECORD_INFO_VAL);
    const QString segment = headText(VXHidCmdHelper::CMD_SET_SD_RECORD_SEGMENT_DURATION_VAL);
    // An empty key means the controlled camera. Resolution arguments are option values: 2 is 1080P
    // and 3 is 720P.
    const struct
    {
        const char *name;
        std::function<void()> choose;
        QStringList heads;
    } cases[] = {
        {"same resolution", [&] { vm->changeSdRecordResolution("", 2); }, {}},
        {"720P", [&] { vm->changeSdRecordResolution(camera.key, 3); }, {record}},
        {"same rate", [&] { vm->changeSdRecordFps("", 30); }, {}},
        {"60", [&] { vm->changeSdRecordFps("", 60); }, {record}},
        {"same duration", [&] { vm->changeSdRecordSegDuration("", 1800); }, {}},
        {"15 min", [&] { vm->changeSdRecordSegDuration("", 900); }, {segment}},
        {"unknown type", [&] { vm->changeSdRecordParam("", 1, RecordParamType(7)); }, {}},
        {"unknown camera", [&] { vm->changeSdRecordResolution("Nobody", 3); }, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.choose();
        // Each case compares the heads sent since the previous case. An unchanged value, an
        // unknown parameter type or an unknown camera sends nothing.
        EXPECT_EQ(sent(), c.heads);
    }
    EXPECT_EQ(recordParamsSent("videoFps: 30 | videoWidth: 1280 | videoHeight: 720"), 1);
    // The 60 FPS is sent with the stored 1080P and not with the 720P chosen before it, because
    // that choice is never stored without the camera's confirmation.
    EXPECT_EQ(recordParamsSent("videoFps: 60 | videoWidth: 1920 | videoHeight: 1080"), 1);
    EXPECT_EQ(storedRecord()->getSdRecordResolution(), VideoResolution::Res1080P);
}

TEST_F(SdCardOptVMTest, ARecordingFreezesTheListsUntilItStops)
{
    report({param(1920, 1080, 30)});
    // Once recording is stored, the next report is only logged as ignored, so the list stays at
    // 1080P.
    storeRecord(VideoResolution::Res1080P, VideoFps(30), RecordSta::Recording);
    EXPECT_EQ(vm->sdCardRecordInfo().value("sdRecordSta").toInt(), 1);
    report({param(3840, 2160, 60)});
    EXPECT_EQ(options(vm->sdRecordResolutions()), (QStringList{"2 1080P"}));
    sent();

    // Stopped: the camera is asked for a fresh report, which is applied.
    storeRecord(VideoResolution::Res1080P, VideoFps(30), RecordSta::NotRecording);
    EXPECT_EQ(vm->sdCardRecordInfo().value("sdRecordSta").toInt(), 0);
    EXPECT_EQ(sent(), QStringList{headText(VXHidCmdHelper::CMD_GET_SD_RECORD_SUPPORT_VIDEO_PARAM_VAL)});
    report({param(3840, 2160, 60)});
    // With recording over, the same 4K report now rebuilds the list; 4K has the option value 0.
    EXPECT_EQ(options(vm->sdRecordResolutions()), (QStringList{"0 4K"}));

    // Another camera's record is not shown.
    addOnline("Other");
    QSignalSpy info(vm.get(), &SdCardOptVM::sdCardRecordInfoChanged);
    storeRecord(VideoResolution::Res720P, VideoFps(30), RecordSta::Recording, 0, "Other");
    EXPECT_TRUE(info.isEmpty());
}

TEST_F(SdCardOptVMTest, ALanguageChangeRelabelsRatesAndDurations)
{
    report({param(1920, 1080, 30)});
    // A copy of the pointer list, compared after the switch to show that the resolution items were
    // not rebuilt.
    const SdCardOptVM::OptionList resolutions = vm->sdRecordResolutions();
    QSignalSpy resolutionsChanged(vm.get(), &SdCardOptVM::sdRecordResolutionsChanged);
    QSignalSpy ratesChanged(vm.get(), &SdCardOptVM::sdRecordFpsOptionsChanged);
    QSignalSpy durationsChanged(vm.get(), &SdCardOptVM::sdRecordSegDurationOptionsChanged);

    // Prefixes every translated text, so relabelled options show "de:" while the resolution labels
    // stay as they were.
    PrefixTranslator german(QStringLiteral("de:"));
    LanguageManagerV2::getInstance()->setTranslator(&german);
    emit LanguageManagerV2::getInstance()->languageChanged();
    EXPECT_EQ(options(vm->sdRecordFpsOptions()), QStringList{"30 30 de:FPS"});
    EXPECT_EQ(options(vm->sdRecordSegDurationOptions()).constLast(), QStringLiteral("0 de:NoLimit"));
    EXPECT_EQ(ratesChanged.size(), 1);
    EXPECT_EQ(durationsChanged.size(), 1);
    EXPECT_TRUE(resolutionsChanged.isEmpty());
    EXPECT_EQ(vm->sdRecordResolutions(), resolutions);
    // Resetting the global translator keeps later tests on untranslated labels.
    LanguageManagerV2::getInstance()->setTranslator(nullptr);
}

TEST_F(SdCardOptVMTest, RecordingErrorsBecomeToastsOrDialogs)
{
    const tavro::test::Translation english(LanguageType::English);
    // A known USB camera left in the Init state, used below as a camera that is not connected.
    addCamera("Offline", ConnectedType::USB_CONNECTED, ConnectedSta::Init);
    QSignalSpy toasts(vm.get(), &SdCardOptVM::sigShowSdCardRecordAbnormalToast);
    QSignalSpy dialogs(vm.get(), &SdCardOptVM::sigShowSdCardRecordAbnormalDlg);
    const struct
    {
        int err;
        const char *toast;
        const char *dialog;
    } errors[] = {
        {1, "The SD card write speed is low and may cause data loss.", nullptr},
        {2, "SD card storage is low", nullptr},
        {3, nullptr, "No more storage for recording"},
        {4, nullptr, "No SD Card"},
        {5, "Recording ended", nullptr},
        {6, nullptr, "The SD card was removed. Recording ended."},
        {7, nullptr, "Unable to start recording in direct live streaming mode"},
        {8, nullptr, "Recording is not available in private mode"},
        {9, nullptr, "The SD card is currently initializing; recording cannot start."},
        {10, nullptr, nullptr},
    };
    DeviceControlManage *control = DeviceControlManage::getInstance();
    for (const auto &e : errors) {
        SCOPED_TRACE(e.err);
        toasts.clear();
        dialogs.clear();
        // Reset to recording every round, because error 4 marks the record as stopped and the
        // later rounds expect Recording.
        storeRecord(VideoResolution::Res1080P, VideoFps(30), RecordSta::Recording);
        emit control->sigShowSdCardRecordAbnormalInfo(camera.key, SdRecordErrType(e.err));
        // Each error reaches exactly one of the two signals, or neither for 10; the arguments are
        // the camera key and then the English text.
        ASSERT_EQ(toasts.size(), e.toast ? 1 : 0);
        ASSERT_EQ(dialogs.size(), e.dialog ? 1 : 0);
        const QSignalSpy &shown = e.toast ? toasts : dialogs;
        if (!shown.isEmpty()) {
            EXPECT_EQ(shown.at(0).at(0).toString(), camera.key);
            EXPECT_EQ(shown.at(0).at(1).toString(), QString::fromUtf8(e.toast ? e.toast : e.dialog));
        }
        // Only a missing card marks the recording as stopped.
        EXPECT_EQ(storedRecord()->getSdRecordSta(), e.err == 4 ? RecordSta::NotRecording : RecordSta::Recording);
    }

    // A camera that is not connected, or not known, shows nothing.
    toasts.clear();
    dialogs.clear();
    for (const char *key : {"Offline", "Nobody"}) {
        emit control->sigShowSdCardRecordAbnormalInfo(key, SdRecordErrType::NoCapacity);
        emit control->sigShowSdCardRecordAbnormalInfo(key, SdRecordErrType::SpeedLow);
    }
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(dialogs.isEmpty());

    // The record button's card check reports through the same path.
    storeRecord(VideoResolution::Res1080P, VideoFps(30), RecordSta::NotRecording);
    // Pressed while not recording, the button runs the card check, which here ends in the
    // removed-card dialog through the same signal.
    vm->toggleRecord("");
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.at(0).at(1).toString(), QStringLiteral("The SD card was removed. Recording ended."));
    // Recording: the button stops it.
    storeRecord(VideoResolution::Res1080P, VideoFps(30), RecordSta::Recording);
    sent();
    // Pressed while recording, the button sends only the record-state command.
    vm->toggleRecord("");
    EXPECT_EQ(sent(), QStringList{headText(VXHidCmdHelper::CMD_SET_SD_RECORD_STA_VAL)});
}

TEST_F(SdCardOptVMTest, TheCardIsPolledOnlyWhileTheCameraRecords)
{
    const QString query = headText(VXHidCmdHelper::CMD_GET_SD_INFO_VAL);
    // 30 ms between polls, so at least two polls arrive well within kWaitMs.
    vm->setSdPollIntervalForTest(30);
    storeRecord(VideoResolution::Res1080P, VideoFps(30), RecordSta::NotRecording);
    sent();
    // A start while not recording is refused: no polling and no query.
    vm->timedFetchSdInfo("", true);
    EXPECT_FALSE(vm->isPolling());
    EXPECT_TRUE(sent().isEmpty());

    storeRecord(VideoResolution::Res1080P, VideoFps(30), RecordSta::Recording);
    sent();
    vm->timedFetchSdInfo("", true);
    EXPECT_TRUE(vm->isPolling());
    EXPECT_EQ(vm->polledDeviceKey(), camera.key);
    EXPECT_EQ(sent(), QStringList{query}) << "one poll at once";
    QStringList polls;
    // polls collects every head sent until at least two have arrived; all of them must be SD info
    // queries.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (polls += sent()).size() >= 2; }, kWaitMs));
    EXPECT_EQ(polls.filter(query).size(), polls.size());

    // A stop ends the polling even after the recording has ended.
    storeRecord(VideoResolution::Res1080P, VideoFps(30), RecordSta::NotRecording);
    // A stop ends polling whatever the stored state is.
    vm->timedFetchSdInfo("", false);
    EXPECT_FALSE(vm->isPolling());
    EXPECT_TRUE(vm->polledDeviceKey().isEmpty());

    // So does a change of the controlled camera.
    storeRecord(VideoResolution::Res1080P, VideoFps(30), RecordSta::Recording);
    vm->timedFetchSdInfo(camera.key, true);
    ASSERT_TRUE(vm->isPolling());
    addOnline("Other");
    storeRecord(VideoResolution::Res720P, VideoFps(60), RecordSta::NotRecording, 900, "Other");
    // Making Other the controlled camera stops polling the old one.
    control("Other");
    EXPECT_FALSE(vm->isPolling());
    // The new camera's record is shown at once.
    EXPECT_EQ(vm->sdCardRecordInfo().value("sdRecordResolution").toInt(), 3);
    EXPECT_EQ(vm->sdCardRecordInfo().value("sdRecordSegDuration").toInt(), 900);
}

} // namespace
