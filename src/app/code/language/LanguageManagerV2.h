#pragma once

#include <QObject>
#include <QString>

// The interface language and the translation helper for texts built outside
// QML. Reached through `getInstance` on the GUI thread.
class LanguageManagerV2 : public QObject
{
    Q_OBJECT
public:
    // Created without a parent on first use. Not thread-safe before the
    // instance exists: make the first call on the GUI thread.
    static LanguageManagerV2 *getInstance();

    ~LanguageManagerV2() override;

    // The text of `sourceText` in the program's one translation context
    // through the installed translators; the source text itself when there
    // is no translation or it is empty.
    QString translate(const char *sourceText) const;

private:
    LanguageManagerV2() = default;
};
