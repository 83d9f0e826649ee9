#pragma once

#include "app/code/model/setting/GlobalSettingTypes.h" // LanguageType

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>

class QQmlEngine;
class QTranslator;

// The interface language: which translation file of the resources the
// application's one translator holds, the QML engine's retranslation, and
// the translation helper for texts built outside QML. It stores nothing:
// the global settings keep the user's choice and tell the manager.
//
// Reached through `getInstance` on the GUI thread, and from QML as the
// singleton "LanguageManager". `currentLanguage` may be read on any thread.
class LanguageManagerV2 : public QObject
{
    Q_OBJECT
    Q_PROPERTY(LanguageType currentLanguage READ currentLanguage WRITE setCurrentLanguage NOTIFY languageChanged)
public:
    // -1: no language loaded yet, or a code that names none.
    static constexpr LanguageType kNoLanguage = static_cast<LanguageType>(-1);

    // Created without a parent on first use. Not thread-safe before the
    // instance exists: make the first call on the GUI thread.
    static LanguageManagerV2 *getInstance();

    ~LanguageManagerV2() override;

    // Neither is owned; each may go away before the manager does. Another
    // translator than the one held leaves no language loaded.
    void setTranslator(QTranslator *translator);
    void setEngine(QQmlEngine *engine);

    LanguageType currentLanguage() const { return currentLanguage_.load(); }
    // Loads the language's file into the translator, reinstalls it and
    // retranslates QML; `languageChanged` follows on the next event-loop
    // turn. The current language does nothing; a file that cannot be loaded
    // changes nothing.
    void setCurrentLanguage(const LanguageType &language);

    // The text of `sourceText` in the program's translation context from
    // the translator's current file; the key itself without a translator or
    // a translation ("Empty" excepted, whose translation is empty).
    QString translate(const char *sourceText) const;

    // The code of the language's file ("en_US", "po_PO", ...); empty for a
    // value that names no language.
    static QString languageCode(LanguageType language);
    // Exact, case-sensitive match; -1 when no language has the code.
    static LanguageType languageFromCode(const QString &code);
    // The language code a system locale name stands for, where the program's
    // codes are not locale names; other names come back unchanged.
    static QString normalizeLocaleName(const QString &localeName);
    // The language for a system locale name ("de_DE"), always one of the
    // fourteen; the domestic edition falls back to Simplified Chinese, the
    // other one to English.
    static LanguageType languageForLocaleName(const QString &localeName);
    // The language of the default locale.
    static LanguageType systemLanguage();
    // The stored choice when it names a language, the system's otherwise.
    static LanguageType savedOrSystemLanguage();
    // The fourteen languages in the order of the language menu.
    static QList<LanguageType> supportedLanguages();

signals:
    void languageChanged();

private:
    LanguageManagerV2() = default;

    QPointer<QTranslator> translator_;
    std::atomic<LanguageType> currentLanguage_{kNoLanguage};
    QPointer<QQmlEngine> engine_;
};
