/*
 * Tests the global settings manager: its defaults, its change signals carrying new and old values,
 * its debounced save to one JSON file and its immediate save of the language to a second file,
 * loading and validation of both files, concurrent use, QML publication and the main window's
 * theme following. The manager is a singleton made on first use from whatever files the test
 * wrote; a gtest listener resets it after every test, so each test sees a fresh construction. Save
 * requests with the save flag set are posted to a Debouncer child of the manager, delivered by
 * processing posted events, and written on flush or after the delay. A replaceable language
 * applier records each language the manager hands over.
 */
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/LifecycleSteps.h"
#include "app/code/QmlPublication.h"
#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/model/AppConfig.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/view_model/output/Audio/AudioVM.h"
#include "app/code/view_model/output/BeautyFilter/BeautyFilterManager.h"
#include "app/code/view_model/output/Preview/PreviewVM.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/tool/Debouncer.h"

#include "support/CallbackPorts.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

using tavro::test::LogCapture;

// At global scope so that gtest finds it by argument-dependent lookup for QString and prints
// failing values as quoted text.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString kGlobalFile = QStringLiteral("globalSettingConfig.json");
const QString kLanguageFile = QStringLiteral("languageSetting.json");

QString configFile(const QString &name)
{
    // The name is appended with no separator added.
    return FileStoreManager::getConfigPath() + name;
}

void writeConfig(const QString &name, const QByteArray &content)
{
    QFile file(configFile(name));
    // ASSERT in a void helper returns only from this helper; the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The QFile closes when it goes out of scope, so the content is on disk before the manager
    // reads it.
    file.write(content);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, which readObject turns into an empty
    // object.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject readObject(const QString &path)
{
    return QJsonDocument::fromJson(readBytes(path)).object();
}

GlobalSettingManage *settings()
{
    return GlobalSettingManage::getInstance();
}

Debouncer *saveDebouncer()
{
    // nullptr while the manager has no Debouncer child.
    return settings()->findChild<Debouncer *>();
}

// Hands the posted save requests to the debouncer.
void deliverRequests()
{
    // Processes every event posted to this thread's objects, so save requests reach the debouncer
    // only when this is called.
    QCoreApplication::sendPostedEvents();
}

// The settings file of an untouched record.
QJsonObject defaultsJson()
{
    // There is no language key: the language is kept in its own file, and toJson compares equal to
    // this object without it.
    return QJsonObject{
        {"aspectRatio", 0},
        {"recordResolution", 2},
        {"recordFps", 30},
        {"recordBitrate", 2},
        {"recordSegDuration", 3600},
        {"recordFilePath", FileStoreManager::getMoviePath()},
        {"liveResolution", 2},
        {"liveFps", 30},
        {"liveBitrate", 0},
        {"landscapeModeTips", false},
        {"themeMode", 0},
    };
}

template<typename T>
QString render(const T &value)
{
    // Chosen at compile time; enums and TimeType print as integers through qint64, so
    // VideoFps::Fps60 prints as 60.
    if constexpr (std::is_same_v<T, QString>)
        return value;
    else if constexpr (std::is_same_v<T, bool>)
        return value ? QStringLiteral("true") : QStringLiteral("false");
    else
        return QString::number(static_cast<qint64>(value));
}

// Every change signal of the manager, in the order they came, as
// "name(new,old)".
struct ChangeLog
{
    // One watch for each of the twelve announced fields.
    ChangeLog()
    {
        watch("aspectRatio", &GlobalSettingManage::sigAspectRatioChanged);
        watch("recordResolution", &GlobalSettingManage::sigRecordResolutionChanged);
        watch("recordFps", &GlobalSettingManage::sigRecordFpsChanged);
        watch("recordBitrate", &GlobalSettingManage::sigRecordBitrateChanged);
        watch("recordSegDuration", &GlobalSettingManage::sigRecordSegDurationChanged);
        watch("recordFilePath", &GlobalSettingManage::sigRecordFilePathChanged);
        watch("liveResolution", &GlobalSettingManage::sigLiveResolutionChanged);
        watch("liveFps", &GlobalSettingManage::sigLiveFpsChanged);
        watch("liveBitrate", &GlobalSettingManage::sigLiveBitrateChanged);
        watch("language", &GlobalSettingManage::sigLanguageChanged);
        watch("landscapeModeTips", &GlobalSettingManage::sigLandscapeModeTipsChanged);
        watch("themeMode", &GlobalSettingManage::sigThemeModeChanged);
    }

    // A is deduced from the signal, whose new and old values share one type.
    template<typename A>
    void watch(const char *name, void (GlobalSettingManage::*signal)(A, A))
    {
        // The context is the receiver, so these connections end when the ChangeLog is destroyed.
        QObject::connect(settings(), signal, &context, [this, name](A value, A oldValue) {
            events << QStringLiteral("%1(%2,%3)").arg(QLatin1String(name), render(value), render(oldValue));
        });
    }

    QObject context;
    QStringList events;
};

// The languages handed to the language manager, in order.
std::mutex s_appliedMutex;
// Appended under s_appliedMutex by the applier; tests read it after the calls that apply languages
// have returned.
QList<int> s_applied;

void recordAppliedLanguages()
{
    // The applier is static and replaces any previous one; each language handed over is recorded
    // as an int.
    GlobalSettingManage::setLanguageApplier([](LanguageType language) {
        std::lock_guard<std::mutex> locker(s_appliedMutex);
        s_applied.append(int(language));
    });
}

// Each test meets the manager as a fresh process does: made on first use
// from the files the test wrote, without a language manager. Runs after the
// configuration folder is put back, so a pending write is dropped, not made
// into the next test's folder.
class FreshSettings : public testing::EmptyTestEventListener
{
    // Resets the singleton so the next test's first settings() call constructs it again, removes
    // the applier and clears the recorded languages.
    void OnTestEnd(const testing::TestInfo &) override
    {
        GlobalSettingManage::resetForTests();
        GlobalSettingManage::setLanguageApplier({});
        std::lock_guard<std::mutex> locker(s_appliedMutex);
        s_applied.clear();
    }
};

// Runs during static initialisation, before any test, so the listener is registered once; gtest
// owns listeners appended this way.
[[maybe_unused]] const bool s_freshSettings = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings);
    return true;
}();

// ---------------------------------------------------------------------------
// Defaults, changes and saving

TEST(GlobalSettingManage, WithoutFilesTheDefaultsApplyAndNothingIsWritten)
{
    // Created before the first settings() call so that the construction's log lines are captured.
    LogCapture log;
    const GlobalSettingInfo info = settings()->getGlobalSettingInfo();
    EXPECT_EQ(info.toJson(), defaultsJson());
    EXPECT_EQ(info.language(), LanguageType::None);
    EXPECT_EQ(log.count(QtWarningMsg, "Failed to load or parse globalSettingFile."), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "languageSetting.json does not exist."), 1);

    // Loading defaults schedules no save, so neither file appears.
    deliverRequests();
    ASSERT_NE(saveDebouncer(), nullptr);
    EXPECT_FALSE(saveDebouncer()->isPending());
    EXPECT_FALSE(QFile::exists(configFile(kGlobalFile)));
    EXPECT_FALSE(QFile::exists(configFile(kLanguageFile)));
}

TEST(GlobalSettingManage, EachChangeIsAnnouncedWithNewAndOldValueAndAnEqualOneIsNot)
{
    recordAppliedLanguages();
    settings();
    ChangeLog changes;
    const QString movies = FileStoreManager::getMoviePath();
    // With false as the second argument no save is requested, which is why no write is pending
    // afterwards.
    const auto changeAll = [] {
        settings()->updateAspectRatio(AspectRatioType::Portrait, false);
        settings()->updateRecordResolution(VideoResolution::Res4K, false);
        settings()->updateRecordFps(VideoFps::Fps60, false);
        settings()->updateRecordBitrate(VideoBitrate::Low, false);
        settings()->updateRecordSegDuration(TimeType{900}, false);
        settings()->updateRecordFilePath(QStringLiteral("/rec"), false);
        settings()->updateLiveResolution(VideoResolution::Res720P, false);
        settings()->updateLiveFps(VideoFps::Fps60, false);
        settings()->updateLiveBitrate(VideoBitrate::High, false);
        settings()->updateLanguage(LanguageType::French, false);
        settings()->updateLandscapeModeTips(true, false);
        settings()->updateThemeMode(ThemeMode::Dark, false);
    };
    changeAll();
    // Old values are the defaults, and the old file path is the movie folder.
    const QStringList expected{
        "aspectRatio(1,0)", "recordResolution(0,2)", "recordFps(60,30)", "recordBitrate(3,2)",
        "recordSegDuration(900,3600)", "recordFilePath(/rec," + movies + ")", "liveResolution(3,2)",
        "liveFps(60,30)", "liveBitrate(1,0)", "language(6,0)", "landscapeModeTips(true,false)",
        "themeMode(1,0)",
    };
    EXPECT_EQ(changes.events, expected);
    // Only the language change reaches the applier, once, with 6.
    EXPECT_EQ(s_applied, QList<int>{6});

    // Repeating identical values announces nothing and applies nothing again.
    changeAll();
    EXPECT_EQ(changes.events, expected);
    EXPECT_EQ(s_applied, QList<int>{6});
    deliverRequests();
    EXPECT_FALSE(saveDebouncer()->isPending());

    // A whole record announces its differing fields in field order.
    GlobalSettingInfo info = settings()->getGlobalSettingInfo();
    info.setThemeMode(ThemeMode::Light);
    info.setLanguage(LanguageType::English);
    info.setAspectRatio(AspectRatioType::Landscape);
    changes.events.clear();
    // A whole-record update announces only the three fields that differ, in field order, and the
    // stored record then equals the given one.
    settings()->updateGlobalSettingInfo(info, false);
    EXPECT_EQ(changes.events, (QStringList{"aspectRatio(0,1)", "language(1,6)", "themeMode(0,1)"}));
    EXPECT_EQ(settings()->getGlobalSettingInfo().toJson(), info.toJson());
}

TEST(GlobalSettingManage, ABurstOfChangesIsWrittenOnceWithTheStateAtWritingTime)
{
    settings();
    QSignalSpy writes(saveDebouncer(), &Debouncer::finalSignal);
    for (int i = 1; i <= 9; ++i)
        settings()->updateRecordSegDuration(TimeType{900 * i}, true);
    settings()->updateThemeMode(ThemeMode::Dark, true);
    deliverRequests();
    EXPECT_TRUE(saveDebouncer()->isPending());
    // The request is pending in the debouncer and nothing has been written yet.
    EXPECT_FALSE(QFile::exists(configFile(kGlobalFile)));

    // Changed after the request but before the write: written too.
    settings()->updateLandscapeModeTips(true, false);
    settings()->updateLanguage(LanguageType::German, false);
    // Forces the pending write now; the unsaved tips change is included because the file is built
    // from the state at writing time.
    saveDebouncer()->flush();
    EXPECT_EQ(writes.count(), 1);

    QJsonObject expected = defaultsJson();
    expected["recordSegDuration"] = 8100;
    expected["themeMode"] = 1;
    expected["landscapeModeTips"] = true;
    EXPECT_EQ(readObject(configFile(kGlobalFile)), expected);
    // The language file is not written because that language change was not saved.
    EXPECT_FALSE(QFile::exists(configFile(kLanguageFile)));
}

TEST(GlobalSettingManage, ALanguageIsWrittenAtOnceToItsOwnFile)
{
    writeConfig(kGlobalFile, R"({"recordFps": 60})");
    const QByteArray globalBefore = readBytes(configFile(kGlobalFile));
    LogCapture log;
    // With the save flag set, the language file is written at once, before any posted request is
    // delivered.
    settings()->updateLanguage(LanguageType::German, true);

    EXPECT_EQ(readObject(configFile(kLanguageFile)), (QJsonObject{{"language", 5}}));
    EXPECT_EQ(log.count(QtInfoMsg, "EMIT sigLanguageChanged,newLanguageType: 5  | oldLanguageType: 0"), 1);
    // No language manager yet: the switch is only logged.
    EXPECT_EQ(log.count(QtInfoMsg, "language change skipped: 5"), 1);
    deliverRequests();
    EXPECT_FALSE(saveDebouncer()->isPending());
    // The global file is left byte for byte as it was.
    EXPECT_EQ(readBytes(configFile(kGlobalFile)), globalBefore);
}

TEST(GlobalSettingManage, AnUnreadableSettingsFileIsKeptAsideNotOverwritten)
{
    // Truncated JSON for the global file, and an array instead of an object for the language file,
    // so both are unreadable and the defaults apply.
    writeConfig(kGlobalFile, "{\"recordFps\": 60,");
    writeConfig(kLanguageFile, "[5]");
    EXPECT_EQ(settings()->getGlobalSettingInfo().toJson(), defaultsJson());
    EXPECT_EQ(settings()->getGlobalSettingInfo().language(), LanguageType::None);

    LogCapture log;
    settings()->updateLiveFps(VideoFps::Fps60, true);
    settings()->updateLanguage(LanguageType::English, true);
    deliverRequests();
    // The first save of each file sets the unreadable content aside under the name with .bad
    // appended, logging one warning each, and then writes the new file.
    saveDebouncer()->flush();

    EXPECT_EQ(readBytes(configFile(kGlobalFile + ".bad")), QByteArray("{\"recordFps\": 60,"));
    EXPECT_EQ(readBytes(configFile(kLanguageFile + ".bad")), QByteArray("[5]"));
    EXPECT_EQ(readObject(configFile(kGlobalFile)).value("liveFps"), QJsonValue(60));
    // English is stored as 1.
    EXPECT_EQ(readObject(configFile(kLanguageFile)), (QJsonObject{{"language", 1}}));
    EXPECT_EQ(log.count(QtWarningMsg, ".bad"), 2);
}

// The pending write is not lost when a manager's destructor runs before
// its delay. (The program ends without destructors: the quit's write is
// tested with every other store's, in the quit's tests.)
TEST(GlobalSettingManage, AChangeMadeJustBeforeExitReachesTheFile)
{
    for (const char *mode : {"posted", "pending"}) {
        SCOPED_TRACE(mode);
        // Removing the file first means that only the probe's own write can supply recordFps 60.
        QFile::remove(configFile(kGlobalFile));
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedChannels);
        // The probe executable's path comes from a build definition; the mode is its only
        // argument, and its output is forwarded to this test's output.
        probe.start(QStringLiteral(TAVRO_SETTINGS_EXIT_PROBE), {QString::fromLatin1(mode)});
        ASSERT_TRUE(probe.waitForFinished(60000));
        ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(probe.exitCode(), 0);
        EXPECT_EQ(readObject(configFile(kGlobalFile)).value("recordFps"), QJsonValue(60));
    }
}

// Each field has one writer thread; a receiver connected directly reads the
// settings back from inside the announcement and sees its value.
TEST(GlobalSettingManage, SeveralThreadsChangeAndReadTheSettings)
{
    // Constructing the manager here, before any worker starts, makes it belong to the main thread.
    settings();
    constexpr int kChanges = 200;
    std::atomic<int> fpsSeen{0};
    std::atomic<int> fpsMismatches{0};
    QObject context;
    // A direct connection runs in the writer thread during the announcement; reading back a
    // different value would count as a mismatch.
    QObject::connect(settings(), &GlobalSettingManage::sigRecordFpsChanged, &context,
                     [&](const VideoFps &value, const VideoFps &) {
                         ++fpsSeen;
                         if (settings()->getGlobalSettingInfo().recordFps() != value)
                             ++fpsMismatches;
                     },
                     Qt::DirectConnection);

    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    threads.emplace_back([] {
        for (int i = 0; i < kChanges; ++i)
            settings()->updateRecordFps(i % 2 ? VideoFps::Fps30 : VideoFps::Fps60, true);
    });
    threads.emplace_back([] {
        for (int i = 0; i < kChanges; ++i)
            settings()->updateRecordSegDuration(TimeType{i + 1}, true);
    });
    // Reads the whole record over and over while both writers run.
    threads.emplace_back([&] {
        while (!done)
            settings()->getGlobalSettingInfo().toJson();
    });
    threads[0].join();
    threads[1].join();
    done = true;
    threads[2].join();

    EXPECT_EQ(fpsSeen, kChanges);
    EXPECT_EQ(fpsMismatches, 0);
    deliverRequests();
    // Save requests posted from the worker threads are delivered, then written at once; the last
    // segment duration written is 199 + 1 = 200.
    saveDebouncer()->flush();
    const QJsonObject saved = readObject(configFile(kGlobalFile));
    EXPECT_EQ(saved.value("recordFps"), QJsonValue(30));
    EXPECT_EQ(saved.value("recordSegDuration"), QJsonValue(kChanges));
}

// ---------------------------------------------------------------------------
// Loading

struct LoadCase
{
    const char *name;
    const char *globalFile;   // nullptr: no file
    const char *languageFile; // nullptr: no file
    QJsonObject changes;      // over the defaults
    // Expected integer value of the loaded language.
    int language;
    QList<int> applied;       // languages handed to the language manager
    const char *logText;      // a line loading must log, or nullptr
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.name;
}

class GlobalSettingLoad : public testing::TestWithParam<LoadCase>
{
};

TEST_P(GlobalSettingLoad, FilesGiveTheirValidValuesOverTheDefaults)
{
    const LoadCase &c = GetParam();
    // A null text writes no file, so the manager finds that file missing.
    if (c.globalFile)
        writeConfig(kGlobalFile, c.globalFile);
    if (c.languageFile)
        writeConfig(kLanguageFile, c.languageFile);
    // Installed before the manager is created so that languages applied while loading are
    // recorded.
    recordAppliedLanguages();
    // Started before the first settings() call so that loading's log lines are captured.
    LogCapture log;

    const GlobalSettingInfo info = settings()->getGlobalSettingInfo();
    QJsonObject expected = defaultsJson();
    // Expected record: the defaults with this case's changes laid over them.
    for (auto it = c.changes.begin(); it != c.changes.end(); ++it)
        expected[it.key()] = it.value();
    EXPECT_EQ(info.toJson(), expected);
    EXPECT_EQ(int(info.language()), c.language);
    EXPECT_EQ(s_applied, c.applied);
    if (c.logText) {
        // The expected line may be logged as a warning or as info, and must appear exactly once.
        EXPECT_EQ(log.count(QtWarningMsg, c.logText) + log.count(QtInfoMsg, c.logText), 1);
    }
    deliverRequests();
    // Loading never schedules a save.
    EXPECT_FALSE(saveDebouncer()->isPending());
}

// Each case is named by its name field. Wrongly typed, out-of-range and fractional values keep
// their defaults, and so does an empty folder; 259 narrows to 3 and 4294967296 narrows to 0. A
// language in the global file is handed to the applier but does not become the record's language;
// only the language file sets that, and with both files the record takes 3 while 5 is applied.
INSTANTIATE_TEST_SUITE_P(
    Files, GlobalSettingLoad,
    testing::Values(
        LoadCase{"EmptyObject", "{}", nullptr, {}, 0, {}, "globalSettingFile isEmpty."},
        LoadCase{"OneField", R"({"recordFps": 60})", nullptr, {{"recordFps", 60}}, 0, {}, nullptr},
        LoadCase{"WrongTypes",
                 R"({"recordFps": "60", "landscapeModeTips": 1, "recordFilePath": 5, "themeMode": true,
                     "aspectRatio": null, "liveBitrate": [1]})",
                 nullptr, {}, 0, {}, nullptr},
        LoadCase{"ThemeOutOfRange", R"({"themeMode": 5, "liveBitrate": 3})", nullptr, {{"liveBitrate", 3}}, 0, {},
                 nullptr},
        LoadCase{"DarkTheme", R"({"themeMode": 1})", nullptr, {{"themeMode", 1}}, 0, {}, nullptr},
        LoadCase{"Fraction", R"({"aspectRatio": 1.5, "recordSegDuration": 1800})", nullptr,
                 {{"recordSegDuration", 1800}}, 0, {}, nullptr},
        LoadCase{"Narrowed", R"({"recordResolution": 259, "recordSegDuration": 4294967296})", nullptr,
                 {{"recordResolution", 3}, {"recordSegDuration", 0}}, 0, {}, nullptr},
        LoadCase{"OwnFolder", R"({"recordFilePath": "/data/rec", "landscapeModeTips": true})", nullptr,
                 {{"recordFilePath", "/data/rec"}, {"landscapeModeTips", true}}, 0, {}, nullptr},
        LoadCase{"EmptyFolder", R"({"recordFilePath": "", "liveFps": 60})", nullptr, {{"liveFps", 60}}, 0, {},
                 nullptr},
        LoadCase{"Array", R"([{"recordFps": 60}])", nullptr, {}, 0, {}, "Failed to load or parse globalSettingFile."},
        LoadCase{"BrokenJson", R"({"recordFps": 60,)", nullptr, {}, 0, {},
                 "Failed to load or parse globalSettingFile."},
        LoadCase{"LanguageWithoutLanguageFile", R"({"language": 5})", nullptr, {}, 0, {5},
                 "languageSetting.json does not exist."},
        LoadCase{"LanguageFile", nullptr, R"({"language": 4})", {}, 4, {}, nullptr},
        LoadCase{"LanguageAsText", nullptr, R"({"language": "4"})", {}, 0, {}, nullptr},
        LoadCase{"BothLanguages", R"({"language": 5})", R"({"language": 3})", {}, 3, {5}, nullptr}),
    [](const testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// QML and the main window

TEST(GlobalSettingManage, QmlCreatesRecordsAndSharesTheOneManager)
{
    tavro::test::useFreeCallbackPorts();
    settings(); // its missing files are warned of at construction
    // Read by the published global view model; a missing file is warned of.
    AppConfig::getInstance();
    // Published too; its audio-device watch warns when no sound server runs.
    UsbDeviceManager::getInstance();
    // Started by a published view model; its missing device list is warned of.
    VideoDeviceManage::getInstance();
    // Published too; its media controller's audio output warns from its
    // thread when no sound server runs, which it has done once its mixer
    // exists.
    AvDeviceManager::getInstance();
    // qWaitFor processes events while polling, for up to 10 s, so the mixer's warning is issued
    // before logging is captured.
    ASSERT_TRUE(QTest::qWaitFor([] { return VXMediaController::getInstance()->audioMixer() != nullptr; }, 10000));
    // A first start warns of the missing beauty and preview files.
    BeautyFilterManager::getInstance();
    PreviewVM::getInstance();
    // And the live list of its missing target file.
    ASSERT_TRUE(FileStoreManager::writeJsonDocumentToFile(FileStoreManager::getConfigPath() + "live.json",
                                                          QJsonDocument(QJsonObject{{"array", QJsonArray()}})));
    // And of the missing audio file.
    AudioVM::getInstance();
    // Started only now, so the construction warnings above are excluded and any other warning must
    // come from publishing or from creating the QML object.
    LogCapture log;
    QPointer<QObject> manager;
    {
        // The engine lives in a unique_ptr so it can be destroyed inside this block, after the
        // created object.
        auto engine = std::make_unique<QQmlEngine>();
        QmlPublisher publisher(*engine, nullptr);
        publishToQml(publisher);
        QQmlComponent component(engine.get());
        // QML makes its own GlobalSettingInfo with landscapeModeTips set; fps and theme read that
        // record's defaults, and manager is the published singleton.
        component.setData(R"(
            import QtQml
            import com.yourcompany.settings 1.0
            QtObject {
                property GlobalSettingInfo info: GlobalSettingInfo { landscapeModeTips: true }
                property int fps: info.recordFps
                property int theme: info.themeMode
                property QtObject manager: GlobalSettingManage
            }
        )", QUrl(QStringLiteral("qrc:/test/Settings.qml")));
        std::unique_ptr<QObject> object(component.create());
        ASSERT_TRUE(object) << component.errorString().toStdString();
        EXPECT_EQ(object->property("fps").toInt(), 30);
        EXPECT_EQ(object->property("theme").toInt(), 0);
        auto *info = object->property("info").value<GlobalSettingInfo *>();
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->landscapeModeTips());
        manager = object->property("manager").value<QObject *>();
        // QML's GlobalSettingManage is the same object as the C++ singleton.
        EXPECT_EQ(manager, settings());
        object.reset();
        engine.reset();
    }
    // The singleton survives the destruction of the engine.
    ASSERT_TRUE(manager);
    // The record made in QML leaves the manager's own settings at their default of 30.
    EXPECT_EQ(settings()->getGlobalSettingInfo().recordFps(), VideoFps::Fps30);
    // The preview's tile has no camera before the first one arrives.
    QStringList warnings = log.matching(QtWarningMsg, QString());
    // Only the preview tile's missing-camera warnings are allowed; any other warning fails the
    // test.
    warnings.removeIf([](const QString &text) { return text.startsWith("[PreviewItem] Can not find device = "); });
    EXPECT_EQ(warnings, QStringList());
}

TEST(GlobalSettingManage, TheMainWindowsTitleBarFollowsTheTheme)
{
    writeConfig(kGlobalFile, R"({"themeMode": 1})");
    QQuickWindow window;
    LogCapture log;
    // The dark theme read from the file is applied at once and logged.
    lifecycle::followThemeInTitleBar(window);
    EXPECT_EQ(log.count(QtInfoMsg, "dark = true"), 1);

    settings()->updateThemeMode(ThemeMode::Light, true);
    // A change made on the window's thread updates the title bar immediately.
    EXPECT_EQ(log.count(QtInfoMsg, "dark = false"), 1);

    // From another thread the switch reaches the window on its own thread.
    std::thread([] { settings()->updateThemeMode(ThemeMode::Dark, true); }).join();
    // The change from the worker thread has not reached the window yet; it arrives only once
    // posted events are processed.
    EXPECT_EQ(log.count(QtInfoMsg, "dark = true"), 1);
    deliverRequests();
    EXPECT_EQ(log.count(QtInfoMsg, "dark = true"), 2);
}

} // namespace
