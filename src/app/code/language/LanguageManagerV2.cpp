#include "LanguageManagerV2.h"

#include "app/code/VXApplication.h"
#include "app/code/model/setting/GlobalSettingManage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QLocale>
#include <QQmlEngine>
#include <QTimer>
#include <QTranslator>

#include <array>
#include <utility>

namespace {

constexpr const char *kTranslationContext = "TAVROSTUDIO";
const QString kLanguageFolder = QStringLiteral(":/res2/data/language/");

// A plain pointer, not a function-local static: whoever ends up owning the
// instance may delete it, and the destructor clears this so a later call
// makes a fresh one.
LanguageManagerV2 *s_instance = nullptr;

using CodeRow = std::pair<LanguageType, const char *>;

const std::array<CodeRow, 14> &codeRows()
{
    // The program's own codes: from 9 on they are not locale names.
    static const std::array<CodeRow, 14> rows{{
        {LanguageType::English, "en_US"},
        {LanguageType::SimplifiedChinese, "zh_CN"},
        {LanguageType::TraditionalChinese, "zh_TW"},
        {LanguageType::Japanese, "ja_JP"},
        {LanguageType::German, "de_DE"},
        {LanguageType::French, "fr_FR"},
        {LanguageType::Spanish, "es_ES"},
        {LanguageType::Italian, "it_IT"},
        {LanguageType::Portuguese, "po_PO"},
        {LanguageType::Thai, "ta_TA"},
        {LanguageType::Vietnamese, "va_VA"},
        {LanguageType::Indonesian, "in_IN"},
        {LanguageType::Malay, "ml_ML"},
        {LanguageType::Filipino, "fi_FI"},
    }};
    return rows;
}

// Without the program's application object (a tool, a test) the edition is
// the international one.
bool isDomesticEdition()
{
    const VXApplication *app = VXApplication::getInstance();
    return app && app->getInternal();
}

// A locale whose name is none of the fourteen codes, by its language (and,
// for Chinese, its territory); -1 for a language the program lacks.
LanguageType languageByLanguagePart(const QString &localeName)
{
    const QString language = localeName.section(QLatin1Char('_'), 0, 0);
    const QString territory = localeName.section(QLatin1Char('_'), 1, 1);
    if (language == QLatin1String("zh")) {
        if (territory == QLatin1String("SG"))
            return LanguageType::SimplifiedChinese;
        if (territory == QLatin1String("MO"))
            return LanguageType::TraditionalChinese;
        return LanguageManagerV2::kNoLanguage;
    }
    static const std::array<std::pair<const char *, LanguageType>, 7> byLanguage{{
        {"en", LanguageType::English},
        {"pt", LanguageType::Portuguese},
        {"de", LanguageType::German},
        {"fr", LanguageType::French},
        {"es", LanguageType::Spanish},
        {"it", LanguageType::Italian},
        {"ja", LanguageType::Japanese},
    }};
    for (const auto &[code, value] : byLanguage) {
        if (language == QLatin1String(code))
            return value;
    }
    return LanguageManagerV2::kNoLanguage;
}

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

void LanguageManagerV2::setTranslator(QTranslator *translator)
{
    // Another translator holds none of the files loaded before: the next
    // language asked for, the current one included, loads into it.
    if (translator != translator_.data())
        currentLanguage_ = kNoLanguage;
    translator_ = translator;
}

void LanguageManagerV2::setEngine(QQmlEngine *engine)
{
    engine_ = engine;
}

void LanguageManagerV2::setCurrentLanguage(const LanguageType &language)
{
    const LanguageType previous = currentLanguage_.load();
    if (language == previous)
        return;
    if (!translator_) {
        qWarning() << "LanguageManagerV2: translator_ not initialized, skipping language change";
        return;
    }

    const QString fileName = QStringLiteral("TAVROSTUDIO_%1.qm").arg(languageCode(language));
    qDebug() << "LanguageManagerV2: loading" << fileName;
    qDebug() << "LanguageManagerV2:" << kLanguageFolder + fileName << "exists:" << QFile::exists(kLanguageFolder + fileName);

    // Tried on a scratch translator first: a file that cannot be loaded
    // leaves the installed translations, and the language, as they were.
    QTranslator probe;
    if (!probe.load(fileName, kLanguageFolder)) {
        qWarning() << "LanguageManagerV2: cannot load" << fileName << "- language stays" << int(previous);
        return;
    }

    QCoreApplication::removeTranslator(translator_);
    if (!translator_->load(fileName, kLanguageFolder)) {
        qWarning() << "LanguageManagerV2: reloading" << fileName << "failed";
        return;
    }
    QCoreApplication::installTranslator(translator_);
    qDebug() << "LanguageManagerV2: check \"Flip\":" << QCoreApplication::translate(kTranslationContext, "Flip")
             << translate("Flip");
    currentLanguage_ = language;
    qInfo() << "LanguageManagerV2: language" << int(language) << "loaded from" << fileName;

    if (engine_) {
        engine_->retranslate();
        // After the bindings were refreshed, so receivers see the new texts
        // in QML too.
        QTimer::singleShot(0, this, [this] { emit languageChanged(); });
        qDebug() << "LanguageManagerV2: QML retranslated";
    }
}

QString LanguageManagerV2::translate(const char *sourceText) const
{
    if (!translator_)
        return QString::fromUtf8(sourceText);
    const QString translated = translator_->translate(kTranslationContext, sourceText, nullptr, -1);
    if (!translated.isEmpty())
        return translated;
    if (qstrcmp(sourceText, "Empty") == 0)
        return QString();
    return QString::fromUtf8(sourceText);
}

QString LanguageManagerV2::languageCode(LanguageType language)
{
    for (const auto &[value, code] : codeRows()) {
        if (value == language)
            return QString::fromLatin1(code);
    }
    return QString();
}

LanguageType LanguageManagerV2::languageFromCode(const QString &code)
{
    for (const auto &[value, rowCode] : codeRows()) {
        if (code == QLatin1String(rowCode))
            return value;
    }
    return kNoLanguage;
}

QString LanguageManagerV2::normalizeLocaleName(const QString &localeName)
{
    if (localeName.isEmpty())
        return QString();
    if (localeName == QLatin1String("zh_HK"))
        return QStringLiteral("zh_TW");
    static const std::array<std::pair<const char *, const char *>, 5> byPart{{
        {"th_", "ta_TA"},
        {"vi_", "va_VA"},
        {"id_", "in_IN"},
        {"ms_", "ml_ML"},
        {"fil_", "fi_FI"},
    }};
    for (const auto &[part, code] : byPart) {
        if (localeName.contains(QLatin1String(part)))
            return QString::fromLatin1(code);
    }
    return localeName;
}

LanguageType LanguageManagerV2::languageForLocaleName(const QString &localeName)
{
    const QString code = normalizeLocaleName(localeName);
    if (!code.isEmpty()) {
        LanguageType language = languageFromCode(code);
        if (language == kNoLanguage)
            language = languageByLanguagePart(code);
        if (language != kNoLanguage)
            return language;
    }
    return isDomesticEdition() ? LanguageType::SimplifiedChinese : LanguageType::English;
}

LanguageType LanguageManagerV2::systemLanguage()
{
    return languageForLocaleName(QLocale().name());
}

LanguageType LanguageManagerV2::savedOrSystemLanguage()
{
    const LanguageType saved = GlobalSettingManage::getInstance()->getGlobalSettingInfo().language();
    const auto value = static_cast<quint32>(saved);
    if (value >= 1 && value <= 14)
        return saved;
    return systemLanguage();
}

QList<LanguageType> LanguageManagerV2::supportedLanguages()
{
    // French before German and Italian before Spanish, as the menu has them.
    static const QList<LanguageType> languages{
        LanguageType::SimplifiedChinese, LanguageType::TraditionalChinese, LanguageType::English,
        LanguageType::Japanese,          LanguageType::French,             LanguageType::German,
        LanguageType::Italian,           LanguageType::Spanish,            LanguageType::Portuguese,
        LanguageType::Thai,              LanguageType::Vietnamese,         LanguageType::Indonesian,
        LanguageType::Malay,             LanguageType::Filipino,
    };
    return languages;
}
