/*
 * Declares the scene card object and the view model that QML binds to. A card's look and theme
 * pack are CONSTANT properties, while its four cloud fields share the single dynamicDataChanged
 * notifier. On the view model, every result-card and script property, plus resultIsCustom, shares
 * scriptResultChanged; hasLoadedScenes shares refreshingChanged; and scenes changes only when the
 * cards are rebuilt. QML calls the Q_INVOKABLE methods to refresh, generate, edit tabs and export.
 * It learns the outcomes from generationFinished, refreshFailed and exportFailed.
 */
#pragma once

#include "AiCreativityApi.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

// One scene card of the scene assistant: fixed looks and theme pack, and
// the details the cloud proposes for it (empty until the first refresh).
class InspirationScene : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString titleKey READ titleKey CONSTANT)
    Q_PROPERTY(QString iconAsset READ iconAsset CONSTANT)
    Q_PROPERTY(QString iconColor READ iconColor CONSTANT)
    Q_PROPERTY(QString cardGradientColor READ cardGradientColor CONSTANT)
    Q_PROPERTY(QString titleUnderlineColor READ titleUnderlineColor CONSTANT)
    Q_PROPERTY(QString themePackName READ themePackName CONSTANT)
    Q_PROPERTY(QString platform READ platform NOTIFY dynamicDataChanged)
    Q_PROPERTY(QString duration READ duration NOTIFY dynamicDataChanged)
    Q_PROPERTY(QString dynamicThemeLabel READ dynamicThemeLabel NOTIFY dynamicDataChanged)
    Q_PROPERTY(QString storySeed READ storySeed NOTIFY dynamicDataChanged)
public:
    // The six values are stored unchanged and never altered afterwards.
    InspirationScene(const QString &titleKey,
                     const QString &iconAsset,
                     const QString &iconColor,
                     const QString &cardGradientColor,
                     const QString &titleUnderlineColor,
                     const QString &themePackName,
                     QObject *parent = nullptr);

    QString titleKey() const { return m_titleKey; }
    QString iconAsset() const { return m_iconAsset; }
    QString iconColor() const { return m_iconColor; }
    QString cardGradientColor() const { return m_cardGradientColor; }
    QString titleUnderlineColor() const { return m_titleUnderlineColor; }
    QString themePackName() const { return m_themePackName; }
    // The four dynamic getters return empty strings until a successful refresh delivers a result
    // for this card's position.
    QString platform() const { return m_platform; }
    QString duration() const { return m_duration; }
    QString dynamicThemeLabel() const { return m_dynamicThemeLabel; }
    QString storySeed() const { return m_storySeed; }

    // Emits dynamicDataChanged every time, also when nothing changed: QML
    // re-reads translated texts on it.
    void setDynamicData(const QString &platform, const QString &duration, const QString &dynamicThemeLabel,
                        const QString &storySeed);

signals:
    void dynamicDataChanged();

private:
    // These fields are fixed at construction.
    QString m_titleKey;
    QString m_iconAsset;
    QString m_iconColor;
    QString m_cardGradientColor;
    QString m_titleUnderlineColor;
    QString m_themePackName;
    // These four fields are replaced together, only by setDynamicData.
    QString m_platform;
    QString m_duration;
    QString m_dynamicThemeLabel;
    QString m_storySeed;
};

// The scene assistant: the ten scene cards and their cloud details, script
// generation for a card or a custom brief, the last script with its result
// card, per-tab drafts, the clipboard and the Markdown and PDF export.
// Everything runs on the GUI thread.
class InspirationSceneVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject *> scenes READ scenes NOTIFY scenesChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool hasLoadedScenes READ hasLoadedScenes NOTIFY refreshingChanged)
    Q_PROPERTY(QString resultCardTitle READ resultCardTitle NOTIFY scriptResultChanged)
    Q_PROPERTY(QString resultCardSubtitle READ resultCardSubtitle NOTIFY scriptResultChanged)
    Q_PROPERTY(QString resultCardDesc READ resultCardDesc NOTIFY scriptResultChanged)
    Q_PROPERTY(QString resultCardIconAsset READ resultCardIconAsset NOTIFY scriptResultChanged)
    Q_PROPERTY(QString resultCardIconColor READ resultCardIconColor NOTIFY scriptResultChanged)
    Q_PROPERTY(QString resultCardGradientColor READ resultCardGradientColor NOTIFY scriptResultChanged)
    Q_PROPERTY(QString resultCardTitleUnderlineColor READ resultCardTitleUnderlineColor NOTIFY scriptResultChanged)
    Q_PROPERTY(bool resultIsCustom READ resultIsCustom NOTIFY scriptResultChanged)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)
    Q_PROPERTY(QString scriptSummary READ scriptSummary NOTIFY scriptResultChanged)
    Q_PROPERTY(QString scriptStory READ scriptStory NOTIFY scriptResultChanged)
    Q_PROPERTY(QString scriptStructure READ scriptStructure NOTIFY scriptResultChanged)
    Q_PROPERTY(QString scriptScene READ scriptScene NOTIFY scriptResultChanged)
    Q_PROPERTY(QString scriptFull READ scriptFull NOTIFY scriptResultChanged)
    Q_PROPERTY(QString scriptStoryboard READ scriptStoryboard NOTIFY scriptResultChanged)
public:
    // Free bytes of the volume holding a folder; nothing when unknown.
    using FreeSpaceProbe = std::function<std::optional<qint64>(const QString &folder)>;

    // The process-wide instance, made on the first call (GUI thread).
    static InspirationSceneVM *getInstance();

    // The constructor builds the ten cards at once, so scenes() is never empty after construction.
    explicit InspirationSceneVM(QObject *parent = nullptr);
    // Deletes the API object the constructor created.
    ~InspirationSceneVM() override;

    // Replaces the volume's free-space reading; an empty probe restores it.
    void setFreeSpaceProbe(FreeSpaceProbe probe);

    // The cards are children of this object and live as long as it does.
    QList<QObject *> scenes() const { return m_scenes; }
    // isRefreshing is true from the moment refreshScenes sends its request until either callback
    // runs.
    bool isRefreshing() const { return m_isRefreshing; }
    // It turns true after the first successful refresh and is never reset.
    bool hasLoadedScenes() const { return m_hasLoadedScenes; }
    bool isGenerating() const { return m_isGenerating; }
    // Set when a generation is requested, not when its reply arrives.
    bool resultIsCustom() const { return m_resultIsCustom; }
    // The result-card fields are filled only when a generation reply arrives, and they are rebuilt
    // on a language change.
    QString resultCardTitle() const { return m_resultCardTitle; }
    QString resultCardSubtitle() const { return m_resultCardSubtitle; }
    QString resultCardDesc() const { return m_resultCardDesc; }
    QString resultCardIconAsset() const { return m_resultCardIconAsset; }
    QString resultCardIconColor() const { return m_resultCardIconColor; }
    QString resultCardGradientColor() const { return m_resultCardGradientColor; }
    QString resultCardTitleUnderlineColor() const { return m_resultCardTitleUnderlineColor; }
    // The script getters index m_script in the order applyScript fills it; they return the saved
    // texts, never the drafts.
    QString scriptSummary() const { return m_script[0]; }
    QString scriptStory() const { return m_script[1]; }
    QString scriptStructure() const { return m_script[2]; }
    QString scriptScene() const { return m_script[3]; }
    QString scriptFull() const { return m_script[4]; }
    QString scriptStoryboard() const { return m_script[5]; }

    // Does nothing while a refresh is already in progress.
    Q_INVOKABLE void refreshScenes();
    // Only an InspirationScene is accepted; the index at which it is found is remembered for
    // regeneration.
    Q_INVOKABLE void generateCommonScript(QObject *scene);
    Q_INVOKABLE void generateCustomScript(const QString &theme,
                                          const QString &contentType,
                                          const QString &platform,
                                          const QString &duration,
                                          const QStringList &genres,
                                          const QStringList &styles,
                                          const QStringList &shootingRestrictions,
                                          const QString &extraDescription);
    // Repeats the last generation from the same source.
    Q_INVOKABLE void regenerateScript();
    // sceneIndex 0 gets the auto-match text when both platform and duration are empty.
    Q_INVOKABLE QString formatSceneSubtitle(const QString &platform, const QString &duration, int sceneIndex) const;
    // The index is clamped into the card range.
    Q_INVOKABLE void generateFromCommonSelect(int selectedSceneIndex);
    // A draft lasts only until the next script is applied, its tab is saved, or clearTabDrafts
    // runs.
    Q_INVOKABLE void setTabDraft(int tabIndex, const QString &text);
    Q_INVOKABLE QString tabDraft(int tabIndex) const;
    Q_INVOKABLE QString tabContentForIndex(int tabIndex) const;
    Q_INVOKABLE void clearTabDrafts();
    // Tabs outside 0 to 5 are ignored.
    Q_INVOKABLE void saveTabContent(int tabIndex, const QString &text);
    Q_INVOKABLE QString activeTabContent(int tabIndex) const;
    Q_INVOKABLE void copyToClipboard(const QString &text);
    // A failure is reported through exportFailed as "PermissionDenied" or "NotEnoughDiskSpace";
    // success emits nothing.
    Q_INVOKABLE void exportMarkdown(const QUrl &fileUrl);
    Q_INVOKABLE void exportPdf(const QUrl &fileUrl);
    Q_INVOKABLE QString exportFileBaseName() const;

    // A generated text without its framed heading line and leading blank
    // lines, trimmed.
    static QString normalizeScriptText(const QString &text);
    // The export document: six fixed headings, each followed by its text.
    QString scriptMarkdown() const;

signals:
    // Emitted only by buildScenes.
    void scenesChanged();
    void refreshingChanged();
    void generationStarted();
    // Emitted after isGenerating has turned false; error is empty on success.
    void generationFinished(bool success, const QString &error = QString());
    void isGeneratingChanged();
    void scriptResultChanged();
    // errorType is one of the two keys that the exports emit.
    void exportFailed(const QString &errorType);
    // Carries the API's error text; the cards keep their previous data.
    void refreshFailed(const QString &error);

private:
    void buildScenes();
    void startGenerating();
    void finishGenerating(bool success, const QString &error);
    void fillResultCardFromScene(InspirationScene *scene);
    void fillCustomResultCard(const QString &theme, const QString &platform, const QString &duration);
    void applyScript(const AiCreativityApi::GeneratedScript &script);
    void onLanguageChanged();
    // The file a save-dialog URL names; empty for one that is not a local file.
    QString exportPath(const QUrl &fileUrl) const;
    std::optional<qint64> freeSpaceFor(const QString &path) const;

    // Owned: created in the constructor and deleted in the destructor.
    AiCreativityApi *m_api = nullptr;
    // Held as QObject pointers for the QML property. Every entry is an InspirationScene, which the
    // static casts in the implementation rely on.
    QList<QObject *> m_scenes;
    bool m_isRefreshing = false;
    bool m_hasLoadedScenes = false;
    bool m_isGenerating = false;
    bool m_resultIsCustom = false;
    // Stays -1 until a card is generated from; otherwise it is an index into m_scenes.
    int m_selectedSceneIndex = -1;
    // The last custom brief, kept for regeneration and retranslation.
    AiCreativityApi::CustomScriptRequest m_customBrief;
    QString m_resultCardTitle;
    QString m_resultCardSubtitle;
    QString m_resultCardDesc;
    QString m_resultCardIconAsset;
    QString m_resultCardIconColor;
    QString m_resultCardGradientColor;
    QString m_resultCardTitleUnderlineColor;
    // The six saved texts, in tab order.
    QString m_script[6];
    // Unsaved edits, keyed by tab number as a string.
    QVariantMap m_tabDrafts;
    // Empty by default, in which case QStorageInfo supplies the reading.
    FreeSpaceProbe m_freeSpaceProbe;
};
