#include "MarkdownPreview.h"

#include <QDebug>
#include <QList>
#include <QQmlEngine>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <mutex>

namespace {

struct Span
{
    int position;
    int length;
    bool picture;
    bool link;
    bool code;
    QString text;
};

// What the preview's text view reads: the Markdown dialect with HTML.
constexpr auto kViewerFeatures = QTextDocument::MarkdownDialectGitHub;
constexpr auto kWithoutHtml =
    QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML);

bool isAsciiPunctuation(QChar c)
{
    static const QString punctuation = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
    return c.unicode() < 0x80 && punctuation.contains(c);
}

// Text that a Markdown reader takes as it is: every ASCII punctuation mark
// escaped, so that no tag, entity, link, picture or web address forms.
QString literalText(const QString &text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (isAsciiPunctuation(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

bool isCode(const QTextBlock &block, const QTextCharFormat &format)
{
    const QTextBlockFormat blockFormat = block.blockFormat();
    return format.fontFixedPitch() || blockFormat.hasProperty(QTextFormat::BlockCodeFence)
           || blockFormat.hasProperty(QTextFormat::BlockCodeLanguage) || blockFormat.nonBreakableLines();
}

bool holdsPictureOrLink(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() || format.isAnchor() || !format.anchorHref().isEmpty())
                return true;
        }
    }
    return false;
}

// Whether the viewer, reading markdown, would load nothing and show no
// link: no picture or link in what it builds, and no HTML (a tag it takes
// as HTML is missing from its text, where a reader without HTML keeps it).
bool viewerLoadsNothing(const QString &markdown)
{
    QTextDocument viewer;
    viewer.setMarkdown(markdown, kViewerFeatures);
    if (holdsPictureOrLink(viewer))
        return false;
    QTextDocument withoutHtml;
    withoutHtml.setMarkdown(markdown, kWithoutHtml);
    return viewer.toPlainText() == withoutHtml.toPlainText();
}

// The text alone, one paragraph a line.
QString literalParagraphs(const QString &plainText)
{
    QStringList lines = plainText.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = literalText(line);
    return lines.join(QStringLiteral("\n\n"));
}

} // namespace

QString MarkdownPreview::safeMarkdown(const QString &source)
{
    // A plain document resolves no resources while it is read or written:
    // the pictures it names are never loaded here. HTML in the source stays
    // text, as does HTML that the source escaped.
    QTextDocument document;
    document.setMarkdown(source, kWithoutHtml);

    QList<Span> spans;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const bool link =
                format.isAnchor() || !format.anchorHref().isEmpty() || !format.anchorNames().isEmpty();
            spans.append({fragment.position(), fragment.length(), format.isImageFormat(), link,
                          isCode(block, format), fragment.text()});
        }
    }
    // From the end, so that changing a fragment leaves earlier positions be.
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.position > b.position; });

    QTextCursor cursor(&document);
    for (const Span &span : std::as_const(spans)) {
        cursor.setPosition(span.position);
        cursor.setPosition(span.position + span.length, QTextCursor::KeepAnchor);
        if (span.picture) {
            cursor.removeSelectedText();
            continue;
        }
        QTextCharFormat format = cursor.charFormat();
        if (span.link) {
            format.clearProperty(QTextFormat::IsAnchor);
            format.clearProperty(QTextFormat::AnchorHref);
            format.clearProperty(QTextFormat::AnchorName);
            // The link's look goes with it.
            format.setFontUnderline(false);
            format.clearForeground();
        }
        // Code is shown as it stands: a reader takes nothing in it as markup.
        cursor.insertText(span.code ? span.text : literalText(span.text), format);
    }

    const QString markdown = document.toMarkdown();
    if (viewerLoadsNothing(markdown))
        return markdown;
    // The writer can break a code span or fence, which would let its text
    // act as markup: then the formatting goes, the text stays.
    QTextDocument shown;
    shown.setMarkdown(markdown, kWithoutHtml);
    const QString plain = literalParagraphs(shown.toPlainText());
    if (viewerLoadsNothing(plain))
        return plain;
    qWarning() << "MarkdownPreview: no safe form of the text, nothing shown";
    return QString();
}

void registerMarkdownPreview()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        qmlRegisterSingletonType<MarkdownPreview>("MarkdownPreview", 1, 0, "MarkdownPreview",
                                                  [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                      return new MarkdownPreview;
                                                  });
    });
}
