/*
 * Checks the shared language manager in two parts. The first part covers how a locale name and the
 * domestic-edition flag pick one of fourteen languages, how codes map back to languages, when a
 * saved setting beats the system locale, and the menu order. The second part uses a fixture that
 * installs an AppTranslator and hands the manager a QML engine. It checks that a switch
 * retranslates bindings at once while languageChanged arrives on a later event-loop turn, and that
 * repeats, failed loads and a replaced translator behave as expected. All tests share one
 * instance, so its state carries from test to test.
 */
#include "app/code/VXApplication.h"
#include "app/code/language/AppTranslator.h"
#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/setting/GlobalSettingManage.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

using tavro::test::LogCapture;
using tavro::test::TempDir;

namespace {

constexpr auto kNone = LanguageManagerV2::kNoLanguage;

// There is only the one instance. A language, translator or engine set by one test stays in place
// for the tests after it.
LanguageManagerV2 *manager()
{
    return LanguageManagerV2::getInstance();
}

// The fallback for names that match no code depends on VXApplication::getInternal(), so each row
// first writes a temporary internal.json with the flag and has the application read it. The ASSERT
// only returns from this helper, not from the calling test.
void setDomesticEdition(bool domestic)
{
    TempDir dir;
    const QString file =
        dir.write(QStringLiteral("internal.json"), domestic ? R"({"internal": true})" : R"({"internal": false})");
    VXApplication::getInstance()->readInternalFile(file);
    ASSERT_EQ(VXApplication::getInstance()->getInternal(), domestic);
}

struct LocaleRow
{
    const char *localeName;
    bool domestic;
    LanguageType expected;
};

} // namespace

TEST(LanguageManager, LocaleNamesSelectOneOfTheFourteen)
{
    // The pairs show that the fallback follows the edition flag. ko_KR gives English in the
    // international edition and Simplified Chinese in the domestic one. The empty name splits the
    // same way.
    const LocaleRow rows[] = {
        {"zh_HK", false, LanguageType::TraditionalChinese},
        {"th_TH", false, LanguageType::Thai},
        {"vi_VN", false, LanguageType::Vietnamese},
        {"id_ID", false, LanguageType::Indonesian},
        {"ms_MY", false, LanguageType::Malay},
        {"fil_PH", false, LanguageType::Filipino},
        {"fi_FI", false, LanguageType::Filipino}, // the program's code for Filipino
        {"de_DE", false, LanguageType::German},
        {"ja_JP", true, LanguageType::Japanese},
        // Names that are none of the codes go by their language.
        {"en_GB", true, LanguageType::English},
        {"pt_BR", false, LanguageType::Portuguese},
        {"fr_CA", false, LanguageType::French},
        {"zh_SG", false, LanguageType::SimplifiedChinese},
        {"zh_MO", false, LanguageType::TraditionalChinese},
        {"ko_KR", false, LanguageType::English},
        {"ko_KR", true, LanguageType::SimplifiedChinese},
        {"", false, LanguageType::English},
        {"", true, LanguageType::SimplifiedChinese},
    };
    for (const LocaleRow &row : rows) {
        setDomesticEdition(row.domestic);
        const QString name = QString::fromLatin1(row.localeName);
        EXPECT_EQ(LanguageManagerV2::languageForLocaleName(name), row.expected)
            << row.localeName << (row.domestic ? " domestic" : "");
        // The empty name is checked only through languageForLocaleName. systemLanguage reads the
        // default QLocale, which is set here from each non-empty name.
        if (!name.isEmpty()) {
            // setDefault changes the process-wide locale, and it stays changed after this test.
            QLocale::setDefault(QLocale(name));
            EXPECT_EQ(LanguageManagerV2::systemLanguage(), row.expected) << "default locale " << row.localeName;
        }
    }
    // The specified outputs of the normalisation stay as they are.
    EXPECT_EQ(LanguageManagerV2::normalizeLocaleName(QStringLiteral("fi_FI")), QStringLiteral("fi_FI"));
    EXPECT_EQ(LanguageManagerV2::normalizeLocaleName(QStringLiteral("en_GB")), QStringLiteral("en_GB"));
    // An empty input gives an empty output rather than some default name.
    EXPECT_EQ(LanguageManagerV2::normalizeLocaleName(QString()), QString());
}

TEST(LanguageManager, CodesAreExactAndOnlyForTheFourteen)
{
    // Values 1 to 14 are the supported languages. Each code must lead back to its own value, so no
    // two of them can share a code.
    for (int value = 1; value <= 14; ++value) {
        const auto language = static_cast<LanguageType>(value);
        EXPECT_EQ(LanguageManagerV2::languageFromCode(LanguageManagerV2::languageCode(language)), language);
    }
    // Portuguese is checked literally because its code does not match pt_BR, the locale name that
    // selects it above.
    EXPECT_EQ(LanguageManagerV2::languageCode(LanguageType::Portuguese), QStringLiteral("po_PO"));
    // Values outside 1 to 14 get an empty code instead of a wrong one.
    for (int value : {0, -1, 15})
        EXPECT_TRUE(LanguageManagerV2::languageCode(static_cast<LanguageType>(value)).isEmpty()) << value;
    // A name that is not in the table, here an upper-case one, gives kNone, and so does an empty
    // string.
    EXPECT_EQ(LanguageManagerV2::languageFromCode(QStringLiteral("EN_US")), kNone);
    EXPECT_EQ(LanguageManagerV2::languageFromCode(QString()), kNone);
}

TEST(LanguageManager, SavedLanguageWinsOnlyWhenItNamesOne)
{
    setDomesticEdition(false);
    // With the international edition and German as the system locale, any saved value that names
    // no language falls back to German.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    const struct
    {
        int saved;
        LanguageType expected;
    } rows[] = {
        {0, LanguageType::German},  {15, LanguageType::German},  {-1, LanguageType::German},
        {1, LanguageType::English}, {7, LanguageType::Spanish}, {14, LanguageType::Filipino},
    };
    for (const auto &row : rows) {
        // Saved 0, 15 and -1 fall back to the system locale, while 1, 7 and 14 are returned as
        // saved.
        GlobalSettingManage::getInstance()->updateLanguage(static_cast<LanguageType>(row.saved), false);
        EXPECT_EQ(LanguageManagerV2::savedOrSystemLanguage(), row.expected) << "saved " << row.saved;
    }
}

TEST(LanguageManager, MenuOrderPutsFrenchBeforeGermanAndItalianBeforeSpanish)
{
    QList<int> values;
    for (LanguageType language : LanguageManagerV2::supportedLanguages())
        values.append(int(language));
    // Each of the fourteen values appears once, in menu order rather than numeric order. For
    // example, 8 comes before 7, which the test above shows is Spanish.
    EXPECT_EQ(values, (QList<int>{2, 3, 1, 4, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14}));
}

TEST(LanguageManager, WithoutTranslatorKeysComeBackAndNothingSwitches)
{
    // This test expects that no translator has been handed to the manager yet. It therefore relies
    // on running before the LanguageSwitch tests.
    LogCapture log;
    EXPECT_EQ(manager()->translate("Mixing"), QStringLiteral("Mixing"));
    EXPECT_EQ(manager()->translate("Empty"), QStringLiteral("Empty"));

    manager()->setCurrentLanguage(LanguageType::English);
    // The refused switch leaves the language at kNone and logs the warning exactly once.
    EXPECT_EQ(manager()->currentLanguage(), kNone);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("translator_ not initialized, skipping language change")), 1);
}

namespace {

// The application's translator, installed empty as start-up does, and a
// QML engine with one binding to a translated text.
class LanguageSwitch : public ::testing::Test
{
protected:
    // The translator is installed in the application before the manager gets it, and the manager
    // gets the engine so that it can retranslate it. QML warnings are collected instead of
    // printed, so TearDown can fail the test if any appear.
    void SetUp() override
    {
        QCoreApplication::installTranslator(&translator);
        manager()->setTranslator(&translator);
        manager()->setEngine(&engine);
        engine.setOutputWarningsToStandardError(false);
        // The engine is the context object, so this connection goes away together with the
        // fixture's engine.
        QObject::connect(&engine, &QQmlEngine::warnings, &engine, [this](const QList<QQmlError> &warnings) {
            for (const QQmlError &warning : warnings)
                qmlWarnings.append(warning.toString());
        });

        QQmlComponent component(&engine);
        // There are two bindings. "Middle" has the English text "Medium", and "Empty" has an empty
        // translation, as the tests below expect.
        component.setData(R"(
            import QtQml
            QtObject {
                property string medium: qsTranslate("TAVROSTUDIO", "Middle")
                property string empty: qsTranslate("TAVROSTUDIO", "Empty")
            }
        )", QUrl(QStringLiteral("qrc:/test/Texts.qml")));
        // texts is declared after engine, so it is destroyed first, while the engine that created
        // it still exists.
        texts.reset(component.create());
        ASSERT_TRUE(texts) << component.errorString().toStdString();
    }

    void TearDown() override { EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString(); }

    QString shown(const char *name) const { return texts->property(name).toString(); }

    // The translator is declared first and destroyed last, after the engine and the object that
    // used it.
    AppTranslator translator;
    QQmlEngine engine;
    std::unique_ptr<QObject> texts;
    QStringList qmlWarnings;
};

} // namespace

TEST_F(LanguageSwitch, QmlShowsTheNewTextsBeforeTheChangeIsAnnounced)
{
    // Before any load, qsTranslate gives back its source text.
    EXPECT_EQ(shown("medium"), QStringLiteral("Middle"));

    QStringList shownWhenAnnounced;
    // This is connected before the spy, so it records what QML shows at the moment the change is
    // announced.
    QObject::connect(manager(), &LanguageManagerV2::languageChanged, &engine,
                     [&] { shownWhenAnnounced.append(shown("medium")); });
    QSignalSpy announced(manager(), &LanguageManagerV2::languageChanged);

    // Loading and retranslating happen inside this call: the language and both bindings are
    // already updated, yet the signal has not been emitted.
    manager()->setCurrentLanguage(LanguageType::English);
    EXPECT_EQ(manager()->currentLanguage(), LanguageType::English);
    EXPECT_EQ(shown("medium"), QStringLiteral("Medium"));
    // An empty translation is shown as empty, not replaced by its key.
    EXPECT_EQ(shown("empty"), QString());
    EXPECT_EQ(announced.count(), 0) << "announced on a later turn of the event loop";

    // wait runs the event loop until the queued emission arrives.
    ASSERT_TRUE(announced.wait(5000));
    EXPECT_EQ(shownWhenAnnounced, QStringList{QStringLiteral("Medium")});

    EXPECT_EQ(manager()->translate("Middle"), QStringLiteral("Medium"));
    EXPECT_EQ(manager()->translate("NoSuchKey"), QStringLiteral("NoSuchKey"));
    // The manager's own translate also keeps an empty translation. Only a key with no entry comes
    // back as itself.
    EXPECT_EQ(manager()->translate("Empty"), QString());
}

TEST_F(LanguageSwitch, TheCurrentLanguageAgainDoesNothing)
{
    LogCapture log;
    QSignalSpy announced(manager(), &LanguageManagerV2::languageChanged);
    // Nothing loaded yet: -1 is already current.
    manager()->setCurrentLanguage(kNone);
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("LanguageManagerV2: loading")), 0);

    manager()->setCurrentLanguage(LanguageType::German);
    ASSERT_TRUE(announced.wait(5000));
    // A second request for German must neither load nor emit. The two processEvents calls give any
    // queued emission time to arrive before the counts are checked.
    manager()->setCurrentLanguage(LanguageType::German);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("LanguageManagerV2: loading")), 1);
    EXPECT_EQ(announced.count(), 1);
}

TEST_F(LanguageSwitch, AFileThatCannotBeLoadedChangesNothing)
{
    QSignalSpy announced(manager(), &LanguageManagerV2::languageChanged);
    // English is loaded first so there is a state that the failed load must keep.
    manager()->setCurrentLanguage(LanguageType::English);
    ASSERT_TRUE(announced.wait(5000));

    LogCapture log;
    // No row, so the file name has an empty code.
    manager()->setCurrentLanguage(static_cast<LanguageType>(15));
    // The events are processed so that a wrongly queued languageChanged would be counted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    // After the failure, the language, the announcement count, the manager's translation and the
    // application's translation all still reflect English, and one "cannot load" warning was
    // logged.
    EXPECT_EQ(manager()->currentLanguage(), LanguageType::English);
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("cannot load")), 1);
    EXPECT_EQ(manager()->translate("Middle"), QStringLiteral("Medium"));
    EXPECT_EQ(QCoreApplication::translate("TAVROSTUDIO", "Middle"), QStringLiteral("Medium"));
    // retranslate makes every binding evaluate again, which shows the installed translator still
    // holds English.
    engine.retranslate();
    EXPECT_EQ(shown("medium"), QStringLiteral("Medium"));
}

// A translator handed over later (start-up publishing again, a second
// window's translator) starts empty: asking for the language that was
// current fills it instead of keeping the keys on screen.
TEST_F(LanguageSwitch, AnotherTranslatorLoadsTheCurrentLanguageAgain)
{
    QSignalSpy announced(manager(), &LanguageManagerV2::languageChanged);
    manager()->setCurrentLanguage(LanguageType::English);
    ASSERT_TRUE(announced.wait(5000));

    AppTranslator other;
    QCoreApplication::installTranslator(&other);
    // Handing over a different translator resets the current language to kNone. Until a load
    // happens, translate returns its keys.
    manager()->setTranslator(&other);
    EXPECT_EQ(manager()->currentLanguage(), kNone);
    EXPECT_EQ(manager()->translate("Middle"), QStringLiteral("Middle"));

    // Because the current language is now kNone, this request for English loads again instead of
    // being skipped as a repeat.
    manager()->setCurrentLanguage(LanguageType::English);
    EXPECT_EQ(manager()->currentLanguage(), LanguageType::English);
    EXPECT_EQ(manager()->translate("Middle"), QStringLiteral("Medium"));
    EXPECT_EQ(shown("medium"), QStringLiteral("Medium"));
    ASSERT_TRUE(announced.wait(5000));

    // The same translator again keeps its language.
    manager()->setTranslator(&other);
    // Passing the translator the manager already holds leaves English in place.
    EXPECT_EQ(manager()->currentLanguage(), LanguageType::English);
}
