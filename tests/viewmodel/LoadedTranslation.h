#pragma once

#include "app/code/language/LanguageManagerV2.h"

#include <QCoreApplication>
#include <QTranslator>

#include <utility>

class QQmlEngine;

namespace tavro::test {

// The application's translator with a language loaded, as after start-up.
class Translation
{
public:
    explicit Translation(LanguageType language, QQmlEngine *engine = nullptr)
    {
        QCoreApplication::installTranslator(&m_translator);
        LanguageManagerV2::getInstance()->setTranslator(&m_translator);
        LanguageManagerV2::getInstance()->setEngine(engine);
        LanguageManagerV2::getInstance()->setCurrentLanguage(language);
    }

private:
    QTranslator m_translator;
};

// Translates every key of the program's context to "<prefix><key>", so a
// test sees which texts were translated again after a language change.
class PrefixTranslator : public QTranslator
{
public:
    explicit PrefixTranslator(QString prefix) : m_prefix(std::move(prefix)) {}
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        return m_prefix + QString::fromUtf8(sourceText);
    }
    bool isEmpty() const override { return false; }

private:
    QString m_prefix;
};

} // namespace tavro::test
