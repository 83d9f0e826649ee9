// The preview configuration per camera model: the shipped preset files as
// compiled in, and small files that show the reading rules.

#include "app/code/model/device/PreviewConfigManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Formats each quality as "name WxH/fps", so whole lists compare as readable strings and a failure
// prints them; for example name 1080P, 1920, 1080, 30 gives "1080P 1920x1080/30".
QStringList describe(const QList<PushPullParam> &qualities)
{
    QStringList lines;
    for (const PushPullParam &quality : qualities)
        lines.append(QStringLiteral("%1 %2x%3/%4").arg(quality.name).arg(quality.width).arg(quality.height)
                         .arg(quality.fps));
    return lines;
}

// An empty optional reads "none"; otherwise the value goes through the list overload as a
// one-element list and its single line is returned.
QString describe(const std::optional<PushPullParam> &quality)
{
    return quality ? describe(QList<PushPullParam>{*quality}).front() : QStringLiteral("none");
}

// The two 720P entries come 30 then 60 here, while the default list has 60 then 30, so this
// comparison tells an orbi.json entry apart from the fallback.
const QStringList kOrbiList = {"4K 3840x2160/30", "2K 2560x1440/30", "1080P 1920x1080/60", "1080P 1920x1080/30",
                               "720P 1280x720/30",  "720P 1280x720/60", "576P 1024x576/30",   "576P 1024x576/60",
                               "360P 640x360/30",   "360P 640x360/60"};

TEST(PreviewConfig, TheShippedFilesGiveTheDefaultEntryAndTheTypesTheirOwn)
{
    tavro::test::LogCapture log;
    const PreviewConfigManager *manager = PreviewConfigManager::getInstance();

    // The capture exists before this getInstance call, so the load's one "list = " info line is
    // caught here; it must name 23 .json files and leave qt.conf out.
    const QStringList listed = log.matching(QtInfoMsg, QStringLiteral("list = "));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.front().count(QStringLiteral(".json")), 23);
    EXPECT_FALSE(listed.front().contains(QStringLiteral("qt.conf")));
    // w520.json has no preview section: its type takes the default entry,
    // which is nothing to warn about.
    EXPECT_EQ(log.matching(QtWarningMsg, QString()), QStringList());
    EXPECT_EQ(log.matching(QtInfoMsg, QStringLiteral("No preview in ")),
              QStringList{"No preview in :/res2/etc/w520.json, its types use the default"});

    // The fallback entry: the flag is off, the default is 1080P at 30 fps, and the list holds ten
    // qualities.
    const PreviewConfig &fallback = manager->defaultConfig();
    EXPECT_FALSE(fallback.dynamicResolution);
    EXPECT_EQ(describe(fallback.defaultResolution), "1080P 1920x1080/30");
    EXPECT_EQ(describe(fallback.pushPullList),
              (QStringList{"4K 3840x2160/30", "2K 2560x1440/30", "1080P 1920x1080/60", "1080P 1920x1080/30",
                           "720P 1280x720/60", "720P 1280x720/30", "576P 1024x576/30", "576P 1024x576/60",
                           "360P 640x360/30", "360P 640x360/60"}));

    // This type has an entry of its own, a different object from the fallback. The flag is on,
    // there is no default resolution, and twelve qualities are listed.
    const PreviewConfig &g9403 = manager->getPreviewConfig(DeviceType(0x00DD));
    EXPECT_NE(&g9403, &fallback);
    EXPECT_TRUE(g9403.dynamicResolution);
    EXPECT_FALSE(g9403.defaultResolution);
    EXPECT_EQ(g9403.pushPullList.size(), 12);
    EXPECT_EQ(describe(g9403.pushPullList.at(8)), "480P 864x486/30");

    // default.json's own types are not its entries: 0x00C0 has orbi.json's.
    EXPECT_EQ(describe(manager->getPreviewConfig(DeviceType(0x00C0)).pushPullList), kOrbiList);
    // Types without an entry get the fallback object itself, so the check compares addresses
    // rather than contents.
    EXPECT_EQ(&manager->getPreviewConfig(DeviceType(0x00D2)), &fallback);
    EXPECT_EQ(&manager->getPreviewConfig(DeviceType(0x009B)), &fallback) << "w520.json has no preview";
    EXPECT_EQ(&manager->getPreviewConfig(DeviceType(0x4321)), &fallback);
    EXPECT_EQ(manager->getPreviewConfig(DeviceType(0x0128)).pushPullList.size(), 6)
        << "a file without filters still has its preview";
    // A zero sum for every quality shows that the preview section sets no bitrates.
    for (const PushPullParam &quality : fallback.pushPullList)
        EXPECT_EQ(quality.maxBitrate + quality.defaultBitrate + quality.minBitrate, 0);
    // toString writes the flag as 0 and then the nested default resolution, starting with its
    // name.
    EXPECT_TRUE(fallback.toString().startsWith(QStringLiteral("dynamicResolution:0 defaultResolution:name:1080P ")))
        << fallback.toString().toStdString();
}

TEST(PreviewConfig, EachFileWritesTheEntriesOfTheTypesItNames)
{
    PreviewConfigManager *manager = PreviewConfigManager::getInstance();
    const PreviewConfig *fallback = &manager->defaultConfig();
    tavro::test::TempDir dir;

    // When ownEntry is false, only the address check runs for the case.
    struct Case
    {
        const char *what;
        QByteArray content;
        int type;
        bool ownEntry;
        bool dynamic;
        const char *defaultResolution;
        QStringList qualities;
    };
    // Traced cases: "2003" without 0x still reads as 0x2003, and a flag of 1 creates the entry but
    // leaves it false. In the table case, 3840x2160 is renamed 4K, objects without a name and the
    // bare 5 are dropped, and 100x100 yields an empty name with a 0x0 size but keeps fps 30. The
    // default without fps stays "none". A string instead of an array names no type, and "xyz"
    // becomes type 0, where 1280x720 is named 720P.
    const Case cases[] = {
        {"only the flag", R"({"DeviceType": ["0x2001"], "preview": {"dynamicResolution": true}})", 0x2001, true, true,
         "none", {}},
        {"an empty section", R"({"DeviceType": ["0x2002"], "preview": {}})", 0x2002, false, false, "none", {}},
        {"a flag that is not a bool", R"({"DeviceType": ["2003"], "preview": {"dynamicResolution": 1}})", 0x2003,
         true, false, "none", {}},
        {"names from the table, incomplete objects skipped",
         R"({"DeviceType": ["0x2004", 7], "preview": {
               "defaultResolution": {"name": "1080P", "width": 1920, "height": 1080},
               "pushPullList": [{"name": "4k", "width": 3840, "height": 2160, "fps": 30},
                                {"width": 1280, "height": 720, "fps": 30}, 5,
                                {"name": "odd", "width": 100, "height": 100, "fps": 30},
                                {"name": "", "width": 640, "height": 360, "fps": 60}]}})",
         0x2004, true, false, "none", {"4K 3840x2160/30", " 0x0/30", "360P 640x360/60"}},
        {"a lone string names no type",
         R"({"DeviceType": "0x2005", "preview": {"dynamicResolution": true}})", 0x2005, false, false, "none", {}},
        {"text that is not hexadecimal is type 0",
         R"({"DeviceType": ["xyz"], "preview": {"defaultResolution":
               {"name": "x", "width": 1280, "height": 720, "fps": 60}}})",
         0, true, false, "720P 1280x720/60", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The manager lives for the whole process, so entries pile up across cases and tests. Each
        // case therefore uses a type of its own, even though model.json is rewritten every time.
        ASSERT_TRUE(manager->loadFiltersFromFile(dir.write(QStringLiteral("model.json"), c.content)));
        const PreviewConfig &config = manager->getPreviewConfig(DeviceType(c.type));
        // An entry of its own means an object other than the fallback.
        EXPECT_EQ(&config != fallback, c.ownEntry);
        if (!c.ownEntry)
            continue;
        EXPECT_EQ(config.dynamicResolution, c.dynamic);
        EXPECT_EQ(describe(config.defaultResolution), c.defaultResolution);
        EXPECT_EQ(describe(config.pushPullList), c.qualities);
        for (const PushPullParam &quality : config.pushPullList)
            EXPECT_EQ(quality.maxBitrate + quality.defaultBitrate + quality.minBitrate, 0);
    }

    // A later file overwrites the flag and the default and appends.
    ASSERT_TRUE(manager->loadFiltersFromFile(dir.write(QStringLiteral("a.json"), R"({"DeviceType": ["0x2006"],
        "preview": {"dynamicResolution": true, "defaultResolution": {"width": 1280, "height": 720, "fps": 30},
                    "pushPullList": [{"name": "720P", "width": 1280, "height": 720, "fps": 30}]}})")));
    // The second file for 0x2006 replaces the flag and the default resolution, then appends its
    // quality after a.json's: 720P/30 followed by 1080P/60.
    ASSERT_TRUE(manager->loadFiltersFromFile(dir.write(QStringLiteral("b.json"), R"({"DeviceType": ["0x2006"],
        "preview": {"dynamicResolution": false, "defaultResolution": {"width": 1920, "height": 1080, "fps": 60},
                    "pushPullList": [{"name": "1080P", "width": 1920, "height": 1080, "fps": 60}]}})")));
    const PreviewConfig &merged = manager->getPreviewConfig(DeviceType(0x2006));
    EXPECT_FALSE(merged.dynamicResolution);
    EXPECT_EQ(describe(merged.defaultResolution), "1080P 1920x1080/60");
    EXPECT_EQ(describe(merged.pushPullList), (QStringList{"720P 1280x720/30", "1080P 1920x1080/60"}));

    // A file whose path holds "default" feeds the default entry only.
    const qsizetype before = fallback->pushPullList.size();
    // Since "default" appears in the path, the quality is appended to the fallback list. Type
    // 0x2007 gets no entry, and the fallback's default stays as it was because this file gives
    // none.
    ASSERT_TRUE(manager->loadFiltersFromFile(dir.write(QStringLiteral("my_default.json"), R"({"DeviceType": ["0x2007"],
        "preview": {"pushPullList": [{"name": "360P", "width": 640, "height": 360, "fps": 15}]}})")));
    EXPECT_EQ(&manager->getPreviewConfig(DeviceType(0x2007)), fallback);
    ASSERT_EQ(fallback->pushPullList.size(), before + 1);
    EXPECT_EQ(describe(fallback->pushPullList.last()), "360P 640x360/15");
    EXPECT_EQ(describe(fallback->defaultResolution), "1080P 1920x1080/30");
}

TEST(PreviewConfig, AnUnusableFileIsSkippedWithItsWarningAFileWithoutPreviewQuietly)
{
    PreviewConfigManager *manager = PreviewConfigManager::getInstance();
    tavro::test::TempDir dir;
    struct Case
    {
        const char *what;
        QString path;
        const char *warning;
    };
    // The missing case only builds a path and never writes the file. The array case is readable
    // but its top level is not an object.
    const Case cases[] = {
        {"missing", dir.filePath(QStringLiteral("missing.json")), "Failed to open json file:"},
        {"not an object", dir.write(QStringLiteral("array.json"), "[]"), "Invalid JSON format in json file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh capture for each case keeps the single-warning count from including the previous
        // case's warning.
        tavro::test::LogCapture log;
        EXPECT_FALSE(manager->loadFiltersFromFile(c.path));
        const QStringList warnings = log.matching(QtWarningMsg, QString());
        // Each failure gives exactly one warning, which starts with its prefix and names the path.
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings.front().startsWith(QLatin1String(c.warning)));
        EXPECT_TRUE(warnings.front().contains(c.path)) << warnings.front().toStdString();
    }

    // A file of filter presets only is read and keeps nothing.
    tavro::test::LogCapture log;
    // A file with filters but no preview section loads successfully and without a warning, yet its
    // type still resolves to the fallback.
    EXPECT_TRUE(manager->loadFiltersFromFile(
        dir.write(QStringLiteral("filters.json"), R"({"DeviceType": ["0x2010"], "filters": []})")));
    EXPECT_EQ(log.matching(QtWarningMsg, QString()), QStringList());
    EXPECT_EQ(&manager->getPreviewConfig(DeviceType(0x2010)), &manager->defaultConfig());
}

} // namespace
