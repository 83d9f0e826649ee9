#pragma once

#include "app/code/language/LanguageManagerV2.h"

#include <QCoreApplication>
#include <QTranslator>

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

} // namespace tavro::test
