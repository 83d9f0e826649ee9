// Every store that delays its write, changed just before the end: a child
// process ends as the program ends (the quit's first step, then no
// destructors), and the change must be in the store's file.
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/analytics/AnalyticsManager.h"

#include "support/ChildRun.h"
#include "support/QJsonValuePrinter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

QJsonDocument readDocument(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
}

QString configFile(const char *name)
{
    return FileStoreManager::getConfigPath() + QLatin1String(name);
}

QString hotkeysFile()
{
    return QSettings(QStringLiteral("tavro"), QStringLiteral("tavro_app_studio")).fileName();
}

// The files the probe's stores read and write.
QStringList storeFiles()
{
    QStringList files;
    for (const char *name : {"globalSettingConfig.json", "languageSetting.json", "wiressDeviceListConfig.json",
                             "Audio.json", "Preview.json", "BeautyFilter.json", "deviceView.json",
                             "positionSilder.json"})
        files << configFile(name);
    return files << hotkeysFile() << AnalyticsManager::pendingFilePath();
}

tavro::test::ChildResult runProbe(const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No sound server, neither the machine's nor one of the probe's own.
    environment.insert(QStringLiteral("PULSE_SERVER"),
                       QStringLiteral("unix:")
                           + QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
                                 .filePath(QStringLiteral("no-sound-server")));
    return tavro::test::runChild(QStringLiteral(TAVRO_QUIT_WRITES_PROBE), arguments, 60000, environment);
}

QJsonValue at(const QJsonDocument &document, std::initializer_list<QJsonValue> path)
{
    QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    for (const QJsonValue &step : path)
        value = step.isString() ? value.toObject().value(step.toString()) : value.toArray().at(step.toInt());
    return value;
}

struct StoreCase
{
    const char *store;
    // "posted": ended while the store's write request is still posted to it
    // (a hand-over to its own thread, or the settings store's own request to
    // write); "pending": once it is held for its delayed write.
    std::vector<const char *> modes;
    // What the probe's change left in the store's file.
    std::function<QJsonValue()> stored;
    QJsonValue expected;
};

} // namespace

// Through a store's debouncer, and for the stores that hand a request to
// their own thread first, also while that request is still on its way.
TEST(QuitWrites, EveryStoreWritesAChangeMadeJustBeforeTheProgramEnds)
{
    const StoreCase cases[] = {
        {"global-settings", {"posted", "pending"}, [] { return at(readDocument(configFile("globalSettingConfig.json")), {"recordFps"}); },
         60},
        {"device-list", {"posted", "pending"},
         [] {
             return at(readDocument(configFile("wiressDeviceListConfig.json")),
                       {"192_13199_PROBE", "customDeviceName"});
         },
         "Desk"},
        {"audio-choices", {"pending"}, [] { return at(readDocument(configFile("Audio.json")), {"outputSoundValue"}); }, 37},
        {"preview-settings", {"pending"},
         [] {
             const QJsonDocument file = readDocument(configFile("Preview.json"));
             return QJsonValue(QStringLiteral("%1x%2@%3")
                                   .arg(at(file, {"AvDeviceInfoList", 0, "resolution_w"}).toInt())
                                   .arg(at(file, {"AvDeviceInfoList", 0, "resolution_h"}).toInt())
                                   .arg(at(file, {"AvDeviceInfoList", 0, "fps"}).toDouble()));
         },
         "1280x720@60"},
        {"beauty-values", {"pending"}, [] { return at(readDocument(configFile("BeautyFilter.json")), {"beautySmooth"}); }, 12},
        {"scenes", {"posted", "pending"}, [] { return QJsonValue(at(readDocument(configFile("deviceView.json")), {"0"}).isObject()); },
         true},
        {"hotkeys", {"posted"},
         [] {
             return QJsonValue::fromVariant(
                 QSettings(QStringLiteral("tavro"), QStringLiteral("tavro_app_studio")).value("hotKeyAi"));
         },
         "Y"},
        {"usage-events", {"pending"}, [] { return at(readDocument(AnalyticsManager::pendingFilePath()), {0, "event"}); },
         "probe_event"},
    };
    for (const StoreCase &c : cases) {
        for (const char *mode : c.modes) {
            SCOPED_TRACE(std::string(c.store) + " " + mode);
            for (const QString &file : storeFiles())
                QFile::remove(file);
            const tavro::test::ChildResult run = runProbe({QLatin1String(c.store), QLatin1String(mode)});
            ASSERT_TRUE(run.finished) << run.output.toStdString();
            ASSERT_EQ(run.status, QProcess::NormalExit) << run.output.toStdString();
            ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
            EXPECT_EQ(c.stored(), c.expected) << run.output.toStdString();
        }
    }
}

// The quit writes only what waits: it makes none of the stores.
TEST(QuitWrites, TheQuitStepMakesNoStore)
{
    const tavro::test::ChildResult run = runProbe({QStringLiteral("none")});
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << "stores made by the quit step\n" << run.output.toStdString();
}
