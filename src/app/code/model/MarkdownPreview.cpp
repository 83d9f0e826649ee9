#include "MarkdownPreview.h"

#include <QList>
#include <QQmlEngine>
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
};

} // namespace

QString MarkdownPreview::safeMarkdown(const QString &source)
{
    // A plain document resolves no resources while it is read or written:
    // the pictures it names are never loaded here.
    QTextDocument document;
    document.setMarkdown(source);

    QList<Span> spans;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat())
                spans.append({fragment.position(), fragment.length(), true});
            else if (format.isAnchor() || !format.anchorHref().isEmpty() || !format.anchorNames().isEmpty())
                spans.append({fragment.position(), fragment.length(), false});
        }
    }
    // From the end, so that removing a picture leaves earlier positions be.
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.position > b.position; });

    QTextCursor cursor(&document);
    for (const Span &span : std::as_const(spans)) {
        cursor.setPosition(span.position);
        cursor.setPosition(span.position + span.length, QTextCursor::KeepAnchor);
        if (span.picture) {
            cursor.removeSelectedText();
            continue;
        }
        QTextCharFormat plain = cursor.charFormat();
        plain.setAnchor(false);
        plain.setAnchorHref(QString());
        plain.setAnchorNames({});
        // The link's look goes with it.
        plain.setFontUnderline(false);
        plain.clearForeground();
        cursor.setCharFormat(plain);
    }
    return document.toMarkdown();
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
