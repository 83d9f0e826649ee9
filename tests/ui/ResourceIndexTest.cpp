/*
 * Tests the build's resource index, a Python script that turns resource paths into QML string
 * properties, and the index singletons compiled into the program. writeIndex feeds a path list to
 * the script and parses the generated QML back into a name-to-value map. entriesOf reads a live
 * singleton's properties through its meta-object, and resourceFilesUnder lists the qrc files they
 * should match. The last test checks that ThemeAsset.pick chooses between light and dark entries
 * of such an index, following the themeModeId set on the GlobalViewModel.
 */
#include "UiTestSupport.h"

#include "app/code/view_model/global/GlobalViewModel.h"

#include "support/QmlHarness.h"
#include "support/TempDir.h"

#include <QDirIterator>
#include <QFile>
#include <QMetaProperty>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using tavro::test::QmlHarness;
using tavro::test::TempDir;

namespace {

struct IndexRun
{
    // Stays -1 when the writer times out, so no test expecting 0 or 1 can pass by accident.
    int exitCode = -1;
    // The script's standard error, which carries the messages the failure test looks for.
    QString errors;
    // Property name to value.
    QMap<QString, QString> entries;
};

// Runs the build's index writer on the resource paths.
IndexRun writeIndex(const QStringList &paths)
{
    TempDir dir;
    const QString listFile = dir.path() + QStringLiteral("/index.list");
    const QString output = dir.path() + QStringLiteral("/Index.qml");
    QFile list(listFile);
    EXPECT_TRUE(list.open(QIODevice::WriteOnly));
    // One path per line, with a trailing newline after the last.
    list.write(paths.join(QLatin1Char('\n')).toUtf8() + '\n');
    list.close();

    QProcess process;
    // TAVRO_PYTHON and TAVRO_INDEX_SCRIPT are macros from the build; the script takes the list
    // file and then the output path.
    process.start(QStringLiteral(TAVRO_PYTHON), {QStringLiteral(TAVRO_INDEX_SCRIPT), listFile, output});
    IndexRun run;
    // After 60 s the process is killed and the run is returned with exitCode -1 and no entries.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        ADD_FAILURE() << "the index writer did not finish";
        return run;
    }
    run.exitCode = process.exitCode();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    QFile written(output);
    // A run that fails writes no file, so entries stay empty; FilesThatCannotBeNamedFailTheBuild
    // relies on this.
    if (written.open(QIODevice::ReadOnly)) {
        // Captures the property name and its quoted value; a value containing a double quote would
        // not match and would be missing from entries.
        const QRegularExpression line(QStringLiteral(R"re(readonly property string (\w+): "([^"]*)")re"));
        for (const QRegularExpressionMatch &match : line.globalMatch(QString::fromUtf8(written.readAll())))
            run.entries.insert(match.captured(1), match.captured(2));
    }
    return run;
}

// The index's own properties, name to value.
QMap<QString, QString> entriesOf(QObject *index)
{
    QMap<QString, QString> entries;
    const QMetaObject *meta = index->metaObject();
    // Starting at propertyOffset skips properties declared by base classes, such as objectName, so
    // only the index's own entries are counted.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        entries.insert(QString::fromLatin1(meta->property(i).name()), meta->property(i).read(index).toString());
    return entries;
}

QStringList resourceFilesUnder(const QString &folder)
{
    QStringList files;
    // Recurses into subfolders and yields files only, as full ":/..." paths.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

} // namespace

// The first two path segments are dropped, and '/', '-' and '.' become '_', e.g.
// "res2/etc/preset-filter.v2.json" gives "preset_filter_v2_json".
TEST(ResourceIndex, NamesFollowThePathBelowTheRootFolder)
{
    const struct
    {
        const char *path;
        const char *name;
    } rows[] = {
        {"res2/data/image/background/app_upgrade_bg.png", "image_background_app_upgrade_bg_png"},
        {"res2/data/image/icon/live/intel/RTMP.png", "image_icon_live_intel_RTMP_png"},
        {"res2/data/language/TAVROSTUDIO_zh_CN.qm", "language_TAVROSTUDIO_zh_CN_qm"},
        {"res2/etc/preset-filter.v2.json", "preset_filter_v2_json"},
        {"res/data/image/icon/warning/warning.svg", "image_icon_warning_warning_svg"},
        {"res/data/image/icon/warning/warning_dark.svg", "image_icon_warning_warning_dark_svg"},
    };
    QStringList paths;
    for (const auto &row : rows)
        paths.append(QString::fromLatin1(row.path));

    const IndexRun run = writeIndex(paths);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The size check catches extra properties the per-row lookups would miss.
    EXPECT_EQ(run.entries.size(), int(std::size(rows)));
    for (const auto &row : rows)
        EXPECT_EQ(run.entries.value(QString::fromLatin1(row.name)), QStringLiteral("qrc:") + QString::fromLatin1(row.path))
            << row.name;
}

TEST(ResourceIndex, FilesThatCannotBeNamedFailTheBuild)
{
    // Each row is a separate run; the message is a substring expected in standard error.
    const struct
    {
        QStringList paths;
        const char *message;
    } rows[] = {
        {{"res2/data/a/b.png", "res2/data/a_b.png"}, "res2/data/a/b.png and res2/data/a_b.png both map to \"a_b_png\""},
        {{"res2/data/icon-x.png", "res2/etc/icon.x.png"}, "both map to \"icon_x_png\""},
        {{"res2/data/Logo.png"}, "\"Logo_png\" is not a QML property name"},
        {{"res2/data/my picture.png"}, "is not a QML property name"},
    };
    for (const auto &row : rows) {
        const IndexRun run = writeIndex(row.paths);
        // The script must exit with 1, not merely non-zero.
        EXPECT_EQ(run.exitCode, 1) << row.message;
        EXPECT_TRUE(run.errors.contains(QString::fromLatin1(row.message))) << run.errors.toStdString();
        EXPECT_TRUE(run.entries.isEmpty());
    }
}

// The compiled-in indexes list exactly the compiled-in files, and every
// value names one.
TEST(ResourceIndex, ProgramIndexesCoverTheResourceFiles)
{
    QmlHarness harness;
    const struct
    {
        const char *module;
        const char *index;
        QStringList folders;
    } rows[] = {
        {"Singleton", "VXAppRes2", {":/res2/data", ":/res2/font", ":/res2/etc"}},
        {"VXSingleton", "VXFwRes", {":/res/data"}},
    };
    for (const auto &row : rows) {
        QObject *index = harness.singleton(row.module, row.index);
        ASSERT_NE(index, nullptr) << row.index;
        QStringList files;
        for (const QString &folder : row.folders)
            files += resourceFilesUnder(folder);
        const QMap<QString, QString> entries = entriesOf(index);
        // Equal counts, plus every value naming a listed file, tie the index to the folders'
        // files.
        EXPECT_EQ(entries.size(), files.size()) << row.index;
        for (const QString &value : entries) {
            // A value such as "qrc:res2/data/x.png" becomes ":/res2/data/x.png" via mid(4), the
            // form resourceFilesUnder returns.
            ASSERT_TRUE(value.startsWith(QLatin1String("qrc:res"))) << value.toStdString();
            EXPECT_TRUE(files.contains(QStringLiteral(":/") + value.mid(4)))
                << value.toStdString() << " is not a resource";
        }
    }
    // Pins the framework index at exactly 41 entries.
    EXPECT_EQ(entriesOf(harness.singleton("VXSingleton", "VXFwRes")).size(), 41);
    // Spot-checks one known entry of the application index by name and value.
    EXPECT_EQ(entriesOf(harness.singleton("Singleton", "VXAppRes2")).value(QStringLiteral("language_TAVROSTUDIO_en_US_qm")),
              QStringLiteral("qrc:res2/data/language/TAVROSTUDIO_en_US.qm"));
}

TEST(ResourceIndex, IndexValuesLoadAsPictures)
{
    QmlHarness harness;
    harness.load(R"(
        import QtQuick
        import Singleton
        import VXSingleton
        Item {
            Image { objectName: "device"; source: VXAppRes2.image_picture_device_W520_png }
            Image { objectName: "icon"; source: VXFwRes.image_icon_close_line_svg }
            AnimatedImage { objectName: "loading"; source: VXFwRes.image_gif_loading_gif }
            // The window icon, an ICO file the project writes itself.
            Image { objectName: "appIcon"; source: VXAppRes2.image_icon_TAVRO_STUDIO_ico }
        })");
    for (const char *name : {"device", "icon", "loading", "appIcon"}) {
        QObject *image = harness.find(QString::fromLatin1(name));
        ASSERT_NE(image, nullptr);
        // Resources load synchronously.
        EXPECT_EQ(image->property("status").toInt(), 1) << name; // Image.Ready
        // A positive implicit width shows the picture's pixels were actually decoded, not just
        // that a status was set.
        EXPECT_GT(image->property("implicitWidth").toReal(), 0) << name;
    }
}

// The local index covers a key with both variants, one with only a light variant, and one whose
// dark value is an empty string.
TEST(ThemeAsset, PickFallsBackToTheLightPicture)
{
    GlobalViewModel viewModel;
    QmlHarness harness;
    harness.setContextProperty(QStringLiteral("cppGlobalViewModel"), &viewModel);
    QObject *root = harness.load(R"(
        import QtQuick
        import Theme
        Item {
            readonly property QtObject index: QtObject {
                readonly property string both_png: "light both"
                readonly property string both_dark_png: "dark both"
                readonly property string lightOnly_svg: "light only"
                readonly property string emptyDark_svg: "light of empty"
                readonly property string emptyDark_dark_svg: ""
            }
            function pick(key, ext) { return ThemeAsset.pick(key, ext, index) }
            function pickApp(key, ext) { return ThemeAsset.pick(key, ext) }
        })");
    ASSERT_NE(root, nullptr);

    const struct
    {
        int mode;
        const char *key;
        const char *ext;
        const char *expected;
    } rows[] = {
        {0, "both", "png", "light both"},
        {1, "both", "png", "dark both"},
        {2, "both", "png", "light both"},
        {1, "lightOnly", "svg", "light only"},
        {1, "emptyDark", "svg", "light of empty"},
    };
    for (const auto &row : rows) {
        // Set through the property system, so the binding in ThemeAsset sees the new mode before
        // pick is called.
        viewModel.setProperty("themeModeId", row.mode);
        EXPECT_EQ(harness.call(root, "pick", {QString::fromLatin1(row.key), QString::fromLatin1(row.ext)}).toString(),
                  QString::fromLatin1(row.expected))
            << row.key << " in mode " << row.mode;
    }
    // Without an index the application's is searched.
    viewModel.setProperty("themeModeId", 1);
    // Mode 1 would prefer a dark entry, so this result also shows that the application index has
    // no image_picture_device_W520_dark_png.
    EXPECT_EQ(harness.call(root, "pickApp", {QStringLiteral("image_picture_device_W520"), QStringLiteral("png")}).toString(),
              QStringLiteral("qrc:res2/data/image/picture/device/W520.png"));
}
