/*
 * Google Test cases for InspirationSceneVM, which holds ten scene cards, script generation,
 * per-tab drafts and script export. A FakeRpcService installed in SetUp answers refresh, common
 * and custom calls with canned replies queued by replyOnce, and the fixture's helpers spin the
 * event loop until a refresh or generation has finished. Requests are checked by decoding protobuf
 * fields from each recorded call body, results through the view model's getters and signals. The
 * ScriptExport fixture adds a temporary folder and an exportFailed spy, and one test swaps in a
 * free-space probe for each case to reach the disk-full paths.
 */
#include "app/code/model/InspirationSceneVM.h"

#include "../cloud/AuthTestSupport.h"
#include "LoadedTranslation.h"
#include "SceneAssistantReplies.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro::test;
using Reply = FakeRpcService::Reply;

namespace {

// Callers must pass 0 ≤ i < size, as QList::at requires; qobject_cast gives null for an entry that
// is not an InspirationScene.
InspirationScene *card(const InspirationSceneVM &vm, int i)
{
    return qobject_cast<InspirationScene *>(vm.scenes().at(i));
}

// Each card's dynamic theme label in card order; refresh tests compare these to see which
// positions a reply overwrote.
QStringList labels(const InspirationSceneVM &vm)
{
    QStringList out;
    for (QObject *scene : vm.scenes())
        out << qobject_cast<InspirationScene *>(scene)->dynamicThemeLabel();
    return out;
}

// Section i holds tab i's text, so after a reply built with tag "s", tab 2 reads "s3".
QStringList script(const InspirationSceneVM &vm)
{
    return {vm.scriptSummary(), vm.scriptStory(), vm.scriptStructure(),
            vm.scriptScene(),   vm.scriptFull(),  vm.scriptStoryboard()};
}

class InspirationSceneVMTest : public ::testing::Test
{
protected:
    // Runs before each test so the refresh and generation calls it makes are answered from rpc's
    // queued replies.
    void SetUp() override { useFakeService(rpc); }

    // Runs the event loop until the generation in flight has finished.
    void finishGeneration(int expectedFinishes = 1)
    {
        // The count is cumulative over the test, so the caller's nth generation passes n; after 10
        // s the assertion fails.
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() >= expectedFinishes; }, 10000));
    }
    void finishRefresh()
    {
        // Polls isRefreshing rather than waiting for a signal, so it returns at once when no
        // refresh is running.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.isRefreshing(); }, 10000));
    }
    QString sentField(const FakeRpcService::Call &call, int field) const
    {
        // Decodes the recorded protobuf body and returns the given field number as UTF-8 text.
        return QString::fromUtf8(parsePbFields(call.body).value(field).bytes);
    }

    FakeRpcService rpc;
    InspirationSceneVM vm;
    // Declared after vm so the spied object already exists when the spy is built, and the spy is
    // destroyed before it.
    QSignalSpy finished{&vm, &InspirationSceneVM::generationFinished};
};

class ScriptExport : public InspirationSceneVMTest
{
protected:
    // Saves tag0 to tag5 into the six tabs, giving known text for each section in the export
    // checks.
    void setAllTabs(const QString &tag)
    {
        for (int i = 0; i < 6; ++i)
            vm.saveTabContent(i, tag + QString::number(i));
    }

    TempDir dir;
    // Records the error key of each exportFailed, such as "NotEnoughDiskSpace".
    QSignalSpy failures{&vm, &InspirationSceneVM::exportFailed};
};

} // namespace

TEST_F(InspirationSceneVMTest, TheTenCardsComeFromTheSceneTable)
{
    ASSERT_EQ(vm.scenes().size(), 10);
    const InspirationScene *first = card(vm, 0);
    EXPECT_EQ(first->titleKey(), "SceneRandomTry");
    EXPECT_EQ(first->iconAsset(), "qrc:res2/data/image/icon/creativity/scene/icon_random.png");
    EXPECT_EQ(first->iconColor(), "#F4EDFF");
    EXPECT_EQ(first->cardGradientColor(), "#C1A0FE");
    EXPECT_EQ(first->titleUnderlineColor(), "#BD99FF");
    EXPECT_EQ(first->themePackName(), "scene_random");
    EXPECT_EQ(card(vm, 9)->themePackName(), "scene_charity");
    EXPECT_EQ(card(vm, 9)->iconAsset(), "qrc:res2/data/image/icon/creativity/scene/icon_charity.png");
    // Every icon a card names is compiled in, the custom one too.
    for (QObject *scene : vm.scenes()) {
        const QString asset = qobject_cast<InspirationScene *>(scene)->iconAsset();
        // mid(4) drops "qrc:" and ":/" is prepended, turning "qrc:res2/..." into the resource path
        // ":/res2/..." that QFile can open.
        EXPECT_TRUE(QFile::exists(asset.mid(4).prepend(":/"))) << asset.toStdString();
    }
    EXPECT_TRUE(QFile::exists(":/res2/data/image/icon/creativity/scene/icon_custom.png"));
    EXPECT_EQ(InspirationSceneVM::getInstance(), InspirationSceneVM::getInstance());
}

TEST_F(InspirationSceneVMTest, RefreshUpdatesCardsByPositionOneAtATime)
{
    QSignalSpy refreshing(&vm, &InspirationSceneVM::refreshingChanged);
    QSignalSpy cardChanged(card(vm, 9), &InspirationScene::dynamicDataChanged);

    rpc.replyOnce(kRefresh, Reply::ok(refreshReply(12, "a")));
    vm.refreshScenes();
    EXPECT_TRUE(vm.isRefreshing());
    vm.refreshScenes(); // ignored while the first runs
    finishRefresh();
    // Only one request went out, and refreshingChanged fired twice: once on, once off.
    EXPECT_EQ(rpc.calls(kRefresh).size(), 1);
    EXPECT_TRUE(vm.hasLoadedScenes());
    EXPECT_EQ(refreshing.count(), 2);
    // Card 9 signals once for the whole update, not once per changed field.
    EXPECT_EQ(cardChanged.count(), 1);
    EXPECT_EQ(labels(vm).first(), "a label 0");
    EXPECT_EQ(labels(vm).last(), "a label 9");
    EXPECT_EQ(card(vm, 4)->platform(), "PlatformDouyin");
    EXPECT_EQ(card(vm, 4)->duration(), "Duration15Sec");
    EXPECT_EQ(card(vm, 4)->storySeed(), "a seed 4");
    EXPECT_EQ(card(vm, 4)->themePackName(), "scene_campus"); // the reply's pack is not taken

    // A reply with 3 entries updates only positions 0 to 2; positions 3 to 9 keep the first
    // reply's labels, so entries map onto cards by index.
    rpc.replyOnce(kRefresh, Reply::ok(refreshReply(3, "b")));
    vm.refreshScenes();
    finishRefresh();
    EXPECT_EQ(labels(vm).mid(0, 4), (QStringList{"b label 0", "b label 1", "b label 2", "a label 3"}));
    EXPECT_EQ(labels(vm).last(), "a label 9");

    // A failure keeps what the cards hold.
    QSignalSpy failed(&vm, &InspirationSceneVM::refreshFailed);
    rpc.replyOnce(kRefresh, Reply::error(1001, "busy"));
    vm.refreshScenes();
    finishRefresh();
    ASSERT_EQ(failed.count(), 1);
    // The failure text joins the RPC error code and message as "code:<n> <message>".
    EXPECT_EQ(failed.at(0).at(0).toString(), "code:1001 busy");
    EXPECT_TRUE(vm.hasLoadedScenes());
    EXPECT_EQ(labels(vm).first(), "b label 0");
}

TEST_F(InspirationSceneVMTest, ACommonGenerationFillsTheResultCardAndScript)
{
    const Translation english(LanguageType::English);
    rpc.replyOnce(kRefresh, Reply::ok(refreshReply(10, "a")));
    vm.refreshScenes();
    finishRefresh();

    QSignalSpy started(&vm, &InspirationSceneVM::generationStarted);
    QSignalSpy generating(&vm, &InspirationSceneVM::isGeneratingChanged);
    vm.setTabDraft(1, "draft");
    QByteArray reply = scriptReply("t");
    // Field 1 is overwritten with a framed heading, a blank line and a trailing space, so the
    // summary must come out cleaned as "body line".
    writePbStringField(reply, 1, "【摘要】\n  \nbody line ");
    rpc.replyOnce(kCommon, Reply::ok(reply));
    // Card 3 after the refresh: the request carries its pack, label, seed, platform and duration
    // as fields 3 to 7.
    vm.generateCommonScript(card(vm, 3));
    EXPECT_TRUE(vm.isGenerating());
    EXPECT_EQ(started.count(), 1);
    finishGeneration();

    EXPECT_FALSE(vm.isGenerating());
    EXPECT_EQ(generating.count(), 2);
    EXPECT_EQ(finished.at(0), (QVariantList{true, QString()}));
    const FakeRpcService::Call call = rpc.lastCall();
    EXPECT_EQ(sentField(call, 3), "scene_travel");
    EXPECT_EQ(sentField(call, 4), "a label 3");
    EXPECT_EQ(sentField(call, 5), "a seed 3");
    EXPECT_EQ(sentField(call, 6), "PlatformDouyin");
    EXPECT_EQ(sentField(call, 7), "Duration15Sec");

    EXPECT_FALSE(vm.resultIsCustom());
    // Title and subtitle are the English texts for the card's keys, e.g. PlatformDouyin with
    // Duration15Sec becomes "Douyin · 15 sec".
    EXPECT_EQ(vm.resultCardTitle(), "Travel Story");
    EXPECT_EQ(vm.resultCardSubtitle(), "Douyin · 15 sec");
    EXPECT_EQ(vm.resultCardDesc(), "a label 3");
    EXPECT_EQ(vm.resultCardIconAsset(), card(vm, 3)->iconAsset());
    EXPECT_EQ(vm.resultCardIconColor(), "#DFF3FF");
    EXPECT_EQ(vm.resultCardGradientColor(), "#99DAFF");
    EXPECT_EQ(vm.resultCardTitleUnderlineColor(), "#99DAFF");
    EXPECT_EQ(script(vm), (QStringList{"body line", "t2", "t3", "t4", "t5", "t6"}));
    EXPECT_EQ(vm.tabDraft(1), ""); // drafts go with a new script
    EXPECT_EQ(vm.tabContentForIndex(1), "t2");
}

TEST_F(InspirationSceneVMTest, ACustomGenerationShowsTheBriefAndAFailureKeepsTheResult)
{
    const Translation english(LanguageType::English);
    rpc.replyOnce(kCustom, Reply::ok(scriptReply("c")));
    // The brief becomes the card title; with no duration the subtitle is the platform alone, and
    // custom results use the custom icon and colours.
    vm.generateCustomScript("Rainy walk", "ContentTypeVlog", "PlatformTikTok", "", {"GenreLifeFlow"}, {}, {},
                            "more");
    finishGeneration();
    EXPECT_TRUE(vm.resultIsCustom());
    EXPECT_EQ(vm.resultCardTitle(), "Rainy walk");
    EXPECT_EQ(vm.resultCardSubtitle(), "TikTok");
    EXPECT_EQ(vm.resultCardDesc(), "");
    EXPECT_EQ(vm.resultCardIconAsset(), "qrc:res2/data/image/icon/creativity/scene/icon_custom.png");
    EXPECT_EQ(vm.resultCardIconColor(), "#FDEBFA");
    EXPECT_EQ(vm.resultCardGradientColor(), "#FFB4EF");
    EXPECT_EQ(vm.resultCardTitleUnderlineColor(), "#FFB4EF");
    EXPECT_EQ(vm.scriptFull(), "c5");

    vm.setTabDraft(0, "keep me");
    // A failed generation reports false with the error text and leaves the previous card, script
    // and drafts in place.
    rpc.replyOnce(kCustom, Reply::error(1001, "busy"));
    vm.generateCustomScript("", "", "PlatformYoutube", "Duration5To8Min", {}, {}, {}, "");
    finishGeneration(2);
    EXPECT_EQ(finished.at(1), (QVariantList{false, QStringLiteral("code:1001 busy")}));
    EXPECT_FALSE(vm.isGenerating());
    EXPECT_EQ(vm.resultCardTitle(), "Rainy walk");
    EXPECT_EQ(vm.scriptFull(), "c5");
    EXPECT_EQ(vm.tabDraft(0), "keep me");

    // An empty brief falls back to the translated "Custom" title; with both keys given the
    // subtitle joins platform and duration.
    rpc.replyOnce(kCustom, Reply::ok(scriptReply("d")));
    vm.generateCustomScript("", "", "PlatformYoutube", "Duration5To8Min", {}, {}, {}, "");
    finishGeneration(3);
    EXPECT_EQ(vm.resultCardTitle(), "Custom");
    EXPECT_EQ(vm.resultCardSubtitle(), "YouTube · 5–8 min");
}

TEST_F(InspirationSceneVMTest, RegenerationAndSelectionPickTheRightCard)
{
    QSignalSpy started(&vm, &InspirationSceneVM::generationStarted);
    vm.regenerateScript(); // no result yet
    QObject notACard;
    vm.generateCommonScript(&notACard);
    vm.generateCommonScript(nullptr);
    // None of the three calls starts anything: no result to regenerate, a QObject that is not a
    // card, and null.
    EXPECT_EQ(started.count(), 0);
    EXPECT_FALSE(vm.isGenerating());

    const struct
    {
        std::function<void()> action;
        QString method;
        QString pack; // field 3
    } steps[] = {
        {[&] { vm.generateFromCommonSelect(-5); }, kCommon, "scene_random"},
        {[&] { vm.generateFromCommonSelect(99); }, kCommon, "scene_charity"},
        {[&] { vm.regenerateScript(); }, kCommon, "scene_charity"},
        {[&] { vm.generateCustomScript("Brief", "", "", "", {"GenreA", "GenreB"}, {}, {}, ""); }, kCustom, "Brief"},
        {[&] { vm.regenerateScript(); }, kCustom, "Brief"},
    };
    // Out-of-range indexes clamp: -5 picks card 0 (scene_random) and 99 picks card 9
    // (scene_charity); regenerate repeats the last kind of request, and for a custom request field
    // 3 holds the brief.
    int n = 0;
    for (const auto &step : steps) {
        step.action();
        finishGeneration(++n);
        ASSERT_EQ(rpc.calls().size(), n);
        EXPECT_EQ(rpc.lastCall().method, step.method) << n;
        EXPECT_EQ(sentField(rpc.lastCall(), 3), step.pack) << n;
    }
    EXPECT_EQ(rpc.calls().at(4).body, rpc.calls().at(3).body); // the same brief again
}

TEST(InspirationSceneTexts, GeneratedTextsLoseTheirFramedHeading)
{
    const struct
    {
        QString in;
        QString out;
    } rows[] = {
        {"【剧本方向】\n   \nbody", "body"},
        {"  【标题】  \nline1\nline2", "line1\nline2"},
        {"【not closed\nbody", "【not closed\nbody"},
        {"\n \n\ttext \n", "text"},
        {"text\n【框】", "text\n【框】"},
        {"", ""},
    };
    // A leading 【…】 heading line is dropped together with the blank lines after it and the rest is
    // trimmed; an unclosed bracket or a heading that is not at the start stays.
    for (const auto &row : rows)
        EXPECT_EQ(InspirationSceneVM::normalizeScriptText(row.in), row.out) << row.in.toStdString();
}

TEST(InspirationSceneTexts, SubtitlesFallBackToDashesOrTheAutoMatchText)
{
    const Translation english(LanguageType::English);
    InspirationSceneVM vm;
    const struct
    {
        QString platform;
        QString duration;
        // Empty keys show as "—"; with both empty, index 0 shows the auto-match text and any other
        // index only dashes, while an unknown key is shown as it is.
        int index;
        QString out;
    } rows[] = {
        {"", "", 0, "Auto Match · 5–8 minutes"},
        {"", "", 4, "— · —"},
        {"PlatformDouyin", "", 2, "Douyin · —"},
        {"", "Duration1To3Min", 0, "— · 1–3 min"},
        {"PlatformXiaohongshu", "Duration30Sec", 1, "Rednote · 30 sec"},
        {"UnknownKey", "Duration60Sec", 1, "UnknownKey · 60 sec"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(vm.formatSceneSubtitle(row.platform, row.duration, row.index), row.out)
            << row.platform.toStdString() << "/" << row.duration.toStdString();
}

TEST_F(InspirationSceneVMTest, ALanguageSwitchRetranslatesTheResultCard)
{
    // No language yet: keys come back as they are.
    rpc.replyOnce(kCustom, Reply::ok(scriptReply("c")));
    vm.generateCustomScript("My theme", "", "PlatformTikTok", "Duration15Sec", {}, {}, {}, "");
    finishGeneration();
    EXPECT_EQ(vm.resultCardSubtitle(), "PlatformTikTok · Duration15Sec");

    QSignalSpy result(&vm, &InspirationSceneVM::scriptResultChanged);
    QSignalSpy cardChanged(card(vm, 5), &InspirationScene::dynamicDataChanged);
    QQmlEngine engine; // the language manager announces a switch once QML is retranslated
    const Translation english(LanguageType::English, &engine);
    // After the switch the result is retranslated: one scriptResultChanged, one dynamicDataChanged
    // on card 5, and the script text unchanged.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.count() == 1; }, 5000));
    EXPECT_EQ(cardChanged.count(), 1);
    EXPECT_EQ(vm.resultCardTitle(), "My theme");
    EXPECT_EQ(vm.resultCardSubtitle(), "TikTok · 15 sec");
    EXPECT_EQ(vm.scriptSummary(), "c1");
}

TEST_F(InspirationSceneVMTest, TabDraftsShadowTheScriptUntilSaved)
{
    rpc.replyOnce(kCommon, Reply::ok(scriptReply("s")));
    vm.generateFromCommonSelect(0);
    finishGeneration();
    QSignalSpy result(&vm, &InspirationSceneVM::scriptResultChanged);

    // An empty draft still shadows the script: tabContentForIndex gives "" while activeTabContent
    // keeps the saved "s3".
    vm.setTabDraft(2, "");
    EXPECT_EQ(vm.tabContentForIndex(2), "");
    EXPECT_EQ(vm.activeTabContent(2), "s3");
    EXPECT_EQ(vm.tabContentForIndex(3), "s4");
    // A draft for index 9 is kept though there is no tab 9, while activeTabContent gives "" for
    // any index outside 0 to 5.
    vm.setTabDraft(9, "beyond the tabs");
    EXPECT_EQ(vm.tabDraft(9), "beyond the tabs");
    EXPECT_EQ(vm.tabContentForIndex(9), "beyond the tabs");
    EXPECT_EQ(vm.activeTabContent(9), "");
    EXPECT_EQ(vm.activeTabContent(-1), "");

    // Indexes outside 0 to 5 save nothing and emit nothing.
    vm.saveTabContent(6, "nothing");
    vm.saveTabContent(-1, "nothing");
    EXPECT_EQ(result.count(), 0);

    // Saved text is stored as typed, without the heading cleanup applied to generated text.
    vm.saveTabContent(2, "\n 【kept as typed】 ");
    EXPECT_EQ(result.count(), 1);
    EXPECT_EQ(vm.scriptStructure(), "\n 【kept as typed】 ");
    EXPECT_EQ(vm.tabContentForIndex(2), vm.scriptStructure());

    // Clearing drafts leaves the script alone, so no further result signal.
    vm.clearTabDrafts();
    EXPECT_EQ(vm.tabDraft(9), "");
    EXPECT_EQ(result.count(), 1);
}

TEST_F(InspirationSceneVMTest, CopyGoesToTheClipboard)
{
    // The text is non-ASCII so the clipboard round trip also checks encoding.
    vm.copyToClipboard("剧本 text");
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), "剧本 text");
}

TEST_F(ScriptExport, MarkdownHoldsTheSixSectionsAsSaved)
{
    const QString path = dir.filePath("empty.md");
    vm.exportMarkdown(QUrl::fromLocalFile(path));
    // Each section is "## heading\n" plus its content, with sections joined by "\n\n"; empty tabs
    // therefore leave two blank lines between headings, and the file ends right after the last
    // heading's newline.
    EXPECT_EQ(QString::fromUtf8(dir.read("empty.md")),
              "## 剧本方向摘要\n\n\n## 一句话故事\n\n\n## 故事结构\n\n\n## 场景大纲\n\n\n## 完整剧本\n\n\n## 后续分镜建议\n");

    dir.write("script.md", QByteArray(4096, 'x')); // replaced, not appended to
    setAllTabs("text");
    // The unsaved draft is not exported; the file holds the saved text0.
    vm.setTabDraft(0, "an unsaved draft");
    vm.exportMarkdown(QUrl::fromLocalFile(dir.filePath("script.md")));
    EXPECT_EQ(QString::fromUtf8(dir.read("script.md")),
              "## 剧本方向摘要\ntext0\n\n## 一句话故事\ntext1\n\n## 故事结构\ntext2\n\n## 场景大纲\ntext3\n\n"
              "## 完整剧本\ntext4\n\n## 后续分镜建议\ntext5");
    EXPECT_EQ(failures.count(), 0);
}

TEST_F(ScriptExport, ThePdfIsWritten)
{
    setAllTabs("## heading\n- item ");
    const QString path = dir.filePath("script.pdf");
    vm.exportPdf(QUrl::fromLocalFile(path));
    EXPECT_EQ(failures.count(), 0);
    const QByteArray pdf = dir.read("script.pdf");
    // Only the %PDF header is checked, not the rendered content.
    EXPECT_TRUE(pdf.startsWith("%PDF")) << pdf.left(16).toStdString();
}

TEST_F(ScriptExport, FailuresAreReportedAndWriteNothing)
{
    dir.write("file", "a regular file");
    const QString belowAFile = dir.filePath("file/script");
    const QString fresh = dir.filePath("fresh");
    const struct
    {
        const char *name;
        // Free space the probe reports for the case; 100 bytes is too little even for the short
        // markdown, 4096 is enough, and 4 << 20 (4 MiB) is still too little for a PDF.
        std::optional<qint64> freeBytes;
        void (InspirationSceneVM::*exporter)(const QUrl &);
        QUrl url;
        // Error key expected from exportFailed; empty where no failure may be reported, as for an
        // empty URL.
        QString error; // empty: succeeds
    } cases[] = {
        {"md, no room", 100, &InspirationSceneVM::exportMarkdown, QUrl::fromLocalFile(fresh + ".md"),
         "NotEnoughDiskSpace"},
        {"md, room enough", 4096, &InspirationSceneVM::exportMarkdown, QUrl::fromLocalFile(fresh + ".md"), ""},
        {"pdf, 4 MiB free", 4 << 20, &InspirationSceneVM::exportPdf, QUrl::fromLocalFile(fresh + ".pdf"),
         "NotEnoughDiskSpace"},
        {"md below a file", std::nullopt, &InspirationSceneVM::exportMarkdown, QUrl::fromLocalFile(belowAFile),
         "PermissionDenied"},
        {"pdf below a file", std::nullopt, &InspirationSceneVM::exportPdf, QUrl::fromLocalFile(belowAFile),
         "NotEnoughDiskSpace"},
        {"md to the web", std::nullopt, &InspirationSceneVM::exportMarkdown, QUrl("https://example.org/a.md"),
         "PermissionDenied"},
        {"pdf to the web", std::nullopt, &InspirationSceneVM::exportPdf, QUrl("https://example.org/a.pdf"),
         "PermissionDenied"},
        {"md, no path", std::nullopt, &InspirationSceneVM::exportMarkdown, QUrl(), ""},
        {"pdf, no path", std::nullopt, &InspirationSceneVM::exportPdf, QUrl(), ""},
    };
    setAllTabs("short");
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const auto &c : cases) {
        // The probe captures the current case by reference and stands in for the free-space check
        // during this export.
        vm.setFreeSpaceProbe([&c](const QString &) { return c.freeBytes; });
        failures.clear();
        LogCapture log;
        (vm.*c.exporter)(c.url);
        if (c.error.isEmpty()) {
            EXPECT_EQ(failures.count(), 0) << c.name;
            continue;
        }
        ASSERT_EQ(failures.count(), 1) << c.name;
        EXPECT_EQ(failures.at(0).at(0).toString(), c.error) << c.name;
        // After every failing case no PDF exists at the fresh path.
        EXPECT_FALSE(QFile::exists(fresh + ".pdf")) << c.name;
    }
    // Only the one export with room wrote, and nothing landed in the working folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList(before) << "fresh.md");
    // The web URLs must not have been written as relative paths, which would leave an "https:"
    // entry in the working directory.
    EXPECT_FALSE(QFile::exists("https:"));
    EXPECT_EQ(dir.read("file"), "a regular file");
}

TEST_F(InspirationSceneVMTest, TheExportNameReplacesReservedCharacters)
{
    EXPECT_EQ(vm.exportFileBaseName(), "灵感一现剧本");
    rpc.replyOnce(kCustom, Reply::ok(scriptReply("c")));
    vm.generateCustomScript(R"( a/b:c?d\e*f"g<h>i|j )", "", "", "", {}, {}, {}, "");
    finishGeneration();
    EXPECT_EQ(vm.exportFileBaseName(), " a_b_c_d_e_f_g_h_i_j ");
}
