/*
 * Holds the ten scene cards built from a fixed table and fills their platform, duration, theme
 * label and story seed from an AiCreativityApi refresh. It turns a chosen card or a custom brief
 * into a six-part script through the same API. Each reply callback first checks a QPointer to this
 * object, then fills the result card, normalises the six texts into m_script and clears the
 * per-tab drafts. A language change rebuilds the result card from its remembered source (card
 * index or custom brief) and re-emits signals so translated texts are re-read. Drafts overlay
 * m_script until saved. Export joins the six texts under fixed headings as Markdown, or prints
 * them to an A4 PDF, after a free-space check that an installed probe can replace.
 */
#include "InspirationSceneVM.h"

#include "app/code/language/LanguageManagerV2.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPointer>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTextDocument>

#include <algorithm>

namespace {

// Number of script parts. It sizes the loops over m_script and kExportHeadings and bounds the tab
// checks, so it must match the six fields applyScript reads and the six-element m_script array.
constexpr int kTabCount = 6;
// Every key is looked up under this one context; a key with no entry here comes back from
// translate as the key text itself.
constexpr const char *kTranslationContext = "TAVROSTUDIO";
// PDF size is unknown before printing, so exportPdf demands this fixed headroom (5 × 1024 × 1024 =
// 5,242,880 bytes) instead of an exact byte count.
constexpr qint64 kPdfMinimumFreeBytes = 5 * 1024 * 1024;

// Icon paths are this prefix plus a word and ".png"; for example the row word "pet" gives the
// prefix followed by "pet.png", and the custom card uses "custom".
const QString kIconPrefix = QStringLiteral("qrc:res2/data/image/icon/creativity/scene/icon_");
// The middle dot joins the two halves of a subtitle, and the dash stands in for a missing half.
const QString kMiddleDot = QStringLiteral(" \u00B7 ");
const QString kDash = QStringLiteral("\u2014");

// Static data for one card. Every string is a UTF-8 literal that buildScenes copies into a
// QString, and titleKey is a translation key rather than display text.
struct SceneRow
{
    const char *titleKey;
    const char *iconWord;
    const char *iconColor;
    const char *cardGradientColor;
    const char *titleUnderlineColor;
    const char *themePackName;
};

// Row order is card order. Index 0 gets the special subtitle in formatSceneSubtitle, and refresh
// results are matched to cards by this position.
const SceneRow kSceneTable[] = {
    {"SceneRandomTry", "random", "#F4EDFF", "#C1A0FE", "#BD99FF", "scene_random"},
    {"ScenePetHealing", "pet", "#FFF3DF", "#FFDB99", "#FFDB99", "scene_pet"},
    {"SceneWorkplaceResonance", "workplace", "#DEE9FF", "#9EBEFF", "#99BBFF", "scene_workplace"},
    {"SceneTravelStory", "travel", "#DFF3FF", "#99DAFF", "#99DAFF", "scene_travel"},
    {"SceneCampusYouth", "campus", "#E7FCE4", "#ABFF9C", "#A8FF99", "scene_campus"},
    {"SceneBrandWarmth", "brand", "#FFECEC", "#FF9D9D", "#FF9999", "scene_brand"},
    {"SceneMysteryTwist", "mystery", "#F3EAFF", "#CDC8D2", "#CBC7D1", "scene_mystery"},
    {"SceneFamilyLove", "family", "#FFE8F0", "#FF9EBE", "#FF99BB", "scene_family"},
    {"SceneTechSeed", "tech", "#E3FCFA", "#9CFFF7", "#99FFF7", "scene_tech"},
    {"SceneCharityDoc", "charity", "#FDFDCE", "#FFFF6B", "#FFFF66", "scene_charity"},
};

// The export headings stay Chinese in every interface language.
const char *const kExportHeadings[kTabCount] = {
    "## 剧本方向摘要", "## 一句话故事", "## 故事结构", "## 场景大纲", "## 完整剧本", "## 后续分镜建议",
};

// An empty key returns an empty string instead of going to translate. fillCustomResultCard relies
// on that empty result to drop a subtitle side.
QString translateKey(const QString &key)
{
    if (key.isEmpty())
        return QString();
    return QCoreApplication::translate(kTranslationContext, key.toUtf8().constData());
}

// Free space is measured on the volume holding folder. An invalid QStorageInfo, such as one for a
// path that does not exist, yields nullopt, which the exports treat as unknown and let the write
// go ahead.
std::optional<qint64> storageFreeSpace(const QString &folder)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid())
        return std::nullopt;
    return storage.bytesAvailable();
}

} // namespace

// The six look and pack values are fixed for the card's life; the four dynamic fields start empty
// until setDynamicData runs.
InspirationScene::InspirationScene(const QString &titleKey,
                                   const QString &iconAsset,
                                   const QString &iconColor,
                                   const QString &cardGradientColor,
                                   const QString &titleUnderlineColor,
                                   const QString &themePackName,
                                   QObject *parent)
    : QObject(parent)
    , m_titleKey(titleKey)
    , m_iconAsset(iconAsset)
    , m_iconColor(iconColor)
    , m_cardGradientColor(cardGradientColor)
    , m_titleUnderlineColor(titleUnderlineColor)
    , m_themePackName(themePackName)
{
}

void InspirationScene::setDynamicData(const QString &platform, const QString &duration,
                                      const QString &dynamicThemeLabel, const QString &storySeed)
{
    m_platform = platform;
    m_duration = duration;
    m_dynamicThemeLabel = dynamicThemeLabel;
    m_storySeed = storySeed;
    emit dynamicDataChanged();
}

// This is a function-local static: it is built on the first call and destroyed at program exit,
// which is when the destructor deletes m_api.
InspirationSceneVM *InspirationSceneVM::getInstance()
{
    static InspirationSceneVM instance;
    return &instance;
}

// m_api is owned through a plain pointer and deleted in the destructor, not through a Qt parent.
// The cards are built before the language connection is made, so onLanguageChanged always finds
// the full list.
InspirationSceneVM::InspirationSceneVM(QObject *parent)
    : QObject(parent)
    , m_api(new AiCreativityApi)
{
    buildScenes();
    connect(LanguageManagerV2::getInstance(), &LanguageManagerV2::languageChanged, this,
            &InspirationSceneVM::onLanguageChanged);
}

InspirationSceneVM::~InspirationSceneVM()
{
    delete m_api;
}

void InspirationSceneVM::setFreeSpaceProbe(FreeSpaceProbe probe)
{
    m_freeSpaceProbe = std::move(probe);
}

// Each card takes this object as its QObject parent, so Qt deletes the cards together with the
// view model.
void InspirationSceneVM::buildScenes()
{
    m_scenes.clear();
    for (const SceneRow &row : kSceneTable) {
        m_scenes.append(new InspirationScene(QString::fromUtf8(row.titleKey),
                                             kIconPrefix + QString::fromUtf8(row.iconWord) + QStringLiteral(".png"),
                                             QString::fromUtf8(row.iconColor), QString::fromUtf8(row.cardGradientColor),
                                             QString::fromUtf8(row.titleUnderlineColor),
                                             QString::fromUtf8(row.themePackName), this));
    }
    emit scenesChanged();
}

// Only one refresh runs at a time: a call made while m_isRefreshing is set returns without sending
// a request.
void InspirationSceneVM::refreshScenes()
{
    if (m_isRefreshing)
        return;
    m_isRefreshing = true;
    emit refreshingChanged();

    // The guard lets a callback that arrives after this object is gone return before touching any
    // member; this is captured only for member access.
    const QPointer<InspirationSceneVM> self(this);
    m_api->refreshScenes(
        [this, self](const QList<SceneRefreshResult> &results) {
            if (!self)
                return;
            qInfo().noquote() << "=== [灵感一现] 刷新场景结果（共" << results.size() << "条）===";
            // Results are matched to cards by position and the loop stops at the shorter list.
            // With 12 results and 10 cards, the last two results are ignored; with 8 results,
            // cards 8 and 9 keep their previous data.
            for (qsizetype i = 0; i < results.size() && i < m_scenes.size(); ++i) {
                const SceneRefreshResult &result = results.at(i);
                qInfo().noquote() << result.themePackName << result.platform << result.duration
                                  << result.dynamicThemeLabel;
                static_cast<InspirationScene *>(m_scenes.at(i))
                    ->setDynamicData(result.platform, result.duration, result.dynamicThemeLabel, result.storySeed);
            }
            // hasLoadedScenes shares the refreshingChanged notifier, so it is set before that
            // signal is emitted and QML sees both values together.
            m_hasLoadedScenes = true;
            m_isRefreshing = false;
            emit refreshingChanged();
        },
        [this, self](const QString &error) {
            if (!self)
                return;
            qWarning().noquote() << "[InspirationSceneVM] refreshScenes failed:" << error;
            // A failure leaves hasLoadedScenes and the data on every card as they were.
            m_isRefreshing = false;
            emit refreshingChanged();
            emit refreshFailed(error);
        });
}

// isGeneratingChanged is emitted before generationStarted, so a handler of generationStarted
// already reads isGenerating as true.
void InspirationSceneVM::startGenerating()
{
    m_isGenerating = true;
    emit isGeneratingChanged();
    emit generationStarted();
}

// The flag is cleared and announced before generationFinished, so a handler that starts a new
// generation sees a consistent state.
void InspirationSceneVM::finishGenerating(bool success, const QString &error)
{
    m_isGenerating = false;
    emit isGeneratingChanged();
    emit generationFinished(success, error);
}

// Any object that is not an InspirationScene, null included, is ignored without starting a
// generation. The result card is filled only when the reply arrives, so a failed request leaves
// the previous card and script in place.
void InspirationSceneVM::generateCommonScript(QObject *scene)
{
    auto *card = qobject_cast<InspirationScene *>(scene);
    if (!card)
        return;
    m_resultIsCustom = false;
    // The index is remembered for regenerateScript and onLanguageChanged. indexOf gives -1 for a
    // card that is not in m_scenes, and both of those methods then skip it.
    m_selectedSceneIndex = int(m_scenes.indexOf(card));
    startGenerating();

    qInfo().noquote() << "=== [灵感一现] 立即生成 ===";
    qInfo().noquote() << card->themePackName() << translateKey(card->titleKey());

    // The card may be gone by the time the reply arrives.
    const QPointer<InspirationScene> source(card);
    const QPointer<InspirationSceneVM> self(this);
    // The card's dynamic fields are read now, so a refresh that finishes before the reply does not
    // change what was requested.
    m_api->generateCommonScript(
        card->themePackName(), card->dynamicThemeLabel(), card->storySeed(), card->platform(), card->duration(),
        [this, self, source](const AiCreativityApi::GeneratedScript &script) {
            if (!self)
                return;
            // If the card has been deleted, the script is still applied but the result card keeps
            // its previous contents.
            if (source)
                fillResultCardFromScene(source);
            applyScript(script);
            finishGenerating(true, QString());
        },
        [this, self](const QString &error) {
            if (!self)
                return;
            qWarning().noquote() << "[InspirationSceneVM] generateCommonScript failed:" << error;
            finishGenerating(false, error);
        });
}

void InspirationSceneVM::generateCustomScript(const QString &theme,
                                              const QString &contentType,
                                              const QString &platform,
                                              const QString &duration,
                                              const QStringList &genres,
                                              const QStringList &styles,
                                              const QStringList &shootingRestrictions,
                                              const QString &extraDescription)
{
    // The brief is stored before the request goes out, so regenerateScript can resend it and
    // onLanguageChanged can rebuild the card from it; it is replaced even when the request later
    // fails.
    m_resultIsCustom = true;
    m_customBrief = {theme, contentType, platform, duration, genres, styles, shootingRestrictions, extraDescription};
    startGenerating();

    qInfo().noquote() << "=== [灵感一现] 按配置生成 ===" << theme;

    const QPointer<InspirationSceneVM> self(this);
    m_api->generateCustomScript(
        m_customBrief,
        [this, self, theme, platform, duration](const AiCreativityApi::GeneratedScript &script) {
            if (!self)
                return;
            fillCustomResultCard(theme, platform, duration);
            applyScript(script);
            finishGenerating(true, QString());
        },
        [this, self](const QString &error) {
            if (!self)
                return;
            qWarning().noquote() << "[InspirationSceneVM] generateCustomScript failed:" << error;
            finishGenerating(false, error);
        });
}

// The last source is reused: the stored brief for a custom result, otherwise the card at
// m_selectedSceneIndex. When neither applies, for example when the index is still -1 and no custom
// result exists, nothing happens.
void InspirationSceneVM::regenerateScript()
{
    if (m_resultIsCustom) {
        // The brief is copied first because generateCustomScript overwrites m_customBrief from its
        // own arguments.
        const AiCreativityApi::CustomScriptRequest brief = m_customBrief;
        generateCustomScript(brief.theme, brief.contentType, brief.platform, brief.duration, brief.genres,
                             brief.styles, brief.shootingRestrictions, brief.extraDescription);
    } else if (m_selectedSceneIndex >= 0 && m_selectedSceneIndex < m_scenes.size()) {
        generateCommonScript(m_scenes.at(m_selectedSceneIndex));
    }
}

// An out-of-range index is clamped: with ten cards, -3 picks card 0 and 15 picks card 9. An empty
// list returns early because clamp's upper bound would otherwise be -1.
void InspirationSceneVM::generateFromCommonSelect(int selectedSceneIndex)
{
    if (m_scenes.isEmpty())
        return;
    generateCommonScript(m_scenes.at(std::clamp(selectedSceneIndex, 0, int(m_scenes.size()) - 1)));
}

// When both inputs are empty, card 0 shows the translated "AutoMatchDuration" text and every other
// card shows a dash, the middle dot, then a dash. Otherwise an empty side becomes a dash and a
// filled side is translated as a key.
QString InspirationSceneVM::formatSceneSubtitle(const QString &platform, const QString &duration,
                                                int sceneIndex) const
{
    if (platform.isEmpty() && duration.isEmpty()) {
        if (sceneIndex == 0)
            return translateKey(QStringLiteral("AutoMatchDuration"));
        return kDash + kMiddleDot + kDash;
    }
    const QString left = platform.isEmpty() ? kDash : translateKey(platform);
    const QString right = duration.isEmpty() ? kDash : translateKey(duration);
    // A key whose translation is empty leaves the other side alone.
    if (left.isEmpty())
        return right;
    if (right.isEmpty())
        return left;
    return left + kMiddleDot + right;
}

// position feeds the card-0 rule in formatSceneSubtitle, so a scene missing from m_scenes gets -1
// and the dash form. The title is re-translated on each call, while the description is the cloud
// theme label shown as received.
void InspirationSceneVM::fillResultCardFromScene(InspirationScene *scene)
{
    const int position = int(m_scenes.indexOf(scene));
    m_resultCardTitle = translateKey(scene->titleKey());
    m_resultCardIconAsset = scene->iconAsset();
    m_resultCardIconColor = scene->iconColor();
    m_resultCardGradientColor = scene->cardGradientColor();
    m_resultCardTitleUnderlineColor = scene->titleUnderlineColor();
    m_resultCardDesc = scene->dynamicThemeLabel();
    m_resultCardSubtitle = formatSceneSubtitle(scene->platform(), scene->duration(), position);
}

// The custom card has a fixed look, and an empty theme falls back to the translated "Custom" key.
// The subtitle keeps only non-empty translated sides: both set gives the two joined by the middle
// dot, one set gives just that one, and none gives an empty string with no dashes.
void InspirationSceneVM::fillCustomResultCard(const QString &theme, const QString &platform, const QString &duration)
{
    m_resultCardTitle = theme.isEmpty() ? translateKey(QStringLiteral("Custom")) : theme;
    m_resultCardIconAsset = kIconPrefix + QStringLiteral("custom.png");
    m_resultCardIconColor = QStringLiteral("#FDEBFA");
    m_resultCardGradientColor = QStringLiteral("#FFB4EF");
    m_resultCardTitleUnderlineColor = QStringLiteral("#FFB4EF");
    m_resultCardDesc.clear();
    QStringList sides;
    for (const QString &key : {platform, duration}) {
        const QString text = translateKey(key);
        if (!text.isEmpty())
            sides.append(text);
    }
    m_resultCardSubtitle = sides.join(kMiddleDot);
}

// If the first line, once trimmed, starts with U+3010 and ends with U+3011, it is dropped. Any
// blank lines that then lead are removed, and the result is trimmed. Empty input splits to one
// empty line, which the loop removes, so the result is empty.
QString InspirationSceneVM::normalizeScriptText(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty()) {
        const QString first = lines.first().trimmed();
        if (first.startsWith(QChar(0x3010)) && first.endsWith(QChar(0x3011)))
            lines.removeFirst();
    }
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    return lines.join(QLatin1Char('\n')).trimmed();
}

// The field order here defines tab indexes 0 to 5 and must match the script getters and
// kExportHeadings. Drafts are dropped because they were edits of the previous script.
void InspirationSceneVM::applyScript(const AiCreativityApi::GeneratedScript &script)
{
    const QString fields[kTabCount] = {script.summary, script.story, script.structure,
                                       script.scene,   script.full,  script.storyboard};
    for (int i = 0; i < kTabCount; ++i)
        m_script[i] = normalizeScriptText(fields[i]);
    m_tabDrafts.clear();
    emit scriptResultChanged();
}

// Re-emitting dynamicDataChanged on every card makes QML re-read the translated subtitles although
// the data is unchanged. The result card is rebuilt from its source because its title and subtitle
// were stored already translated.
void InspirationSceneVM::onLanguageChanged()
{
    for (QObject *scene : std::as_const(m_scenes))
        emit static_cast<InspirationScene *>(scene)->dynamicDataChanged();
    if (m_resultIsCustom)
        fillCustomResultCard(m_customBrief.theme, m_customBrief.platform, m_customBrief.duration);
    else if (m_selectedSceneIndex >= 0 && m_selectedSceneIndex < m_scenes.size())
        fillResultCardFromScene(static_cast<InspirationScene *>(m_scenes.at(m_selectedSceneIndex)));
    emit scriptResultChanged();
}

// Any tabIndex is stored, keyed by its decimal text.
void InspirationSceneVM::setTabDraft(int tabIndex, const QString &text)
{
    m_tabDrafts.insert(QString::number(tabIndex), text);
}

// An unset tab gives an invalid QVariant, whose toString is empty, so an empty draft and a missing
// draft look the same here; tabContentForIndex tells the two apart.
QString InspirationSceneVM::tabDraft(int tabIndex) const
{
    return m_tabDrafts.value(QString::number(tabIndex)).toString();
}

// A stored draft wins even when it is empty; only a missing key falls back to the saved script
// text.
QString InspirationSceneVM::tabContentForIndex(int tabIndex) const
{
    const auto draft = m_tabDrafts.constFind(QString::number(tabIndex));
    if (draft != m_tabDrafts.constEnd())
        return draft->toString();
    return activeTabContent(tabIndex);
}

void InspirationSceneVM::clearTabDrafts()
{
    m_tabDrafts.clear();
}

// Saving makes the text the tab's script and drops its draft, so tabContentForIndex afterwards
// returns the saved text.
void InspirationSceneVM::saveTabContent(int tabIndex, const QString &text)
{
    if (tabIndex < 0 || tabIndex >= kTabCount)
        return;
    m_script[tabIndex] = text;
    m_tabDrafts.remove(QString::number(tabIndex));
    emit scriptResultChanged();
}

QString InspirationSceneVM::activeTabContent(int tabIndex) const
{
    if (tabIndex < 0 || tabIndex >= kTabCount)
        return QString();
    return m_script[tabIndex];
}

void InspirationSceneVM::copyToClipboard(const QString &text)
{
    // When no clipboard object is returned, the copy is skipped.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}

QString InspirationSceneVM::exportFileBaseName() const
{
    static const QRegularExpression reserved(QStringLiteral(R"([\\/:*?"<>|])"));
    QString name = m_resultCardTitle.isEmpty() ? QStringLiteral("灵感一现剧本") : m_resultCardTitle;
    return name.replace(reserved, QStringLiteral("_"));
}

// Each section is its heading, a newline, then its text, with a blank line between sections. Empty
// texts still get their heading, so the result is never empty.
QString InspirationSceneVM::scriptMarkdown() const
{
    QString document;
    for (int i = 0; i < kTabCount; ++i) {
        if (i > 0)
            document += QStringLiteral("\n\n");
        document += QString::fromUtf8(kExportHeadings[i]) + QLatin1Char('\n') + m_script[i];
    }
    return document;
}

// A remote or other non-file URL gives an empty path, which both exports report as
// "PermissionDenied".
QString InspirationSceneVM::exportPath(const QUrl &fileUrl) const
{
    return fileUrl.isLocalFile() ? fileUrl.toLocalFile() : QString();
}

// The volume is found from the target's folder because the file itself may not exist yet. An
// installed probe replaces the QStorageInfo reading.
std::optional<qint64> InspirationSceneVM::freeSpaceFor(const QString &path) const
{
    const QString folder = QFileInfo(path).absolutePath();
    return m_freeSpaceProbe ? m_freeSpaceProbe(folder) : storageFreeSpace(folder);
}

// An empty URL returns silently, with no failure signal.
void InspirationSceneVM::exportMarkdown(const QUrl &fileUrl)
{
    if (fileUrl.isEmpty())
        return;
    const QString path = exportPath(fileUrl);
    if (path.isEmpty()) {
        // Only a file the user picked on this machine is written.
        qWarning().noquote() << "[InspirationSceneVM] exportMarkdown: not a local file:" << fileUrl.toString();
        emit exportFailed(QStringLiteral("PermissionDenied"));
        return;
    }

    const QByteArray bytes = scriptMarkdown().toUtf8();
    // Free space is compared against the exact UTF-8 byte count. Unknown free space (nullopt)
    // skips the check, and the write is attempted.
    const std::optional<qint64> freeBytes = freeSpaceFor(path);
    if (freeBytes && *freeBytes < bytes.size()) {
        qWarning().noquote() << "[InspirationSceneVM] exportMarkdown: not enough disk space at" << path;
        emit exportFailed(QStringLiteral("NotEnoughDiskSpace"));
        return;
    }

    QFile file(path);
    // Truncate replaces the contents of an existing file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().noquote() << "[InspirationSceneVM] exportMarkdown: failed to open" << path;
        emit exportFailed(QStringLiteral("PermissionDenied"));
        return;
    }
    const qint64 written = file.write(bytes);
    file.close();

    // Success emits nothing. A short write removes the partial file and is reported as a lack of
    // disk space.
    if (written == bytes.size()) {
        qInfo().noquote() << "[InspirationSceneVM] exportMarkdown saved:" << path;
        return;
    }
    qWarning().noquote() << "[InspirationSceneVM] exportMarkdown: write incomplete, wrote" << written << "of"
                         << bytes.size() << "bytes";
    QFile::remove(path);
    emit exportFailed(QStringLiteral("NotEnoughDiskSpace"));
}

// This uses the same URL and local-file checks as exportMarkdown, but the space check compares
// against the fixed kPdfMinimumFreeBytes.
void InspirationSceneVM::exportPdf(const QUrl &fileUrl)
{
    if (fileUrl.isEmpty())
        return;
    const QString path = exportPath(fileUrl);
    if (path.isEmpty()) {
        qWarning().noquote() << "[InspirationSceneVM] exportPdf: not a local file:" << fileUrl.toString();
        emit exportFailed(QStringLiteral("PermissionDenied"));
        return;
    }

    const std::optional<qint64> freeBytes = freeSpaceFor(path);
    if (freeBytes && *freeBytes < kPdfMinimumFreeBytes) {
        qWarning().noquote() << "[InspirationSceneVM] exportPdf: not enough disk space at" << path;
        emit exportFailed(QStringLiteral("NotEnoughDiskSpace"));
        return;
    }

    {
        // The inner scope destroys the writer and the document before the file on disk is
        // inspected below.
        QTextDocument document;
        // The Markdown is parsed, so the "##" headings appear as formatted headings in the PDF
        // rather than as literal text.
        document.setMarkdown(scriptMarkdown());
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        // The document is laid out in the writer's printable area in points: an A4 page minus 15
        // mm on every side.
        document.setPageSize(writer.pageLayout().paintRectPoints().size());
        document.print(&writer);
    }

    // Printing returns no status here, so a missing or empty file is taken as the failure sign; it
    // is removed and reported as a lack of disk space.
    const QFileInfo output(path);
    if (output.exists() && output.size() > 0) {
        qInfo().noquote() << "[InspirationSceneVM] exportPdf saved:" << path;
        return;
    }
    qWarning().noquote() << "[InspirationSceneVM] exportPdf: output file missing or empty" << path;
    QFile::remove(path);
    emit exportFailed(QStringLiteral("NotEnoughDiskSpace"));
}
