/*
 * Extends the base lookup for the program's own context only. A translation that is found is
 * returned as it is, and the key "Empty" yields an empty but non-null string. Any other miss is
 * looked up in the English file in the folder of the loaded file, through a translator that is
 * created lazily under a mutex.
 */
#include "AppTranslator.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

constexpr const char *kAppTranslatorContext = "TAVROSTUDIO";
const QString kEnglishTranslationFile = QStringLiteral("TAVROSTUDIO_en_US.qm");

} // namespace

AppTranslator::~AppTranslator() = default;

QString AppTranslator::translate(const char *context, const char *sourceText, const char *disambiguation,
                                 int n) const
{
    QString translated = QTranslator::translate(context, sourceText, disambiguation, n);
    // A null result means no translation was found. With no file loaded, or in another context,
    // the base result stands.
    if (!translated.isNull() || isEmpty() || qstrcmp(context, kAppTranslatorContext) != 0)
        return translated;
    // Not null: the application's translation stops here instead of
    // falling back to the key.
    if (qstrcmp(sourceText, "Empty") == 0)
        return QStringLiteral("");
    return englishText(sourceText, disambiguation, n);
}

QString AppTranslator::englishText(const char *sourceText, const char *disambiguation, int n) const
{
    const QString loaded = filePath();
    if (loaded.isEmpty())
        return QString();
    const QFileInfo file(loaded);
    // When the English file itself is loaded, a second lookup in it could find nothing new.
    if (file.fileName() == kEnglishTranslationFile)
        return QString();
    const QString englishFile = file.dir().filePath(kEnglishTranslationFile);

    QMutexLocker lock(&englishLock_);
    // The English file is reloaded only when its path changes. A failed load leaves english_ null,
    // so every miss returns a null string until the path changes again.
    if (englishFile != englishFile_) {
        englishFile_ = englishFile;
        english_ = std::make_unique<QTranslator>();
        if (!english_->load(englishFile))
            english_.reset();
    }
    return english_ ? english_->translate(kAppTranslatorContext, sourceText, disambiguation, n) : QString();
}
