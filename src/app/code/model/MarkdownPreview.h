#pragma once

#include <QObject>
#include <QString>

// The text a Markdown preview shows for a source that came from outside:
// the same document without its pictures and with its links turned into
// plain text, so that showing it fetches nothing and a click opens nothing.
// The source itself is left alone; editing, copying and export use it.
class MarkdownPreview : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static QString safeMarkdown(const QString &source);

    Q_INVOKABLE QString displayText(const QString &source) const { return safeMarkdown(source); }
};

// The QML singleton "MarkdownPreview" 1.0 (type MarkdownPreview);
// registered once per process.
void registerMarkdownPreview();
