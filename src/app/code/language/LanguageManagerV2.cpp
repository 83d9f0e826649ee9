#include "LanguageManagerV2.h"

#include <QCoreApplication>

namespace {

constexpr const char *kTranslationContext = "TAVROSTUDIO";

// A plain pointer, not a function-local static: whoever ends up owning the
// instance may delete it, and the destructor clears this so a later call
// makes a fresh one.
LanguageManagerV2 *s_instance = nullptr;

} // namespace

LanguageManagerV2 *LanguageManagerV2::getInstance()
{
    if (!s_instance)
        s_instance = new LanguageManagerV2();
    return s_instance;
}

LanguageManagerV2::~LanguageManagerV2()
{
    if (s_instance == this)
        s_instance = nullptr;
}

QString LanguageManagerV2::translate(const char *sourceText) const
{
    const QString translated = QCoreApplication::translate(kTranslationContext, sourceText);
    return translated.isEmpty() ? QString::fromUtf8(sourceText) : translated;
}
