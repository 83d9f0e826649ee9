#pragma once

#include <QMutex>
#include <QTranslator>

#include <memory>

// The application's translator.
// - A compiled translation file cannot tell a message whose text is empty
//   from a missing one, so the key "Empty", whose text is empty in every
//   file, would show as "Empty" in QML. While a file is loaded this
//   translator answers it with the empty text.
// - A language whose file leaves a key out shows the English text of the
//   key, from the English file beside the loaded one, rather than the key.
class AppTranslator : public QTranslator
{
    Q_OBJECT
public:
    using QTranslator::QTranslator;
    ~AppTranslator() override;

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;

private:
    QString englishText(const char *sourceText, const char *disambiguation, int n) const;

    // Loaded on the first key the current file lacks; QML and workers may
    // translate on different threads.
    mutable QMutex englishLock_;
    mutable std::unique_ptr<QTranslator> english_;
    mutable QString englishFile_;
};
