// Every script the interface shows is drawn with glyphs, not with empty
// boxes: the font a text item of the interface resolves, with the fallback
// fonts Qt takes for what it lacks, has a glyph for every character of each
// language's own name and of every text of each translation file.

#include "app/code/language/AppTranslator.h"
#include "app/code/language/LanguageManagerV2.h"

#include "support/QmlHarness.h"

#include <QFile>
#include <QHash>
#include <QFont>
#include <QGlyphRun>
#include <QQuickItem>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>

using tavro::test::QmlHarness;

namespace {

// The keys of the program's translation table.
QStringList tableKeys()
{
    QFile file(QStringLiteral(TAVRO_SOURCE_DIR "/translations/TAVROSTUDIO.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList keys;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('#')))
            keys << line.section(QLatin1Char('\t'), 0, 0);
    }
    return keys;
}

// The characters of the text that the font, with Qt's fallback fonts,
// draws as the missing glyph; and the families that drew the rest.
struct Shaped
{
    QString missing;
    QSet<QString> families;
};

Shaped shape(QString text, const QFont &font)
{
    // As a text item lays them out: line breaks separate lines, tabs are
    // blanks.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator).replace(QLatin1Char('\t'), QLatin1Char(' '));
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(100000);
    layout.endLayout();
    Shaped shaped;
    bool boxes = false;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        shaped.families.insert(run.rawFont().familyName());
        boxes = boxes || run.glyphIndexes().contains(0);
    }
    if (!boxes)
        return shaped;
    // Which characters: those no font of the runs has.
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for (const uint c : text.toUcs4()) {
        if (QChar::isSpace(c) || QChar::category(c) == QChar::Other_Format)
            continue;
        const bool drawn = std::any_of(runs.cbegin(), runs.cend(),
                                       [c](const QGlyphRun &run) { return run.rawFont().supportsCharacter(c); });
        if (!drawn)
            shaped.missing += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
    }
    return shaped;
}

} // namespace

TEST(Glyphs, EveryLanguageNameAndEveryTranslatedTextIsDrawnWithGlyphs)
{
    // The font of the interface's text item, as it resolves it.
    QmlHarness harness;
    QObject *root = harness.load(R"(
        import QtQuick
        import VXBasicComponents
        VXText { text: "ภาษาไทย" }
    )");
    ASSERT_NE(root, nullptr);
    const QFont font = root->property("font").value<QFont>();

    const QStringList keys = tableKeys();
    ASSERT_TRUE(keys.contains(QStringLiteral("Thai"))) << "no key table below " TAVRO_SOURCE_DIR;
    QHash<QString, QString> texts; // text -> where it was found
    for (const LanguageType language : LanguageManagerV2::supportedLanguages()) {
        const QString code = LanguageManagerV2::languageCode(language);
        AppTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(":/res2/data/language/TAVROSTUDIO_%1.qm").arg(code)));
        for (const QString &key : keys) {
            const QString text = translator.translate("TAVROSTUDIO", key.toUtf8().constData());
            if (!text.isEmpty() && !texts.contains(text))
                texts.insert(text, code + QLatin1Char(' ') + key);
        }
    }
    // Each language's own name is among them.
    ASSERT_TRUE(texts.contains(QStringLiteral("ภาษาไทย")));
    ASSERT_TRUE(texts.contains(QStringLiteral("日本語")));
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        const Shaped shaped = shape(it.key(), font);
        EXPECT_TRUE(shaped.missing.isEmpty())
            << qPrintable(it.value()) << ": no glyph for \"" << qPrintable(shaped.missing) << "\" in \""
            << qPrintable(it.key()) << "\" (font " << qPrintable(font.families().join(", ")) << ", drawn with "
            << qPrintable(shaped.families.values().join(", ")) << ")";
    }
}
