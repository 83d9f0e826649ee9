#include "app/code/language/AppTranslator.h"
#include "app/code/language/LanguageManagerV2.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

const QString kSourceDir = QStringLiteral(TAVRO_SOURCE_DIR);

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The keys of the committed key table.
QSet<QString> tableKeys()
{
    QSet<QString> keys;
    const QString table = readText(kSourceDir + QStringLiteral("/translations/TAVROSTUDIO.tsv"));
    for (const QString &line : table.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        keys.insert(line.section(QLatin1Char('\t'), 0, 0));
    }
    return keys;
}

// Every literal key that a source passes to the program's translation
// context: qsTranslate(<context>, "Key") in QML and JavaScript; in C++ the
// manager's translate("Key"), translate(<context>, "Key") and
// QT_TRANSLATE_NOOP("TAVROSTUDIO", "Key").
QMap<QString, QString> translatedKeys()
{
    const QString literal = QStringLiteral(R"(("(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'))");
    const QRegularExpression qml(QStringLiteral(R"(\bqsTranslate\s*\(\s*[^,()]+,\s*)") + literal);
    const QRegularExpression cpp(
        QStringLiteral(R"(\b(?:translate\s*\(\s*(?:[A-Za-z_][\w:]*\s*,\s*|"TAVROSTUDIO"\s*,\s*)?|)"
                       R"(QT_TRANSLATE_NOOP\s*\(\s*"TAVROSTUDIO"\s*,\s*))")
        + literal);

    QMap<QString, QString> keys; // key -> first file that uses it
    const struct
    {
        const char *folder;
        QStringList patterns;
        const QRegularExpression &expression;
    } scans[] = {
        {"/qml", {QStringLiteral("*.qml"), QStringLiteral("*.js")}, qml},
        {"/src", {QStringLiteral("*.qml"), QStringLiteral("*.js")}, qml},
        {"/src", {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, cpp},
    };
    for (const auto &scan : scans) {
        QDirIterator files(kSourceDir + QLatin1String(scan.folder), scan.patterns, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString text = readText(path);
            for (const QRegularExpressionMatch &match : scan.expression.globalMatch(text)) {
                const QString quoted = match.captured(1);
                const QString key = quoted.mid(1, quoted.size() - 2);
                if (!keys.contains(key))
                    keys.insert(key, path.mid(kSourceDir.size() + 1));
            }
        }
    }
    return keys;
}

// Texts that are their own key by nature, besides a key that is one plain
// word or a figure ("Zoom", "HDR", "100%"), which is its own English text.
const struct
{
    const char *key;
    const char *reason;
} kTextIsTheKey[] = {
    {"SmartFlow", "the name of the camera's feature, written the same in every language"},
    {"YouTube", "the name of a live platform"},
    {"TikTok", "the name of a live platform"},
    {"GameChanger", "the name of a live platform"},
    {"OnlyFans", "the name of a live platform"},
};

bool isItsOwnText(const QString &key)
{
    static const QRegularExpression identifier(QStringLiteral("[a-z][A-Z]|[A-Za-z][0-9]|_"));
    if (!identifier.match(key).hasMatch())
        return true;
    for (const auto &allowed : kTextIsTheKey) {
        if (key == QLatin1String(allowed.key))
            return true;
    }
    return false;
}

} // namespace

TEST(TranslationFiles, AllFourteenAreCompiledInAndCarryTheLanguageNames)
{
    for (int value = 1; value <= 14; ++value) {
        const QString code = LanguageManagerV2::languageCode(static_cast<LanguageType>(value));
        AppTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(":/res2/data/language/TAVROSTUDIO_%1.qm").arg(code))) << code.toStdString();
        EXPECT_EQ(translator.translate("TAVROSTUDIO", "SimplifiedChinese"), QStringLiteral("简体中文")) << code.toStdString();
        EXPECT_EQ(translator.translate("TAVROSTUDIO", "Thai"), QStringLiteral("ภาษาไทย")) << code.toStdString();
        EXPECT_EQ(translator.translate("TAVROSTUDIO", "Middle"), QStringLiteral("Medium")) << code.toStdString();
        // The empty text, not a missing one: QML shows nothing, not the key.
        const QString empty = translator.translate("TAVROSTUDIO", "Empty");
        EXPECT_TRUE(empty.isEmpty() && !empty.isNull()) << code.toStdString();
    }
}

TEST(TranslationFiles, EveryKeyTheSourcesTranslateIsInTheTable)
{
    const QSet<QString> table = tableKeys();
    ASSERT_TRUE(table.contains(QStringLiteral("EngLish"))) << "key table not found below " << kSourceDir.toStdString();
    const QMap<QString, QString> used = translatedKeys();
    // The scan itself finds the keys of the option lists.
    ASSERT_TRUE(used.contains(QStringLiteral("Min120")));
    for (auto it = used.begin(); it != used.end(); ++it)
        EXPECT_TRUE(table.contains(it.key())) << "\"" << it.key().toStdString() << "\" (" << it.value().toStdString()
                                              << ") is missing from translations/TAVROSTUDIO.tsv";
}

// A language whose file leaves a key out shows its English text; one that
// has the key shows its own.
TEST(TranslationFiles, ARowLeftOutOfALanguageShowsItsEnglishText)
{
    for (const char *code : {"en_US", "de_DE", "zh_CN", "ja_JP"}) {
        AppTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(":/fixture/language/TAVROSTUDIO_%1.qm").arg(QLatin1String(code))));
        QCoreApplication::installTranslator(&translator);
        EXPECT_EQ(QCoreApplication::translate("TAVROSTUDIO", "AccountOnly"), QStringLiteral("Account text")) << code;
        EXPECT_EQ(QCoreApplication::translate("TAVROSTUDIO", "Greeting"), QStringLiteral("Hello")) << code;
        // Neither file has it.
        EXPECT_EQ(QCoreApplication::translate("TAVROSTUDIO", "NoSuchKey"), QStringLiteral("NoSuchKey")) << code;
        QCoreApplication::removeTranslator(&translator);
    }
}

// As the program shows them: in every language, every key the sources
// translate (and every key of the table, which holds the keys the sources
// look up by code, as the account errors) has a text that is not the key.
TEST(TranslationFiles, NoLanguageShowsAKeyAsItsText)
{
    QSet<QString> keys = tableKeys();
    for (const QString &key : translatedKeys().keys())
        keys.insert(key);
    ASSERT_TRUE(keys.contains(QStringLiteral("AccountErrGatewayTimeout")));
    ASSERT_TRUE(keys.contains(QStringLiteral("VirtualPTZZoomTip")));
    for (int value = 1; value <= 14; ++value) {
        const QString code = LanguageManagerV2::languageCode(static_cast<LanguageType>(value));
        AppTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(":/res2/data/language/TAVROSTUDIO_%1.qm").arg(code)));
        QStringList shownAsKey;
        for (const QString &key : std::as_const(keys)) {
            const QByteArray source = key.toUtf8();
            const QString text = translator.translate("TAVROSTUDIO", source.constData());
            if (key == QLatin1String("Empty") ? !text.isEmpty() || text.isNull()
                                               : text.isEmpty() || (text == key && !isItsOwnText(key)))
                shownAsKey << key;
        }
        shownAsKey.sort();
        EXPECT_TRUE(shownAsKey.isEmpty())
            << code.toStdString() << ": " << shownAsKey.join(QLatin1Char(' ')).toStdString();
    }
}
