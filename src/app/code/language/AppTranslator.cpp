#include "AppTranslator.h"

QString AppTranslator::translate(const char *context, const char *sourceText, const char *disambiguation,
                                 int n) const
{
    QString translated = QTranslator::translate(context, sourceText, disambiguation, n);
    if (translated.isNull() && !isEmpty() && qstrcmp(context, "TAVROSTUDIO") == 0
        && qstrcmp(sourceText, "Empty") == 0) {
        // Not null: the application's translation stops here instead of
        // falling back to the key.
        translated = QStringLiteral("");
    }
    return translated;
}
