/*
 * Google Test cases that drive GlobalViewModel against real process-wide objects: config files
 * written under FileStoreManager's config path, the GlobalSettingManage instance,
 * LanguageManagerV2 and the VXGlobalSignalSlot bus. Results are read through the Qt property
 * system and QSignalSpy, so the names in the tables must match the view model's Q_PROPERTY and
 * signal names exactly. The setting manager outlives each test, so several tests first store the
 * values they depend on, because an earlier test may have left its own behind. The 4K/60 test
 * replays small step scripts through one dispatcher, and the services-console test swaps fake
 * launchers into a static hook and clears it at the end.
 */
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/view_model/global/GlobalViewModel.h"
#include "app/code/view_model/global/ListItemConfig.h"

#include "LoadedTranslation.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTranslator>

#include <gtest/gtest.h>

#include <optional>

using tavro::test::LogCapture;
using tavro::test::Translation;
using tavro::test::TempDir;

// Lets Google Test print a failing QString as quoted UTF-8 text instead of the object's raw bytes.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Replaces a config file under the store's config path; Truncate drops any longer earlier content
// so stale keys cannot survive. ASSERT_TRUE inside this void helper returns only from the helper,
// so a failed open skips the write but the calling test carries on.
void writeConfig(const QString &name, const QByteArray &content)
{
    QFile file(FileStoreManager::getConfigPath() + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Shorthand for the shared setting manager; values one test stores are still there for the next
// test in the process.
GlobalSettingManage *settings()
{
    return GlobalSettingManage::getInstance();
}

// The option list as "value:label" pairs.
QString describe(const QVariant &property)
{
    // Items are joined with '|' in list order, e.g. items 60/"60 FPS" and 30/"30 FPS" give "60:60
    // FPS|30:30 FPS"; a property that holds no such list converts to an empty list and gives an
    // empty string.
    QStringList items;
    for (const ListItemConfig *item : property.value<QList<ListItemConfig *>>())
        items.append(item->value().toString() + QLatin1Char(':') + item->label());
    return items.join(QLatin1Char('|'));
}

} // namespace

TEST(GlobalViewModel, ConstructionTakesTheStoredSettingsAndTheFourSwitches)
{
    writeConfig(QStringLiteral("appConfig.json"),
                R"({"ReleaseMode": false, "isAccountOpen": false, "isTestLive": true, "showPaletteGuideRings": true})");
    writeConfig(QStringLiteral("globalSettingConfig.json"), R"({
        "aspectRatio": 1, "recordResolution": 1, "recordFps": 30, "recordBitrate": 3, "recordSegDuration": 1800,
        "recordFilePath": "/movies/here", "liveResolution": 3, "liveFps": 30, "liveBitrate": 1,
        "landscapeModeTips": true, "themeMode": 1})");
    writeConfig(QStringLiteral("languageSetting.json"), R"({"language": 6})");
    // Loads English so the translated option labels compare against English text such as "High"
    // and "120 min"; it stays loaded for the whole test.
    const Translation english(LanguageType::English);

    const GlobalViewModel viewModel;
    // Each row names a property and the value it must read back; the setting values mirror the
    // files above, e.g. recordFps 30 in the file comes back as recordFpsId 30.
    const struct
    {
        const char *property;
        QVariant expected;
    } rows[] = {
        {"tavroStudio_", QStringLiteral("TAVROSTUDIO")},
        {"isDebug_", false},
        {"isInternal", false},
        {"isReleaseModeFromFile", false},
        {"isAccountOpen", false},
        {"isTestLive", true},
        {"showPaletteGuideRings", true},
        {"activeMenu", QString()},
        {"appVersion", QStringLiteral("V2.0.4-Beta.16")},
        {"isLandscape", false},
        {"isPortrait", true},
        {"recordResolutionId", 1},
        {"recordFpsId", 30},
        {"recordBitrateId", 3},
        {"recordSegDurationId", 1800},
        {"recordFilePath", QStringLiteral("/movies/here")},
        {"liveResolutionId", 3},
        {"liveFpsId", 30},
        {"liveBitrateId", 1},
        {"languageId", 6},
        {"landscapeModeTips", true},
        {"themeModeId", 1},
        {"appQuitting", false},
        {"activeSettingMenu", QStringLiteral("AspectRatio")},
        {"isDownloadingLog", false},
        {"logZipTempPath", QString()},
        {"isSubmittingFeedback", false},
    };
    // The streamed property name labels each failure, and EXPECT keeps going, so one run reports
    // every mismatched property rather than stopping at the first.
    for (const auto &row : rows)
        EXPECT_EQ(viewModel.property(row.property), row.expected) << row.property;

    // Lists are compared in their presented order, not sorted: record resolutions run from id 0 to
    // 3, while language ids appear as 2, 3, 1, 4, 6, 5 and so on, so any reordering in the view
    // model fails here.
    const struct
    {
        const char *list;
        const char *items;
    } lists[] = {
        {"recordResolutions", "0:4K|1:2K|2:1080P|3:720P"},
        {"recordFpsOptions", "60:60 FPS|30:30 FPS"},
        {"recordBitOptions", "1:High|2:Medium|3:Low"},
        {"recordSegDurationOptions", "7200:120 min|3600:60 min|1800:30 min|900:15 min"},
        {"liveResolutions", "2:1080P|3:720P"},
        {"liveFpsOptions", "30:30 FPS"},
        {"liveBitOptions", "0:Auto|1:High|2:Medium|3:Low"},
        {"languageOptions", "2:简体中文|3:繁體中文|1:English|4:日本語|6:Français|5:Deutsch|8:Italiano|7:Español|"
                            "9:Português|10:ภาษาไทย|11:Tiếng Việt|12:Bahasa Indonesia|13:Bahasa Melayu|14:Filipino"},
    };
    // fromUtf8 is needed because the language labels in the literal hold non-ASCII UTF-8 text.
    for (const auto &row : lists)
        EXPECT_EQ(describe(viewModel.property(row.list)), QString::fromUtf8(row.items)) << row.list;
}

TEST(GlobalViewModel, StoredLanguageZeroShowsAsTheSystemLanguage)
{
    // Pins the default locale to French so the system language the view model falls back to is
    // predictable: with no language stored, languageId reads 6, the id the option list labels
    // Français.
    QLocale::setDefault(QLocale(QStringLiteral("fr_FR")));
    // No language stored: the settings of an earlier test in the process
    // may still hold theirs.
    settings()->updateLanguage(LanguageType::None, false);
    // The capture starts before the view model exists, so the conversion message logged while it
    // is constructed is counted exactly once.
    LogCapture log;
    const GlobalViewModel viewModel;
    EXPECT_EQ(viewModel.property("languageId"), QVariant(6));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("Language is Local, converting to system language: 6")), 1);

    // Later stores through the manager show through the same view model without rebuilding it, and
    // storing None again returns to the locale's id 6.
    settings()->updateLanguage(LanguageType::TraditionalChinese, false);
    EXPECT_EQ(viewModel.property("languageId"), QVariant(3));
    settings()->updateLanguage(LanguageType::None, false);
    EXPECT_EQ(viewModel.property("languageId"), QVariant(6));
}

TEST(GlobalViewModel, FourKAtSixtyWaitsForConfirmation)
{
    // Steps: "res N" and "fps N" are the user's choices, "store res N" and
    // "store fps N" changes made elsewhere, "confirm" and "cancel" the
    // answers to the question.
    const struct
    {
        // Columns: starting resolution and fps, the steps, the number of confirmation questions
        // expected, then the resolution and fps at the end. Only resolution 0 together with 60 fps
        // asks, whether reached through the fps choice or the resolution choice; other pairs apply
        // at once, and confirm with nothing pending changes nothing.
        int resolution;
        int fps;
        QStringList steps;
        // Trace of the last row: from 2/60, "res 0" asks and holds resolution 0; the stores set
        // 0/30; "fps 60" asks again and now holds fps 60 instead; "store res 1" sets the
        // resolution; "confirm" applies only fps 60, leaving 1/60 and two questions.
        int questions;
        int resolutionAfter;
        int fpsAfter;
    } rows[] = {
        {0, 30, {"fps 60"}, 1, 0, 30},
        {0, 30, {"fps 60", "cancel"}, 1, 0, 30},
        {0, 30, {"fps 60", "confirm"}, 1, 0, 60},
        {2, 60, {"res 0", "confirm", "cancel"}, 1, 0, 60},
        {2, 60, {"res 0", "cancel", "confirm"}, 1, 2, 60},
        {2, 60, {"res 1"}, 0, 1, 60},
        {2, 60, {"res 3"}, 0, 3, 60},
        {0, 60, {"fps 30"}, 0, 0, 30},
        {2, 30, {"res 0"}, 0, 0, 30},
        {2, 30, {"confirm"}, 0, 2, 30},
        // A second question replaces the choice held by the first.
        {2, 60, {"res 0", "store fps 30", "store res 0", "fps 60", "store res 1", "confirm"}, 2, 1, 60},
    };
    // Each row stores its own starting pair before building a fresh view model, so nothing from
    // the previous row carries over.
    for (const auto &row : rows) {
        settings()->updateRecordResolution(static_cast<VideoResolution>(row.resolution), false);
        settings()->updateRecordFps(static_cast<VideoFps>(row.fps), false);
        GlobalViewModel viewModel;
        QSignalSpy questions(&viewModel, &GlobalViewModel::sigRecord4K60ConfirmRequired);
        for (const QString &step : row.steps) {
            const QStringList words = step.split(' ');
            // The number comes from the last word; for "confirm" and "cancel" toInt fails and
            // yields 0, which those branches never use.
            const int value = words.last().toInt();
            // The exact matches are tested first because "confirm" and "cancel" are single words,
            // so words.at(1) is reached only for the two-word store steps.
            if (step == QLatin1String("confirm"))
                viewModel.confirmPendingRecordChange();
            else if (step == QLatin1String("cancel"))
                viewModel.cancelPendingRecordChange();
            else if (words.first() == QLatin1String("res"))
                viewModel.changeRecordResolution(value);
            else if (words.first() == QLatin1String("fps"))
                viewModel.changeRecordFps(value);
            else if (words.at(1) == QLatin1String("res"))
                settings()->updateRecordResolution(static_cast<VideoResolution>(value), false);
            else
                settings()->updateRecordFps(static_cast<VideoFps>(value), false);
        }
        const std::string label = row.steps.join(", ").toStdString();
        EXPECT_EQ(questions.count(), row.questions) << label;
        EXPECT_EQ(viewModel.property("recordResolutionId"), QVariant(row.resolutionAfter)) << label;
        EXPECT_EQ(viewModel.property("recordFpsId"), QVariant(row.fpsAfter)) << label;
        // The stored fps is checked too, so a 60 that was cancelled or never confirmed must not
        // have reached the settings.
        EXPECT_EQ(int(settings()->getGlobalSettingInfo().recordFps()), row.fpsAfter) << label;
    }
}

TEST(GlobalViewModel, ALanguageSwitchRebuildsExactlyTheFiveTranslatedLists)
{
    QQmlEngine engine;
    const Translation english(LanguageType::English, &engine);
    QSignalSpy switched(LanguageManagerV2::getInstance(), &LanguageManagerV2::languageChanged);
    // Waits for the English switch to be announced before the view model exists, so its rebuild
    // cannot land on the spies set up below.
    ASSERT_TRUE(switched.wait(5000));

    GlobalViewModel viewModel;
    // The first kRebuilt entries hold translated labels; the last three (resolution names and
    // languages written in their own names) are expected to keep their item objects across the
    // switch.
    const char *const lists[] = {"recordFpsOptions",  "recordBitOptions", "recordSegDurationOptions",
                                 "liveFpsOptions",    "liveBitOptions",   "recordResolutions",
                                 "liveResolutions",   "languageOptions"};
    constexpr int kRebuilt = 5;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    std::vector<QList<QPointer<ListItemConfig>>> before;
    // The notify signal is found through the meta-object, so each list is spied under whatever
    // signal its property declares.
    for (const char *list : lists) {
        const QMetaProperty property =
            viewModel.metaObject()->property(viewModel.metaObject()->indexOfProperty(list));
        spies.push_back(std::make_unique<QSignalSpy>(&viewModel, property.notifySignal()));
        // QPointer snapshots turn null once an item object is deleted, which shows afterwards
        // which lists were replaced.
        QList<QPointer<ListItemConfig>> items;
        for (ListItemConfig *item : viewModel.property(list).value<QList<ListItemConfig *>>())
            items.append(item);
        before.push_back(items);
    }

    // The stored language follows at once (id 5 before any wait), while the list checks run only
    // after the manager's languageChanged arrives.
    viewModel.changeLanguage(int(LanguageType::German));
    EXPECT_EQ(viewModel.property("languageId"), QVariant(5)) << "follows the stored language at once";
    ASSERT_TRUE(switched.wait(5000));
    // Runs pending deferred deletions so items released with deleteLater are gone before the
    // QPointer checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A rebuilt list must signal exactly once and have every old item deleted; any other list must
    // signal nothing and keep every old item.
    for (int i = 0; i < int(std::size(lists)); ++i) {
        const bool rebuilt = i < kRebuilt;
        EXPECT_EQ(spies[i]->count(), rebuilt ? 1 : 0) << lists[i];
        for (const QPointer<ListItemConfig> &item : before[i])
            EXPECT_EQ(item.isNull(), rebuilt) << lists[i] << (rebuilt ? ": replaced item kept" : ": item released");
    }
    EXPECT_EQ(LanguageManagerV2::getInstance()->currentLanguage(), LanguageType::German);
    EXPECT_EQ(settings()->getGlobalSettingInfo().language(), LanguageType::German);
}

TEST(GlobalViewModel, TheActiveMenuKeyAgainChangesNothing)
{
    GlobalViewModel viewModel;
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    QSignalSpy menu(&viewModel, &GlobalViewModel::activeMenuChanged);
    QSignalSpy busMenu(bus, &VXGlobalSignalSlot::activeMenuChanged);

    // A repeated key returns false and emits on neither the view model nor the bus, so one real
    // change gives one signal on each.
    EXPECT_TRUE(viewModel.changeActiveMenu(QStringLiteral("device")));
    EXPECT_FALSE(viewModel.changeActiveMenu(QStringLiteral("device")));
    EXPECT_EQ(menu.count(), 1);
    EXPECT_EQ(busMenu.count(), 1);
    EXPECT_EQ(bus->activeMenu(), QStringLiteral("device"));

    // The setting menu starts as "AspectRatio", so selecting it again still returns true yet emits
    // nothing; only the move to "Recording" emits.
    QSignalSpy settingMenu(&viewModel, &GlobalViewModel::activeSettingMenuChanged);
    EXPECT_TRUE(viewModel.changeActiveSettingMenu(QStringLiteral("AspectRatio")));
    EXPECT_TRUE(viewModel.changeActiveSettingMenu(QStringLiteral("Recording")));
    EXPECT_EQ(settingMenu.count(), 1);
    EXPECT_EQ(viewModel.property("activeSettingMenu"), QVariant(QStringLiteral("Recording")));
}

TEST(GlobalViewModel, TheRecordingFolderComesOnlyFromALocalUrl)
{
    TempDir folder;
    GlobalViewModel viewModel;
    // The path is stored after construction and still appears in the request, so the view model
    // offers the current stored path, as a file URL.
    settings()->updateRecordFilePath(folder.path(), false);
    QSignalSpy asked(&viewModel, &GlobalViewModel::sigRequestSelectDirectory);
    viewModel.changeRecordFilePath();
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), QUrl::fromLocalFile(folder.path()).toString());

    QSignalSpy changed(&viewModel, &GlobalViewModel::recordFilePathChanged);
    // An https URL and a bare path are both rejected without a change signal; only a file: URL is
    // taken.
    viewModel.applyRecordFilePath(QStringLiteral("https://example.invalid/movies"));
    viewModel.applyRecordFilePath(QStringLiteral("/a/plain/path"));
    EXPECT_EQ(changed.count(), 0);

    const QString chosen = folder.filePath(QStringLiteral("chosen folder"));
    // The folder is never created, yet its local path is stored, with the space intact after URL
    // decoding.
    viewModel.applyRecordFilePath(QUrl::fromLocalFile(chosen).toString());
    EXPECT_EQ(viewModel.property("recordFilePath"), QVariant(chosen));
    EXPECT_EQ(settings()->getGlobalSettingInfo().recordFilePath(), chosen);
}

TEST(GlobalViewModel, FileUrlForms)
{
    TempDir folder;
    // "größe\n" is 6 characters but 8 bytes, since ö and ß take two UTF-8 bytes each.
    const QString file = folder.write(QStringLiteral("notes.txt"), "größe\n");
    // The resource is read directly so both qrc forms are expected to yield exactly Main.qml's
    // text.
    QFile page(QStringLiteral(":/qml/Page/Main.qml"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString pageText = QString::fromUtf8(page.readAll());

    const struct
    {
        QString url;
        // Byte size, or -1 where the view model gives none: only a file: URL to an existing file
        // gets a size, while qrc URLs and the bare path read as text yet still report -1.
        qint64 size;
        std::optional<QString> text; // none: unreadable
    } rows[] = {
        {QUrl::fromLocalFile(file).toString(), 8, QStringLiteral("größe\n")},
        {QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.txt"))).toString(), -1, std::nullopt},
        {QStringLiteral("https://example.invalid/notes.txt"), -1, std::nullopt},
        {QStringLiteral("qrc:/qml/Page/Main.qml"), -1, pageText},
        {QStringLiteral("qrc:///qml/Page/Main.qml"), -1, pageText},
        {file, -1, QStringLiteral("größe\n")},
    };
    const GlobalViewModel viewModel;
    for (const auto &row : rows) {
        EXPECT_EQ(viewModel.getFileSize(row.url), row.size) << row.url.toStdString();
        // A fresh capture for each row, so the count sees only this row's warning: one for an
        // unreadable source, none otherwise.
        LogCapture log;
        EXPECT_EQ(viewModel.readTextFile(row.url), row.text.value_or(QString())) << row.url.toStdString();
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[Demo] readTextFile failed:")), row.text ? 0 : 1)
            << row.url.toStdString();
    }
}

TEST(GlobalViewModel, TheServicesConsoleStartsOnlyWhereItExists)
{
    TempDir systemRoot;
    // Fake System32 files under a temporary root, so the existence checks find them whenever
    // SystemRoot points there.
    systemRoot.write(QStringLiteral("System32/mmc.exe"), "console");
    systemRoot.write(QStringLiteral("System32/services.msc"), "snap-in");
    const QString console = systemRoot.filePath(QStringLiteral("System32/mmc.exe"));
    const QString snapIn = systemRoot.filePath(QStringLiteral("System32/services.msc"));

    const struct
    {
        // Rows: with SystemRoot unset neither fake is called; with it set and the start
        // succeeding, one start with the absolute console path and the snap-in as argument; with
        // the start failing, the snap-in is then opened as a file URL.
        QByteArray systemRoot; // empty: unset
        bool starts;
        QStringList calls;
    } rows[] = {
        {QByteArray(), true, {}},
        {systemRoot.path().toLocal8Bit(), true, {QStringLiteral("start ") + console + QLatin1Char(' ') + snapIn}},
        {systemRoot.path().toLocal8Bit(),
         false,
         {QStringLiteral("start ") + console + QLatin1Char(' ') + snapIn,
          QStringLiteral("open ") + QUrl::fromLocalFile(snapIn).toString()}},
    };
    GlobalViewModel viewModel;
    for (const auto &row : rows) {
        if (row.systemRoot.isEmpty())
            qunsetenv("SystemRoot");
        else
            qputenv("SystemRoot", row.systemRoot);
        QStringList calls;
        // The fakes record each call as text; the starter returns the row's success flag and the
        // opener always reports success.
        GlobalViewModel::setServicesConsoleLauncher({
            [&](const QString &program, const QStringList &arguments) {
                calls.append(QStringLiteral("start ") + program + QLatin1Char(' ') + arguments.join(' '));
                return row.starts;
            },
            [&](const QUrl &url) {
                calls.append(QStringLiteral("open ") + url.toString());
                return true;
            },
        });
        LogCapture log;
        viewModel.openWindowsServicesConsole();
        EXPECT_EQ(calls, row.calls);
        // found holds exactly when SystemRoot points at the fake root; the fallback line is
        // expected unless the files were found and the start succeeded.
        const bool found = !row.systemRoot.isEmpty();
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[CamDiag] services.msc launch | mmc exists: %1 msc exists: %1")
                                           .arg(found ? QStringLiteral("true") : QStringLiteral("false"))),
                  1);
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[CamDiag] launch via QProcess(abs path):")), 1);
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[CamDiag] fallback QDesktopServices::openUrl:")),
                  row.starts && found ? 0 : 1);
    }
    // The hook is static and the fakes capture this test's locals by reference, so it is cleared
    // to keep them from outliving the test.
    GlobalViewModel::setServicesConsoleLauncher({});
}
