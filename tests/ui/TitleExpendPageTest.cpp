/*
 * Tests the TitleExpend page: a 108 by 30 row of three caption buttons whose clicks raise
 * MiniModeState.enterRequested, CanvasWindowState.toggleRequested and
 * GlobalViewModel.globalSettingOpen, in that order. The fixture exposes the view model and a
 * TitleExpandWindow as context properties before loading the page from its resource URL, then
 * fetches the singletons the buttons act on. A TitleBarFallbackStrip configured from the page's
 * fallbackIcons must lay out the same cells and icon size. Clicks relayed through the window's
 * sigFallbackButtonClicked must run an action only when they name this window.
 */
#include "app/code/FrameworkWidget/TitleBarFallbackStrip.h"
#include "app/code/FrameworkWidget/TitleExpandWindow.h"
#include "app/code/view_model/global/GlobalViewModel.h"

#include "UiTestSupport.h"
#include "support/QmlHarness.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

using tavro::test::QmlHarness;

namespace {

class TitleExpendPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = new TitleExpandWindow(&harness.engine());
        harness.setContextProperty(QStringLiteral("cppGlobalViewModel"), &viewModel);
        harness.setContextProperty(QStringLiteral("titleExpandWindow"), window);
        page = qobject_cast<QQuickItem *>(harness.loadUrl(QUrl(QStringLiteral("qrc:/qml/Page/TitleExpend.qml"))));
        ASSERT_NE(page, nullptr);
        miniMode = harness.singleton("Singleton", "MiniModeState");
        canvasWindow = harness.singleton("Singleton", "CanvasWindowState");
        appRes = harness.singleton("Singleton", "VXAppRes2");
        ASSERT_TRUE(miniMode && canvasWindow && appRes);
    }
    void TearDown() override
    {
        // Returns detached to false, the state the icon checks start from, before the window is
        // deleted.
        if (canvasWindow)
            canvasWindow->setProperty("detached", false);
        delete window;
    }

    // Reads a resource URL from VXAppRes2 by its property name, so expected icons come from the
    // same table the page uses.
    QString res(const char *name) const { return appRes->property(name).toString(); }

    // One spy per button action, in button order.
    struct Actions
    {
        // Spies record only signals emitted after they are built, so a test creates Actions just
        // before the interactions it wants to count.
        explicit Actions(QObject *miniMode, QObject *canvasWindow, GlobalViewModel *viewModel)
            : mini(miniMode, SIGNAL(enterRequested())), preview(canvasWindow, SIGNAL(toggleRequested())),
              more(viewModel, &GlobalViewModel::globalSettingOpen)
        {
        }
        // Returns the counts in button order as a vector, so one EXPECT_EQ compares all three
        // actions.
        std::vector<int> counts() const { return {int(mini.count()), int(preview.count()), int(more.count())}; }
        QSignalSpy mini, preview, more;
    };

    QmlHarness harness;
    GlobalViewModel viewModel;
    TitleExpandWindow *window = nullptr;
    QQuickItem *page = nullptr;
    QObject *miniMode = nullptr;
    QObject *canvasWindow = nullptr;
    QObject *appRes = nullptr;
};

TEST_F(TitleExpendPage, ThreeButtonsInACaptionSizedRowEachRaisingItsAction)
{
    EXPECT_EQ(page->objectName(), QStringLiteral("comp_title_expend"));
    EXPECT_EQ(page->width(), 108);
    EXPECT_EQ(page->height(), 30);
    const char *names[] = {"btn_title_mini_mode", "btn_title_preview_window", "btn_title_more"};
    // The fallback strip that stands in for the page draws the same cells
    // and icons, so nothing moves or changes size when it takes over.
    TitleBarFallbackStrip strip;
    // An invalid colour is passed because only the cells and the icon size are compared here.
    strip.setButtons(page->property("fallbackIcons").toStringList(), QColor());
    // A scale of 1.0 keeps the strip's cells in the same logical pixels as the item positions.
    strip.setGeometry(QRect(0, 0, 108, 30), 1.0);
    Actions actions(miniMode, canvasWindow, &viewModel);
    for (int i = 0; i < 3; ++i) {
        QQuickItem *button = harness.item(QString::fromLatin1(names[i]));
        ASSERT_NE(button, nullptr) << names[i];
        EXPECT_EQ(button->x(), i * 40) << names[i];
        EXPECT_EQ(QRectF(button->position(), button->size()), strip.buttonCell(i)) << names[i];
        ASSERT_FALSE(button->childItems().isEmpty()) << names[i];
        EXPECT_EQ(button->childItems().first()->width(), strip.iconSize()) << names[i];
        harness.click(button);
        // Clicks are cumulative: after button i, buttons 0 to i have each fired once, so for i = 1
        // the counts are {1, 1, 0}.
        std::vector<int> expected(3, 0);
        for (int j = 0; j <= i; ++j)
            expected[j] = 1;
        EXPECT_EQ(actions.counts(), expected) << names[i];
    }
    // Any QML warning raised while loading or clicking fails the test.
    EXPECT_TRUE(harness.takeWarnings().isEmpty());
}

TEST_F(TitleExpendPage, SecondIconAndFallbackConfigurationFollowDetached)
{
    // The button and the strip's configuration must agree on the icon.
    QQuickItem *button = harness.item(QStringLiteral("btn_title_preview_window"));
    ASSERT_NE(button, nullptr);
    // Each read also checks that the second button's iconSource equals the second fallback icon,
    // so the two cannot drift apart.
    const auto icons = [&] {
        QStringList list = page->property("fallbackIcons").toStringList();
        EXPECT_EQ(button->property("iconSource").toString(), list.value(1));
        return list;
    };
    EXPECT_EQ(icons(), QStringList({res("image_icon_title_mini_mode_svg"),
                                    res("image_icon_mini_mode_standalone_window_svg"),
                                    res("image_icon_more_big_svg")}));
    // Detaching the canvas window swaps only the second icon; clearing it brings back the
    // standalone one.
    canvasWindow->setProperty("detached", true);
    EXPECT_EQ(icons().value(1), res("image_icon_title_window_svg"));
    canvasWindow->setProperty("detached", false);
    EXPECT_EQ(icons().value(1), res("image_icon_mini_mode_standalone_window_svg"));
    for (const QString &icon : icons())
        EXPECT_TRUE(icon.startsWith(QStringLiteral("qrc:")) && icon.endsWith(QStringLiteral(".svg"))) << icon.toStdString();
    const QColor colour = page->property("fallbackIconColor").value<QColor>();
    EXPECT_TRUE(colour.isValid());
    // A non-zero alpha keeps the strip's icons from being drawn invisible.
    EXPECT_GT(colour.alpha(), 0);
}

TEST_F(TitleExpendPage, StripClicksRunTheActionOnlyForThisWindow)
{
    Actions actions(miniMode, canvasWindow, &viewModel);
    QObject other;
    // A click relayed for some other object reaches no action of this page.
    emit window->sigFallbackButtonClicked(&other, 0);
    EXPECT_EQ(actions.counts(), std::vector<int>({0, 0, 0}));
    // Any index past the second runs the third button's action.
    const std::vector<std::pair<int, std::vector<int>>> table = {
        {0, {1, 0, 0}}, {1, {1, 1, 0}}, {2, {1, 1, 1}}, {7, {1, 1, 2}}};
    // The counts accumulate over the rows, so index 7 raises the third count from 1 to 2.
    for (const auto &[index, expected] : table) {
        // Passing the window itself is what marks the click as this page's.
        emit window->sigFallbackButtonClicked(window, index);
        EXPECT_EQ(actions.counts(), expected) << index;
    }
}

// The caption buttons' looks, which the bar's restore button and the
// canvas window's retract button share: lighter while hovered, darker while
// pressed, dimmed and inert while disabled; the whole cell takes the click.
TEST_F(TitleExpendPage, ButtonsLookHoveredPressedAndDisabled)
{
    auto *button = harness.item(QStringLiteral("btn_title_more"));
    ASSERT_NE(button, nullptr);
    const auto colour = [button] { return tavro::test::argb(button->property("color").value<QColor>()); };
    EXPECT_EQ(colour(), QStringLiteral("#00000000"));
    harness.move(button, QPointF(2, 2));
    EXPECT_EQ(colour(), QStringLiteral("#26808080"));
    harness.press(button, QPointF(2, 2));
    EXPECT_EQ(colour(), QStringLiteral("#4d808080"));
    // The spies are created after the press, so only what the release triggers is counted: the
    // third action once.
    Actions actions(miniMode, canvasWindow, &viewModel);
    harness.release(button, QPointF(2, 2));
    EXPECT_EQ(actions.counts(), std::vector<int>({0, 0, 1}));

    button->setEnabled(false);
    // When disabled, the button drops its hover colour and dims to 0.4 opacity, and a click leaves
    // the counts unchanged.
    EXPECT_EQ(colour(), QStringLiteral("#00000000"));
    EXPECT_DOUBLE_EQ(button->opacity(), 0.4);
    harness.click(button);
    EXPECT_EQ(actions.counts(), std::vector<int>({0, 0, 1}));
    button->setEnabled(true);
    // Re-enables the button and sends a leave, so no hover state is left behind at teardown.
    harness.leave();
}

} // namespace
