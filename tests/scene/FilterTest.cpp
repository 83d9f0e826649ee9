/*
 * Tests the filter preset record: the mapping between filter keys, names and icon paths, the
 * constructors, the translated display name, and the JSON form of the per-parameter presets a
 * filter carries. The full constructor stores an icon taken from the key, while filterIconPath
 * derives it on demand. A QML test loads each icon to show the resource exists. The display-name
 * test installs a translator on the shared language manager and clears it again at the end, so
 * later tests see untranslated names.
 */
#include "app/code/controller/device/Filter.h"
#include "app/code/language/LanguageManagerV2.h"

#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScopedPointer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <limits>

namespace {

QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

struct KeyRow
{
    int key;
    const char *name;
    const char *icon;
};

// Keys 7, -1 and 8 lie outside the named range, so they share the name Unknown and an empty icon.
const KeyRow kKeyRows[] = {
    {0, "Default", "qrc:res2/data/image/picture/filter/Default.png"},
    {1, "Custom", "qrc:res2/data/image/icon/none/gray.svg"},
    {2, "Bright", "qrc:res2/data/image/picture/filter/Bright.png"},
    {3, "Nostalgia", "qrc:res2/data/image/picture/filter/Nostalgia.png"},
    {4, "Blues", "qrc:res2/data/image/picture/filter/Blues.png"},
    {5, "Cold", "qrc:res2/data/image/picture/filter/Cold.png"},
    {6, "Vivid", "qrc:res2/data/image/picture/filter/Vivid.png"},
    {7, "Unknown", ""},
    {-1, "Unknown", ""},
    {8, "Unknown", ""},
};

} // namespace

TEST(FilterKeyNames, NamesIconsAndLookupOfEveryKey)
{
    for (const KeyRow &row : kKeyRows) {
        SCOPED_TRACE(row.key);
        const auto key = static_cast<FilterKey>(row.key);
        EXPECT_EQ(filterKeyName(key), QLatin1String(row.name));
        // The full constructor stores the icon even with an empty name and no parameters.
        const Filter filter(0, key, QString(), {}, false, false);
        EXPECT_EQ(filter.icon, QLatin1String(row.icon));
        EXPECT_EQ(filter.filterIconPath(), QLatin1String(row.icon));
        // Only keys 0 to 6 are looked up, because Unknown names no key.
        if (row.key >= 0 && row.key <= 6) {
            EXPECT_EQ(filterKeyFromName(QLatin1String(row.name)), key);
        }
    }
    for (const char *name : {"default", "Unknown", "", "Invalid", "Vivid "})
        EXPECT_EQ(filterKeyFromName(QString::fromLatin1(name)), FilterKey::Invalid) << name;
}

TEST(FilterRecord, ConstructorsStoreTheirValuesAndOnlyTheFullOneAnIcon)
{
    // The plain constructor starts at index 1 and key Default, with nothing else set.
    const Filter plain;
    EXPECT_EQ(plain.index, 1);
    EXPECT_EQ(plain.key, FilterKey::Default);
    EXPECT_TRUE(plain.filterName.isEmpty());
    EXPECT_TRUE(plain.icon.isEmpty());
    EXPECT_TRUE(plain.filterParams.isEmpty());
    EXPECT_FALSE(plain.isCustom || plain.isDefault);
    // The icon is derived on demand, not stored by the plain constructor.
    EXPECT_EQ(plain.filterIconPath(), QStringLiteral("qrc:res2/data/image/picture/filter/Default.png"));

    // Each preset pairs a parameter key with a value and an auto flag; the EV entry with -5 and
    // auto on is checked below.
    const QList<PresetFilterParam> params{{FilterParamKey::Brightness, 180, false},
                                          {FilterParamKey::EV, -5, true}};
    const Filter custom(6, FilterKey::Custom, QStringLiteral("Custom"), params, true, false);
    EXPECT_EQ(custom.index, 6);
    EXPECT_EQ(custom.key, FilterKey::Custom);
    EXPECT_EQ(custom.filterName, QStringLiteral("Custom"));
    EXPECT_EQ(custom.icon, QStringLiteral("qrc:res2/data/image/icon/none/gray.svg"));
    ASSERT_EQ(custom.filterParams.size(), 2);
    EXPECT_EQ(custom.filterParams[1].key, FilterParamKey::EV);
    EXPECT_EQ(custom.filterParams[1].value, -5);
    EXPECT_TRUE(custom.filterParams[1].isAuto);
    EXPECT_TRUE(custom.isCustom);
    EXPECT_FALSE(custom.isDefault);
}

TEST(FilterRecord, EveryIconLoadsInQml)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // Loading is synchronous, so the status is final as soon as the object is created.
    component.setData("import QtQuick\nImage { asynchronous: false }", QUrl());
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    for (int key = 0; key <= 6; ++key) {
        const Filter filter(0, static_cast<FilterKey>(key), QString(), {}, false, false);
        SCOPED_TRACE(filter.icon.toStdString());
        // The capture counts warnings raised while the image is created; none are expected.
        tavro::test::LogCapture log;
        QScopedPointer<QObject> image(component.createWithInitialProperties(
            {{QStringLiteral("source"), QUrl(filter.icon)}}));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->property("status").toInt(), 1); // Image.Ready
        EXPECT_GT(image->property("implicitWidth").toReal(), 0);
        EXPECT_GT(image->property("implicitHeight").toReal(), 0);
        EXPECT_EQ(log.count(QtWarningMsg, QString()), 0);
    }
}

TEST(FilterDisplayName, FollowsTheInstalledTranslation)
{
    // Without a translator, known names come back as given, and anything else, including a wrong
    // case or an empty string, becomes Unknown.
    EXPECT_EQ(filterDisplayName(QStringLiteral("Bright")), QStringLiteral("Bright"));
    EXPECT_EQ(filterDisplayName(QStringLiteral("bright")), QStringLiteral("Unknown"));
    EXPECT_EQ(filterDisplayName(QString()), QStringLiteral("Unknown"));

    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/filter_names.qm")));
    // The application's translator, as start-up hands it to the manager.
    LanguageManagerV2::getInstance()->setTranslator(&translator);
    // Once installed, known names are translated: Bright gives the test catalogue's entry.
    EXPECT_EQ(filterDisplayName(QStringLiteral("Bright")), QStringLiteral("Lumineux"));
    // Names the translation lacks, or gives empty, stay as they are.
    EXPECT_EQ(filterDisplayName(QStringLiteral("Default")), QStringLiteral("Default"));
    EXPECT_EQ(filterDisplayName(QStringLiteral("Cold")), QStringLiteral("Cold"));
    // Input is matched against the untranslated names, so a translated name is not itself
    // accepted.
    EXPECT_EQ(filterDisplayName(QStringLiteral("Lumineux")), QStringLiteral("Unknown"));

    // The singleton outlives this test, so clearing the translator keeps it from changing the
    // names later tests see.
    LanguageManagerV2::getInstance()->setTranslator(nullptr);
    EXPECT_EQ(filterDisplayName(QStringLiteral("Bright")), QStringLiteral("Bright"));
}

TEST(PresetFilterParamJson, ReadsOnlyWellTypedMembers)
{
    struct Case
    {
        const char *json;
        int key;
        int value;
        bool isAuto;
    };
    // Every read starts from (Focus, 5, false).
    const Case cases[] = {
        {R"({"key": 2, "value": 127.9, "isAuto": true})", 2, 127, true},
        {R"({"key": "EV", "value": -127.9})", 11, -127, false},
        {R"({"key": 2.5, "isAuto": 1})", 0, 5, false},
        {R"({"key": 4294967298})", 0, 5, false},
        {R"({"value": "12", "isAuto": "true"})", 11, 5, false},
        // Outside 32 bits the value stays; at the edges it is cut toward zero.
        {R"({"value": 1e12})", 11, 5, false},
        {R"({"value": -2147483649.5})", 11, 5, false},
        {R"({"value": 2147483647.9})", 11, std::numeric_limits<std::int32_t>::max(), false},
        {R"({"value": -2147483648.9})", 11, std::numeric_limits<std::int32_t>::min(), false},
    };
    // Worked cases: key 2 maps to EV, and the name "EV" is ignored because keys are read only as
    // numbers. 127.9 truncates to 127, while a fractional or oversized key gives 0. A string or 1
    // for isAuto is skipped. 1e12 leaves the value at 5, and 2147483647.9 truncates to the 32-bit
    // maximum.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        PresetFilterParam param(FilterParamKey::Focus, 5, false);
        param.fromJson(parse(c.json));
        EXPECT_EQ(param.key, static_cast<FilterParamKey>(c.key));
        EXPECT_EQ(param.value, c.value);
        EXPECT_EQ(param.isAuto, c.isAuto);
    }

    // A default preset is BacklightContrast, 0 and off, and a string key leaves it unchanged.
    PresetFilterParam fresh;
    fresh.fromJson(parse(R"({"key": "EV"})"));
    EXPECT_EQ(fresh.key, FilterParamKey::BacklightContrast);
    EXPECT_EQ(fresh.value, 0);
    EXPECT_FALSE(fresh.isAuto);
}

TEST(PresetFilterParamJson, WritesTheKeyAsItsNumber)
{
    // The key is written as its enumerator number (EV is 2), not as a name the way
    // FilterParam::toJson writes it.
    const PresetFilterParam written(FilterParamKey::EV, -5, true);
    const QJsonObject object = written.toJson();
    EXPECT_EQ(object, parse(R"({"key": 2, "value": -5, "isAuto": true})"));

    PresetFilterParam read;
    // Through text and back, the numeric key, the signed value and the auto flag return intact.
    read.fromJson(QJsonDocument::fromJson(QJsonDocument(object).toJson()).object());
    EXPECT_EQ(read.key, FilterParamKey::EV);
    EXPECT_EQ(read.value, -5);
    EXPECT_TRUE(read.isAuto);
}
