#pragma once

#include <QTranslator>

// The application's translator. A compiled translation file cannot tell a
// message whose text is empty from a missing one, so the key "Empty", whose
// text is empty in every file, would show as "Empty" in QML. While a file is
// loaded this translator answers it with the empty text.
class AppTranslator : public QTranslator
{
    Q_OBJECT
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
};
