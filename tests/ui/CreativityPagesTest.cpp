/*
 * UI tests that load the Creativity page in a QML harness and drive the inspiration assistant
 * through its select, waiting and result stages. The real InspirationSceneVM sits behind the pages
 * and talks to a FakeRpcService with canned replies. The AssistantPages fixture sets up the
 * replies and the page helpers. AssistantStages runs one generation flow per StageCase.
 * AssistantResult starts each test already on the result stage. Pages are looked up by objectName
 * on every use, because a stage change replaces the page the shell shows.
 */
#include "app/code/model/InspirationSceneVM.h"
#include "app/code/model/MarkdownPreview.h"

#include "../cloud/AuthTestSupport.h"
#include "../viewmodel/SceneAssistantReplies.h"
#include "ItemLookup.h"
#include "UiTestSupport.h"
#include "support/LogCapture.h"
#include "support/QmlHarness.h"
#include "support/TempDir.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro::test;
using Reply = FakeRpcService::Reply;

namespace {

// The Creativity page on a page stack as the main frame holds its pages,
// with the toast column the main window sets up.
const char *const kHost = R"(
    import QtQuick
    import QtQuick.Controls
    import Singleton
    Item {
        StackView {
            id: stack
            objectName: "pageStack"
            anchors.fill: parent
            initialItem: "qrc:/qml/Page/CreativityPage.qml"
            pushEnter: null
            pushExit: null
            popEnter: null
            popExit: null
        }
        Column {
            id: toasts
            objectName: "toastColumn"
            y: 64
            z: 600
            spacing: 16
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Component.onCompleted: VXMessageManager.column = toasts
    }
)";

// The real view model against the cloud on loopback, behind the pages.
class AssistantPages : public ::testing::Test
{
protected:
    // Runs before each test. It gives each of the three RPC methods a default successful reply; a
    // test that needs a different answer queues it with replyOnce before the call it affects.
    void SetUp() override
    {
        useFakeService(rpc);
        registerMarkdownPreview();
        // Must happen before load(), because the pages look up inspirationSceneVM by this name
        // when they are created.
        harness.setContextProperty(QStringLiteral("inspirationSceneVM"), &vm);
        // Ten cards: the skeleton test checks cards 0 and 9, and expects card 3's description to
        // read "a label 3".
        rpc.reply(kRefresh, Reply::ok(refreshReply(10, "a")));
        rpc.reply(kCommon, Reply::ok(scriptReply("s")));
        rpc.reply(kCustom, Reply::ok(scriptReply("c")));
    }

    // An ASSERT inside a void helper only returns from the helper, so a caller such as
    // openAssistant keeps running after a failed load; the test is still marked as failed.
    void load() { ASSERT_NE(harness.load(kHost, QSize(1400, 900)), nullptr); }

    // Opens the assistant from the Creativity page.
    void openAssistant()
    {
        load();
        QQuickItem *tryButton = harness.item(QStringLiteral("btn_creativity_try"));
        ASSERT_NE(tryButton, nullptr);
        // The try button pushes the assistant shell onto the page stack; settle lets the push and
        // the first stage page finish before shell() is looked up.
        harness.click(tryButton);
        harness.settle();
        ASSERT_NE(shell(), nullptr);
    }

    // Polls the view model for up to 10 s, well above the 1.5 s delay the slow replies use.
    void waitRefreshed() { ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.isRefreshing(); }, 10000)); }
    // generationFinished is counted over the whole fixture, so a second generation must wait for
    // count before+1, not 1.
    void waitFinished(int count = 1)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() >= count; }, 10000));
        harness.settle();
    }

    // Looked up again on each call rather than cached, so it always finds the shell even after
    // stage changes rebuild its content.
    QQuickItem *shell() const { return named(harness, QStringLiteral("page_inspiration")); }
    // In these tests 0 is the selection stage, 1 the waiting page and 2 the result page.
    int stage() const { return shell()->property("currentStage").toInt(); }
    QQuickItem *stagePage() const { return shell()->property("stageItem").value<QQuickItem *>(); }
    QQuickItem *item(const QString &name) const { return named(harness, name); }
    QQuickItem *card(int i) const { return item(QStringLiteral("comp_inspiration_scene_card_%1").arg(i)); }
    // If the item is missing, this records a non-fatal failure naming it and returns an invalid
    // QVariant instead of dereferencing null.
    QVariant call(const QString &name, const char *function, const QVariantList &arguments = {}) const
    {
        QQuickItem *object = item(name);
        EXPECT_NE(object, nullptr) << name.toStdString();
        return object ? harness.call(object, function, arguments) : QVariant();
    }

    // The text of the toast shown, empty when none is.
    QString toastShown() const
    {
        // Returns the intputText of the first visible child of the toast column. The property name
        // is used exactly as the toast spells it.
        QQuickItem *column = harness.item(QStringLiteral("toastColumn"));
        for (QQuickItem *toast : column->childItems()) {
            if (toast->isVisible())
                return toast->property("intputText").toString();
        }
        return QString();
    }

    // Asserts that the button is enabled first, so calling this during a refresh or with a blank
    // custom theme fails here instead of clicking a dead button.
    void generateFromSelection()
    {
        QQuickItem *button = item(QStringLiteral("btn_inspiration_generate"));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        harness.click(button);
        harness.settle();
    }

    // Members are destroyed in reverse order, so harness and its QML go first while vm, which they
    // reference, still exists. The spy is declared after vm because it connects to vm when
    // constructed.
    FakeRpcService rpc;
    InspirationSceneVM vm;
    QSignalSpy finished{&vm, &InspirationSceneVM::generationFinished};
    QmlHarness harness;
};

} // namespace

TEST_F(AssistantPages, TryOpensTheAssistantOnItsStackAndBackReturns)
{
    load();
    // The card of what is to come: its button is disabled but not dimmed.
    QQuickItem *comingSoon = item(QStringLiteral("btn_creativity_new_coming"));
    ASSERT_NE(comingSoon, nullptr);
    // The coming-soon button is disabled yet keeps full opacity; its text colour carries the
    // disabled look.
    EXPECT_FALSE(comingSoon->isEnabled());
    EXPECT_EQ(comingSoon->opacity(), 1.0);
    QObject *palette = harness.singleton("Theme", "Color");
    // Compared as ARGB values against the theme's neutral.text.c5 token.
    EXPECT_EQ(argb(comingSoon->property("textColor_").value<QColor>()),
              argb(tokenOf(palette, "neutral.text.c5").value<QColor>()));

    QQuickItem *stack = harness.item(QStringLiteral("pageStack"));
    harness.click(harness.item(QStringLiteral("btn_creativity_try")));
    harness.settle();
    // Depth 2 means the shell sits above the Creativity page and is the current item.
    EXPECT_EQ(stack->property("depth").toInt(), 2);
    EXPECT_EQ(stack->property("currentItem").value<QQuickItem *>(), shell());
    ASSERT_NE(stagePage(), nullptr);
    EXPECT_EQ(stagePage()->objectName(), "page_inspiration_select");
    // The stage page's pageShell points back to the shell that hosts it.
    EXPECT_EQ(stagePage()->property("pageShell").value<QQuickItem *>(), shell());

    // Back from the select header pops the shell, leaving only the Creativity page.
    harness.click(item(QStringLiteral("comp_inspiration_select_header_back")));
    harness.settle();
    EXPECT_EQ(stack->property("depth").toInt(), 1);
    EXPECT_EQ(stack->property("currentItem").value<QQuickItem *>()->objectName(), "page_creativity");
}

// The page fills the main window beside the menu column: at the first size
// the cards sit in the middle; at the smallest the middle would push the
// title above the page, so the cards move down, the title keeping its gap.
TEST_F(AssistantPages, TheCreativityTitleStaysOnThePageAtEveryWindowSize)
{
    // One row per page size; centred says whether the cards should sit in the vertical middle at
    // that size.
    const struct
    {
        QSize page;
        bool centred;
    } rows[] = {{QSize(1248, 760), true}, {QSize(1044, 580), false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.page.height());
        // The host is loaded afresh at each page size.
        ASSERT_NE(harness.load(kHost, row.page), nullptr);
        harness.settle();
        QQuickItem *title = item(QStringLiteral("text_creativity_title"));
        QQuickItem *cards = item(QStringLiteral("row_creativity_cards"));
        QQuickItem *footer = item(QStringLiteral("text_creativity_beta_footer"));
        ASSERT_TRUE(title && cards && footer);
        const QRectF titleArea = title->mapRectToScene(title->boundingRect());
        const QRectF cardsArea = cards->mapRectToScene(cards->boundingRect());
        const QRectF footerArea = footer->mapRectToScene(footer->boundingRect());
        // Inside the page's inset container.
        EXPECT_GE(titleArea.top(), 8 + 24);
        // The title-to-cards gap is exactly 72 at both sizes, whether or not the cards are
        // centred.
        EXPECT_EQ(cardsArea.top() - titleArea.bottom(), 72);
        EXPECT_LT(cardsArea.bottom(), footerArea.top());
        // Centred means the space above the cards and the space below them, each measured inside
        // the 8-pixel inset, differ by at most 1. For example, in a 760-high page with cards from
        // 300 to 460, both spaces are 292.
        EXPECT_EQ(std::abs((cardsArea.top() - 8) - (row.page.height() - 8 - cardsArea.bottom())) <= 1, row.centred);
    }
}

TEST_F(AssistantPages, TheFirstVisitLoadsTheCardsWithSkeletonsAndALaterVisitDoesNot)
{
    // Slow enough to look at the cards while it runs.
    Reply slow = Reply::ok(refreshReply(10, "a"));
    // The delay keeps the refresh running after openAssistant returns, so the loading state can be
    // checked.
    slow.delayMs = 1500;
    rpc.replyOnce(kRefresh, slow);
    openAssistant();
    EXPECT_TRUE(vm.isRefreshing());
    // Checks the first and last of the ten cards.
    for (int i : {0, 9}) {
        ASSERT_NE(card(i), nullptr);
        EXPECT_TRUE(card(i)->property("showSkeleton").toBool()) << i;
    }
    // While the refresh runs, Generate is disabled and the refresh button reports busy.
    EXPECT_FALSE(item(QStringLiteral("btn_inspiration_generate"))->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("comp_inspiration_select_header_refresh"))->property("busy").toBool());

    waitRefreshed();
    harness.settle();
    EXPECT_FALSE(card(0)->property("showSkeleton").toBool());
    // No translator is loaded, so the card title is the raw key.
    EXPECT_EQ(card(3)->property("inputCardDesc").toString(), "a label 3");
    EXPECT_EQ(card(3)->property("inputCardTitle").toString(), "SceneTravelStory");
    EXPECT_TRUE(item(QStringLiteral("btn_inspiration_generate"))->isEnabled());

    // Out of the assistant and in again: the cards stay, nothing reloads.
    call(QStringLiteral("page_inspiration"), "popToCreativityPage");
    harness.click(harness.item(QStringLiteral("btn_creativity_try")));
    harness.settle();
    EXPECT_FALSE(vm.isRefreshing());
    EXPECT_EQ(rpc.calls(kRefresh).size(), 1);
    EXPECT_FALSE(card(0)->property("showSkeleton").toBool());

    // The refresh button loads them again, and a new refresh with data
    // shows no skeletons.
    harness.click(item(QStringLiteral("comp_inspiration_select_header_refresh")));
    // Checked before settle: the click starts the refresh at once. Because cards already hold
    // data, no skeletons appear.
    EXPECT_TRUE(vm.isRefreshing());
    harness.settle();
    EXPECT_FALSE(card(0)->property("showSkeleton").toBool());
    waitRefreshed();
    EXPECT_EQ(rpc.calls(kRefresh).size(), 2);
}

TEST_F(AssistantPages, AFailedFirstRefreshShowsItsToastAndGenerateStillWorks)
{
    // Only the first refresh fails; later refreshes get the default reply from SetUp.
    rpc.replyOnce(kRefresh, Reply::error(1001, "busy"));
    // Created before the assistant opens so that the refresh warning is captured.
    LogCapture log;
    openAssistant();
    waitRefreshed();
    harness.settle();
    EXPECT_EQ(toastShown(), "RefreshFailed");
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[InspirationSelectPage] refreshScenes failed: ")), 1);
    // No translator here: a key stands for its text.
    EXPECT_EQ(card(0)->property("inputCardSubtitle").toString(), "AutoMatchDuration");
    EXPECT_EQ(card(1)->property("inputCardSubtitle").toString(), QStringLiteral("\u2014 \u00B7 \u2014"));
    EXPECT_EQ(card(1)->property("inputCardTitle").toString(), "ScenePetHealing");
    EXPECT_FALSE(card(0)->property("showSkeleton").toBool());

    // The second card, then Generate: the request is on its way before the
    // stage changes (the change destroys the selection page).
    harness.click(card(1));
    EXPECT_TRUE(card(1)->property("inputIsSelected").toBool());
    EXPECT_FALSE(card(0)->property("inputIsSelected").toBool());
    QList<int> stageAtStart;
    // Records the stage at the moment the generation starts; the expected {0} proves the request
    // leaves while the selection page still exists.
    QObject::connect(&vm, &InspirationSceneVM::generationStarted, [&] { stageAtStart.append(stage()); });
    QSignalSpy stages(shell(), SIGNAL(currentStageChanged()));
    generateFromSelection();
    EXPECT_EQ(stageAtStart, QList<int>{0});
    // A generation started from the selection returns to the selection on failure, not to the
    // result.
    EXPECT_FALSE(shell()->property("failureReturnsToResult").toBool());
    // Two calls: the failed refresh and the generation request.
    ASSERT_TRUE(rpc.waitForCalls(2));
    // Field 3 of the common-script request carries the key of the selected card, card 1 here.
    EXPECT_EQ(pbString(rpc.lastCall().fields, 3), "scene_pet");
    waitFinished();
    // Two stage changes: selection to waiting, then waiting to result.
    EXPECT_EQ(stages.count(), 2);
    EXPECT_EQ(stage(), 2);
}

TEST_F(AssistantPages, TheCustomBriefKeepsKeysInTheOrderChosenAndResets)
{
    openAssistant();
    waitRefreshed();
    harness.click(item(QStringLiteral("tab_inspiration_select_custom")));
    harness.settle();
    // The refresh button hides on the custom tab, which loads nothing.
    EXPECT_FALSE(item(QStringLiteral("comp_inspiration_select_header_refresh"))->isVisible());
    QQuickItem *form = item(QStringLiteral("comp_inspiration_custom_form"));
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(form->property("contentType").toString(), "ContentTypeShortVideoStory");
    EXPECT_EQ(form->property("platform").toString(), "PlatformXiaohongshu");
    EXPECT_EQ(form->property("duration").toString(), "Duration1To3Min");
    EXPECT_EQ(plain(form->property("selectedStyles")).toStringList(), (QStringList{"StyleRealistic", "StyleFastPace"}));
    EXPECT_EQ(plain(form->property("selectedShooting")).toStringList(), (QStringList{"ShootLowCost", "Shoot1To2People"}));

    // A blank theme keeps Generate disabled, on the custom tab only.
    QQuickItem *generate = item(QStringLiteral("btn_inspiration_generate"));
    EXPECT_FALSE(generate->isEnabled());
    QQuickItem *themeInput = item(QStringLiteral("input_inspiration_custom_theme"));
    // A theme of only spaces still counts as blank.
    themeInput->setProperty("text", QStringLiteral("   "));
    EXPECT_FALSE(generate->isEnabled());
    themeInput->setProperty("text", QStringLiteral("Rainy walk"));
    EXPECT_EQ(form->property("theme").toString(), "Rainy walk");
    EXPECT_TRUE(generate->isEnabled());

    const QString lifeFlow = QStringLiteral("comp_inspiration_tag_genre_GenreLifeFlow");
    // GenreLifeFlow is on by default, so the first click clears it and the second re-adds it at
    // the end. That is why the request lists GenreProductSeed before GenreLifeFlow.
    harness.click(item(lifeFlow));
    EXPECT_FALSE(item(lifeFlow)->property("inputTagSelected").toBool());
    harness.click(item(lifeFlow));
    // Clears a default, leaving only Shoot1To2People; the next click appends StyleTech after the
    // two default styles.
    harness.click(item(QStringLiteral("comp_inspiration_tag_shooting_ShootLowCost")));
    harness.click(item(QStringLiteral("comp_inspiration_tag_style_StyleTech")));
    // The drop-downs write the key of the option chosen.
    struct Pick
    {
        const char *cascader;
        int option;
        const char *property;
        const char *key;
    };
    const Pick picks[] = {
        {"cascader_inspiration_custom_content_type", 3, "contentType", "ContentTypeAdFilm"},
        {"cascader_inspiration_custom_platform", 2, "platform", "PlatformKuaishou"},
        {"cascader_inspiration_custom_duration", 0, "duration", "Duration15Sec"},
    };
    for (const Pick &pick : picks) {
        // The option index is the second argument; the form must hold the option's key, not its
        // label.
        call(QString::fromLatin1(pick.cascader), "clickOption_", {0, pick.option});
        EXPECT_EQ(form->property(pick.property).toString(), pick.key);
    }
    // The text is set on the inner text input item, and must reach the form's extraDesc.
    item(QStringLiteral("input_inspiration_custom_extra_desc"))->property("textInput").value<QQuickItem *>()
        ->setProperty("text", QStringLiteral("a red umbrella"));
    EXPECT_EQ(form->property("extraDesc").toString(), "a red umbrella");

    generateFromSelection();
    // Two calls: the refresh and the custom-script request, whose fields 3 to 10 carry the form in
    // order.
    ASSERT_TRUE(rpc.waitForCalls(2));
    const PbRepeatedFieldMap sent = rpc.lastCall().fields;
    EXPECT_EQ(rpc.lastCall().method, kCustom);
    EXPECT_EQ(pbString(sent, 3), "Rainy walk");
    EXPECT_EQ(pbString(sent, 4), "ContentTypeAdFilm");
    EXPECT_EQ(pbString(sent, 5), "PlatformKuaishou");
    EXPECT_EQ(pbString(sent, 6), "Duration15Sec");
    EXPECT_EQ(pbStrings(sent, 7), (QStringList{"GenreProductSeed", "GenreLifeFlow"}));
    EXPECT_EQ(pbStrings(sent, 8), (QStringList{"StyleRealistic", "StyleFastPace", "StyleTech"}));
    EXPECT_EQ(pbStrings(sent, 9), (QStringList{"Shoot1To2People"}));
    EXPECT_EQ(pbString(sent, 10), "a red umbrella");
}

TEST_F(AssistantPages, ResetFormRestoresEveryDefault)
{
    openAssistant();
    harness.click(item(QStringLiteral("tab_inspiration_select_custom")));
    QQuickItem *form = item(QStringLiteral("comp_inspiration_custom_form"));
    item(QStringLiteral("input_inspiration_custom_theme"))->setProperty("text", QStringLiteral("x"));
    // Both the input and the form property are set directly, so the reset has something to clear
    // on each.
    item(QStringLiteral("input_inspiration_custom_extra_desc"))->setProperty("inputText", QStringLiteral("y"));
    form->setProperty("extraDesc", QStringLiteral("y"));
    harness.click(item(QStringLiteral("comp_inspiration_tag_genre_GenreHealing")));
    // Option 0 moves the platform away from its Xiaohongshu default.
    call(QStringLiteral("cascader_inspiration_custom_platform"), "clickOption_", {0, 0});
    harness.call(form, "resetForm");
    EXPECT_EQ(form->property("theme").toString(), "");
    EXPECT_EQ(item(QStringLiteral("input_inspiration_custom_theme"))->property("text").toString(), "");
    EXPECT_EQ(item(QStringLiteral("input_inspiration_custom_extra_desc"))->property("inputText").toString(), "");
    EXPECT_EQ(form->property("extraDesc").toString(), "");
    EXPECT_EQ(form->property("platform").toString(), "PlatformXiaohongshu");
    // The default genres return in their original order, LifeFlow first.
    EXPECT_EQ(plain(form->property("selectedGenres")).toStringList(), (QStringList{"GenreLifeFlow", "GenreProductSeed"}));
    EXPECT_FALSE(form->property("isThemeValid").toBool());
}

namespace {

// One flow through the waiting page. It records where the generation starts, how the server
// answers, whether the waiting page gives up first, the stage expected at the end and the view
// model's first tab at the end.
struct StageCase
{
    const char *name;
    bool regenerate; // from the result page, else from the selection
    Reply reply;
    bool fallback; // the waiting page gives up before the answer
    int stageAfter;
    const char *summaryAfter; // the view model's first tab in the end
};

// A successful script reply held back for 1.5 s, so the waiting page's fallback can fire before it
// arrives.
Reply late(const QString &tag)
{
    Reply reply = Reply::ok(scriptReply(tag));
    reply.delayMs = 1500;
    return reply;
}

// Lets gtest print a case by its name in failure messages.
void PrintTo(const StageCase &c, std::ostream *os)
{
    *os << c.name;
}

class AssistantStages : public AssistantPages, public ::testing::WithParamInterface<StageCase>
{
};

} // namespace

TEST_P(AssistantStages, AGenerationEndsOnTheResultOrFailsBackWithOneToast)
{
    const StageCase &c = GetParam();
    openAssistant();
    waitRefreshed();
    harness.settle();
    QSignalSpy stages(shell(), SIGNAL(currentStageChanged()));
    // Generations already finished before the one under test, so the wait below targets the next
    // one.
    int before = 0;
    if (c.regenerate) {
        generateFromSelection();
        waitFinished();
        ASSERT_EQ(stage(), 2);
        // Clears the spy so only the regeneration's stage changes are counted.
        stages.clear();
        before = int(finished.count());
        // Queued after the first generation, which used the default reply, so this one-off answer
        // applies to the regeneration.
        rpc.replyOnce(kCommon, c.reply);
        harness.click(item(QStringLiteral("comp_inspiration_result_header_regenerate")));
        // A regeneration is marked to fall back to the result page if it fails.
        EXPECT_TRUE(shell()->property("failureReturnsToResult").toBool());
    } else {
        rpc.replyOnce(kCommon, c.reply);
        generateFromSelection();
    }
    if (c.fallback) {
        // The answer is late: the waiting page is still up.
        harness.settle();
        ASSERT_EQ(stage(), 1);
        QQuickItem *waiting = stagePage();
        ASSERT_EQ(waiting->objectName(), "page_inspiration_waiting");
        // The default timeout is 120000 ms; it is cut to 1 ms so the fallback fires at once.
        EXPECT_EQ(waiting->property("fallbackInterval").toInt(), 120000);
        LogCapture log;
        waiting->setProperty("fallbackInterval", 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return stage() != 1; }, 10000));
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("generationFinished timeout, fallback to select")), 1);
        // The request goes on.
        EXPECT_TRUE(vm.isGenerating());
    }
    waitFinished(before + 1);
    // To the waiting page and on: the late answer moves no page.
    EXPECT_EQ(stages.count(), 2);
    EXPECT_EQ(stage(), c.stageAfter);
    EXPECT_EQ(stagePage()->property("pageShell").value<QQuickItem *>(), shell());
    // The page loaded next shows the failure, once.
    const bool failed = c.fallback || c.stageAfter == 0 || c.regenerate;
    EXPECT_EQ(toastShown(), failed ? "AIModelGenerationFailed" : "");
    // The pending toast is cleared once the next page has shown it.
    EXPECT_EQ(shell()->property("pendingErrorToast").toString(), "");
    EXPECT_EQ(vm.scriptSummary(), c.summaryAfter);
    if (c.stageAfter == 2) {
        EXPECT_EQ(item(QStringLiteral("input_inspiration_result_content"))->property("inputText").toString(),
                  c.summaryAfter);
    }
}

// Each instance is named after its case, e.g. AssistantStages/Stages.FailedRegeneration.
INSTANTIATE_TEST_SUITE_P(
    Stages, AssistantStages,
    ::testing::Values(StageCase{"Success", false, Reply::ok(scriptReply("n")), false, 2, "n1"},
                      StageCase{"Failure", false, Reply::error(1001, "busy"), false, 0, ""},
                      StageCase{"FallbackThenLateSuccess", false, late("late"), true, 0, "late1"},
                      StageCase{"FailedRegeneration", true, Reply::error(1001, "busy"), false, 2, "s1"},
                      StageCase{"RegenerationFallback", true, late("late"), true, 2, "late1"}),
    [](const ::testing::TestParamInfo<StageCase> &info) { return std::string(info.param.name); });

TEST_F(AssistantPages, BackFromWaitingKeepsTheRequestAndItsResultReachesOnlyTheViewModel)
{
    rpc.replyOnce(kCommon, late("w"));
    openAssistant();
    waitRefreshed();
    generateFromSelection();
    ASSERT_EQ(stage(), 1);
    harness.click(item(QStringLiteral("comp_inspiration_waiting_header_back")));
    // Back from the waiting page returns to the selection. The request goes on: its result only
    // updates the view model, with no stage change and no toast.
    harness.settle();
    EXPECT_EQ(stage(), 0);
    waitFinished();
    EXPECT_EQ(stage(), 0);
    EXPECT_EQ(vm.scriptSummary(), "w1");
    EXPECT_EQ(toastShown(), "");
}

namespace {

// The result stage after a generation of scriptReply("s").
class AssistantResult : public AssistantPages
{
protected:
    // Opens the assistant, waits for the refresh, generates from the default selection, and stops
    // on stage 2 with the content box found.
    void SetUp() override
    {
        AssistantPages::SetUp();
        openAssistant();
        waitRefreshed();
        generateFromSelection();
        waitFinished();
        ASSERT_EQ(stage(), 2);
        box = item(QStringLiteral("input_inspiration_result_content"));
        ASSERT_NE(box, nullptr);
    }

    // The editable text item inside the content box.
    QQuickItem *area() const { return box->property("textInput").value<QQuickItem *>(); }
    void tab(int i) { harness.click(item(QStringLiteral("comp_inspiration_result_tab_chip_%1").arg(i))); }
    void startEditing()
    {
        harness.click(item(QStringLiteral("input_inspiration_result_content_edit")));
        harness.settle();
        ASSERT_TRUE(box->property("isEditing").toBool());
    }

    QQuickItem *box = nullptr;
};

} // namespace

// With scriptReply("s") the tabs read s1, s2, s3 and so on, one per tab index.
TEST_F(AssistantResult, TabsKeepHalfEditedTextAsDraftsAndFollowTheViewModel)
{
    EXPECT_EQ(box->property("inputText").toString(), "s1");
    EXPECT_TRUE(item(QStringLiteral("comp_inspiration_result_scene_card"))->isVisible());
    EXPECT_EQ(item(QStringLiteral("comp_inspiration_result_scene_card"))->property("inputCardTitle").toString(),
              vm.resultCardTitle());
    startEditing();
    area()->setProperty("text", QStringLiteral("half typed"));
    // Switching tabs ends editing and keeps the half-typed text as tab 0's draft, not as its
    // script.
    tab(2);
    EXPECT_FALSE(box->property("isEditing").toBool());
    EXPECT_EQ(box->property("inputText").toString(), "s3");
    EXPECT_EQ(vm.tabDraft(0), "half typed");
    EXPECT_TRUE(item(QStringLiteral("comp_inspiration_result_tab_chip_2"))->property("inputIsSelected").toBool());
    // The draft is not the script: export still has the generated text.
    EXPECT_EQ(vm.scriptSummary(), "s1");
    tab(0);
    EXPECT_EQ(box->property("inputText").toString(), "half typed");

    // A change of the script reloads the tab shown.
    tab(4);
    // Saving content for the tab on screen reloads the box at once.
    vm.saveTabContent(4, QStringLiteral("rewritten"));
    EXPECT_EQ(box->property("inputText").toString(), "rewritten");
}

TEST_F(AssistantResult, CopyAndSaveGoThroughTheViewModel)
{
    tab(1);
    harness.click(item(QStringLiteral("input_inspiration_result_content_copy")));
    // Tab 1's content goes to the clipboard, and a success toast follows.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "s2");
    EXPECT_EQ(toastShown(), "CopySuccess");

    startEditing();
    area()->setProperty("text", QStringLiteral("my story"));
    // Confirming on tab 1 saves the edit as the view model's story, and the box shows it.
    harness.click(item(QStringLiteral("input_inspiration_result_content_confirm")));
    harness.settle();
    EXPECT_EQ(vm.scriptStory(), "my story");
    EXPECT_EQ(box->property("inputText").toString(), "my story");
}

TEST_F(AssistantResult, SaveProposesTheDocumentsFolderAndExportsTheChosenFile)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QObject *dialog = harness.find(QStringLiteral("dialog_inspiration_save"));
    ASSERT_NE(dialog, nullptr);
    struct Case
    {
        const char *item;
        const char *filter;
        const char *suffix;
    };
    const Case cases[] = {
        {"_markdown", "Markdown (*.md)", "md"},
        {"_pdf", "PDF (*.pdf)", "pdf"},
    };
    // Makes sure the documents folder exists so the accepted export can write there.
    ASSERT_TRUE(QDir().mkpath(documents));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.suffix);
        harness.click(item(QStringLiteral("comp_inspiration_result_header_save")));
        harness.settle();
        harness.click(item(QStringLiteral("comp_inspiration_result_header_save_menu") + QLatin1String(c.item)));
        harness.settle();
        EXPECT_FALSE(harness.find(QStringLiteral("comp_inspiration_result_header_save_menu"))->property("visible").toBool());
        // The proposed path is the documents folder, the view model's base name and the format's
        // suffix, e.g. ".../<base>.md".
        const QString proposed =
            documents + QLatin1Char('/') + vm.exportFileBaseName() + QLatin1Char('.') + QLatin1String(c.suffix);
        EXPECT_EQ(dialog->property("selectedFile").toUrl(), QUrl::fromLocalFile(proposed));
        EXPECT_EQ(dialog->property("nameFilters").toStringList(), QStringList{QLatin1String(c.filter)});
        EXPECT_EQ(dialog->property("defaultSuffix").toString(), c.suffix);

        // Saved where proposed when the user keeps the proposal.
        EXPECT_TRUE(dialog->property("visible").toBool());
        // Accepting without changing the file keeps the proposal, which must then exist and be
        // non-empty.
        QMetaObject::invokeMethod(dialog, "accept");
        harness.settle();
        EXPECT_FALSE(dialog->property("visible").toBool());
        EXPECT_GT(QFileInfo(proposed).size(), 0);
    }
}

TEST_F(AssistantResult, ExportFailuresShowTheirToast)
{
    // Each failure type with the toast it must show; WriteFailed shares the PermissionDenied
    // toast.
    const std::pair<const char *, const char *> cases[] = {
        {"NotEnoughDiskSpace", "NotEnoughDiskSpace"},
        {"PermissionDenied", "PermissionDenied"},
        {"WriteFailed", "PermissionDenied"},
    };
    for (const auto &[type, toast] : cases) {
        // Emitted by hand to test the toast mapping without a real export.
        emit vm.exportFailed(QString::fromLatin1(type));
        EXPECT_EQ(toastShown(), toast) << type;
    }
    // A real one: no room for the PDF.
    vm.setFreeSpaceProbe([](const QString &) { return std::optional<qint64>(0); });
    TempDir dir;
    vm.exportPdf(QUrl::fromLocalFile(dir.path() + QStringLiteral("/x.pdf")));
    EXPECT_EQ(toastShown(), "NotEnoughDiskSpace");
}
