// The beauty window on the real view model: where it opens, how it grows
// with the selection, the in-use dots, and what the slider and tiles change.

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/FrameworkWidget/TitleExpandWindow.h"
#include "app/code/view_model/output/BeautyFilter/BeautyFilterVM.h"

#include "ItemLookup.h"
#include "support/QmlHarness.h"
#include "viewmodel/LoadedTranslation.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <gtest/gtest.h>

using namespace tavro::test;

namespace {

// The window as the output panel holds it: made inside the beauty button.
const char *const kHost = R"(
    import QtQuick
    import VideoOutput
    Item {
        Rectangle {
            id: button
            objectName: "beauty_button"
            x: 300; y: 40; width: 80; height: 32
            BeautyFilterWindow { id: beauty }
        }
        function open() { beauty.openAt(button) }
    }
)";

// Fixture that writes a known BeautyFilter.json and sets the BeautyFilterVM singleton and a
// TitleExpandWindow as context properties. It then loads the host page and opens the window under
// its button, so each test starts with the window shown.
class BeautyWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The config folder may not exist yet, and without it the file could not be opened for
        // writing.
        QDir().mkpath(FileStoreManager::getConfigPath());
        QFile file(FileStoreManager::getConfigPath() + QStringLiteral("/BeautyFilter.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Beauty is enabled, and only the sharpen and clarity strengths are non-zero; the dot and
        // slider tests depend on these starting values.
        file.write(R"({"beautyEnabled": true, "beautySmooth": 0, "beautyWhitenNatural": 0, "beautyWhitenFair": 0,
                       "beautyWhitenRosy": 0, "beautyWhitenRuddy": 0, "beautySharpen": 40, "beautyClarity": 20})");
        file.close();
        vm = BeautyFilterVM::getInstance();
        harness.setContextProperty(QStringLiteral("beautyFileterVM"), vm);
        service = new TitleExpandWindow(&harness.engine());
        harness.setContextProperty(QStringLiteral("titleExpandWindow"), service);
        ASSERT_NE(harness.load(kHost, QSize(700, 300)), nullptr);
        harness.call(harness.rootItem(), "open");
        harness.settle();
        // The window is its own top-level window rather than an item in the harness scene, so it
        // is found by object name among the application's windows.
        window = qobject_cast<QQuickWindow *>(windowNamed("page_beauty_filter"));
        ASSERT_NE(window, nullptr);
    }

    static QObject *windowNamed(const QString &name)
    {
        for (QWindow *shown : QGuiApplication::topLevelWindows()) {
            if (shown->objectName() == name)
                return shown;
        }
        return nullptr;
    }

    QQuickItem *inWindow(const QString &name) const { return visualItem(window->contentItem(), name); }

    // The item of the visible tab.
    QQuickItem *tab() const { return inWindow(QStringLiteral("comp_beauty_view")); }

    // A missing item records a failure naming it yet still returns null, so the caller can stop
    // with its own assertion.
    QQuickItem *below(const QString &name) const
    {
        QQuickItem *found = visualItem(tab(), name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    void select(int index)
    {
        // The index is cast straight to VMBeautyType, and settling lets the tab and the window
        // height follow.
        vm->setBeautySelect(VMBeautyType(index));
        harness.settle();
    }

    // Deleted here, before the harness member it was built with is destroyed.
    void TearDown() override { delete service; }

    QmlHarness harness;
    TitleExpandWindow *service = nullptr;
    BeautyFilterVM *vm = nullptr;
    QQuickWindow *window = nullptr;
};

} // namespace

TEST_F(BeautyWindow, OpensCentredUnderTheButtonAndComesBackWhereItWas)
{
    QQuickItem *button = harness.item(QStringLiteral("beauty_button"));
    ASSERT_NE(button, nullptr);
    const QPointF corner = button->mapToGlobal(QPointF(0, 0));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->width(), 368);
    // The window is centred under the 80 px button: at 368 px wide, it starts (80 − 368) / 2 = 144
    // px left of the button. Its top is 32 + 16 + 28 = 76 px below the button's top.
    EXPECT_EQ(window->x(), qRound(corner.x() + (80 - 368) / 2.0));
    EXPECT_EQ(window->y(), qRound(corner.y() + 32 + 16 + 28));
    // With no transient parent, the window is not tied to the harness window.
    EXPECT_EQ(window->transientParent(), nullptr);

    // Once moved and minimized, the window reopens restored at the place it was left rather than
    // under the button again.
    window->setPosition(50, 60);
    window->showMinimized();
    harness.settle();
    harness.call(harness.rootItem(), "open");
    harness.settle();
    EXPECT_NE(window->visibility(), QWindow::Minimized);
    EXPECT_EQ(window->position(), QPoint(50, 60));
}

// Under a button near the screen's corner it would leave the screen: it
// opens wholly on the screen, frame included, as close to its place as that
// allows.
TEST_F(BeautyWindow, OpensWhollyOnTheScreenOfItsButton)
{
    window->hide();
    QQuickItem *button = harness.item(QStringLiteral("beauty_button"));
    ASSERT_NE(button, nullptr);
    const QRect area = harness.window()->screen()->availableGeometry();
    // The button's bottom right corner 20 px from the screen's.
    harness.window()->setPosition(area.right() + 1 - 20 - 380, area.bottom() + 1 - 20 - 72);
    harness.settle();
    harness.call(harness.rootItem(), "open");
    harness.settle();
    ASSERT_TRUE(window->isVisible());
    const QMargins frame = window->frameMargins();
    // The window is pushed left and up until its frame touches the available area's right and
    // bottom edges.
    EXPECT_EQ(window->x(), area.right() + 1 - frame.right() - 368);
    EXPECT_EQ(window->y(), area.bottom() + 1 - frame.bottom() - window->height());
    EXPECT_TRUE(area.contains(window->geometry().marginsAdded(frame)));
}

// "None" hides the panel; whitening adds its tile row; the window follows.
TEST_F(BeautyWindow, TheWindowFollowsTheSelection)
{
    select(1);
    const int smooth = window->height();
    QQuickItem *panel = below(QStringLiteral("comp_beauty_third_navi"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // Setting the minimum and maximum to the height pins the window to the size of the selected
    // panel.
    EXPECT_EQ(window->minimumHeight(), smooth);
    EXPECT_EQ(window->maximumHeight(), smooth);

    select(0);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(vm->beautyEnabled());
    EXPECT_LT(window->height(), smooth);

    select(2);
    EXPECT_TRUE(vm->beautyEnabled());
    // The whitening tile row adds exactly 72 px to the smoothing height.
    EXPECT_EQ(window->height(), smooth + 72);
}

// A dot shows an effect in use, a whitening tone counting whichever is chosen.
TEST_F(BeautyWindow, DotsMarkEffectsInUse)
{
    select(1);
    // A dot counts as shown only if it exists and is visible.
    const auto dot = [&](int index) {
        QQuickItem *found = below(QStringLiteral("beauty_second_navi_dot_%1").arg(index));
        return found && found->isVisible();
    };
    EXPECT_FALSE(dot(0));
    EXPECT_FALSE(dot(1));
    EXPECT_FALSE(dot(2));
    EXPECT_TRUE(dot(3));
    vm->setBeautyWhitenRosy(10);
    harness.settle();
    // Setting a tone's strength leaves the chosen tone at natural, yet dot 2 lights up.
    EXPECT_EQ(vm->beautyWhitenSelect(), VMWhitenNatural);
    EXPECT_TRUE(dot(2));
}

// The slider edits the strength of the selection, tone included; a tile
// changes the tone only.
TEST_F(BeautyWindow, TheSliderWritesTheChosenStrengthAndTilesChooseOnly)
{
    select(2);
    vm->setBeautyWhitenSelect(VMWhitenRosy);
    harness.settle();
    QQuickItem *slider = below(QStringLiteral("slider_beauty_third_navi"));
    ASSERT_NE(slider, nullptr);
    // Invoking valueChanged acts as dragging the slider: 33.4 is stored as the whole 33 on the
    // chosen rosy tone and shown back on the slider.
    QMetaObject::invokeMethod(slider, "valueChanged", Q_ARG(double, 33.4));
    harness.settle();
    EXPECT_EQ(vm->beautyWhitenRosy(), 33);
    EXPECT_EQ(vm->beautyWhitenNatural(), 0);
    EXPECT_EQ(slider->property("currentValue").toDouble(), 33);

    QQuickItem *fair = below(QStringLiteral("beauty_third_navi_tile_1"));
    ASSERT_NE(fair, nullptr);
    // Choosing fair by its tile leaves rosy's 33 untouched and shows fair's own 0 on the slider.
    harness.click(fair);
    EXPECT_EQ(vm->beautyWhitenSelect(), VMWhitenFair);
    EXPECT_EQ(vm->beautyWhitenRosy(), 33);
    EXPECT_EQ(vm->beautyWhitenFair(), 0);
    EXPECT_EQ(slider->property("currentValue").toDouble(), 0);

    select(3);
    // On sharpen, the same slider writes sharpen and no tone.
    QMetaObject::invokeMethod(slider, "valueChanged", Q_ARG(double, 12.0));
    harness.settle();
    EXPECT_EQ(vm->beautySharpen(), 12);
    EXPECT_EQ(vm->beautyWhitenFair(), 0);
}

// In English every effect's name fits its 56 px line under the button, on
// both tabs.
TEST_F(BeautyWindow, EffectNamesFitUnderTheirButtonsInEnglish)
{
    // Keeps English loaded into the harness engine while in scope.
    tavro::test::Translation english(LanguageType::English, &harness.engine());
    harness.settle();
    for (const char *tabName : {"comp_beauty_view", "comp_delicate_features"}) {
        QQuickItem *tabItem = inWindow(QLatin1String(tabName));
        ASSERT_NE(tabItem, nullptr) << tabName;
        int labels = 0;
        // Labels are numbered from 0 and counted until the first missing index, and none of them
        // may be truncated.
        while (QQuickItem *label = visualItem(tabItem, QStringLiteral("beauty_second_navi_label_%1").arg(labels))) {
            const QString text = label->property("text").toString();
            EXPECT_FALSE(label->property("truncated").toBool()) << tabName << ": " << text.toStdString();
            EXPECT_NE(text, QStringLiteral("Whiten")) << "the English texts are loaded";
            ++labels;
        }
        EXPECT_GE(labels, 3) << tabName;
    }
}
