// Under a window manager: with openbox managing a display of the journey's
// own, the user reaches settings, the canvas window and mini mode through
// the caption buttons with real pointer clicks at screen positions, and
// after every step each window of the program lies on the screen with at
// least half of it in view.

#include "JourneyHarness.h"
#include "WindowManagerDisplay.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace tavro::journey;

namespace {

QQuickWindow *topLevelNamed(const char *name)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String(name))
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

bool exposed(const char *name)
{
    QQuickWindow *window = topLevelNamed(name);
    return window && window->isVisible() && window->isExposed();
}

// A real click at the middle of the item, wherever its window is, once the
// item has stopped moving (a dialog centres itself again as its pages load).
void clickOnScreen(Driver &d, QQuickItem *item)
{
    ASSERT_TRUE(item && item->window());
    const auto place = [item] {
        return QRectF(item->mapToGlobal(QPointF(0, 0)), item->size());
    };
    QRectF last = place();
    ASSERT_TRUE(d.waitUntil([&] {
        d.run(200);
        const QRectF now = place();
        const bool still = now == last;
        last = now;
        return still;
    })) << "the item keeps moving";
    const QPoint global = last.center().toPoint();
    ASSERT_TRUE(tavro::journey::clickOnScreen(global)) << "xdotool failed at " << global.x() << "," << global.y();
    d.run(100);
}

// Every mapped window of the program on the screen, at least half in view.
void expectWindowsInView(Driver &d, const char *step)
{
    QList<StackedWindow> windows;
    const bool fine = d.waitUntil([&] {
        bool ok = false;
        windows = stackedProgramWindows(&ok);
        return ok && !windows.isEmpty() && std::all_of(windows.begin(), windows.end(), [](const StackedWindow &w) {
                   return w.onScreen && w.uncovered >= 0.5;
               });
    });
    EXPECT_TRUE(fine) << step << ":\n" << describe(windows).toStdString();
    std::printf("%s:\n%s\n", step, qPrintable(describe(windows)));
    std::fflush(stdout);
}

void openAndCloseSettings(Driver &d)
{
    clickOnScreen(d, d.waitForItem(QStringLiteral("btn_title_more")));
    QQuickItem *dialog = d.waitForItem(QStringLiteral("dialog_global_setting"));
    ASSERT_NE(dialog, nullptr) << "the settings button did nothing";
    EXPECT_EQ(dialog->window(), d.window());
    expectWindowsInView(d, "settings open");
    clickOnScreen(d, d.waitForItem(QStringLiteral("dialog_global_setting_close")));
    EXPECT_TRUE(d.waitUntil([&] {
        const QQuickItem *open = d.find(QStringLiteral("dialog_global_setting"));
        return !open || !open->isVisible();
    }))
        << "the settings stay open";
}

} // namespace

TEST(Journeys, WindowManager)
{
    if (!inProgram()) {
        const WindowManagerDisplay display;
        ASSERT_FALSE(display.name().isEmpty()) << display.error().toStdString();
        expectPassed(runProgramSide(1, 120000, display.name()));
        return;
    }
    const int result = runProgram([](Driver &d) {
        generatedCaptures();
        const SimulatedUsb::Camera camera = SimulatedUsb::instance().plugCamera(kPtzCamera, "PTZ0101");
        EXPECT_TRUE(waitForControlledCamera(d, camera.key)) << "not the controlled camera";
        ASSERT_TRUE(d.waitForPreview());
        expectWindowsInView(d, "at start");

        // 1. Settings, above the main window, and closed again.
        openAndCloseSettings(d);
        expectWindowsInView(d, "settings closed");

        // 2. The canvas in a window of its own with its moving picture, and
        // back.
        clickOnScreen(d, d.waitForItem(QStringLiteral("btn_title_preview_window")));
        ASSERT_TRUE(d.waitUntil([] { return exposed("page_preview_canvas_window"); })) << "no canvas window";
        QQuickWindow *canvasWindow = topLevelNamed("page_preview_canvas_window");
        const bool moving = d.waitUntil([&] {
            const QImage first = canvasWindow->grabWindow();
            d.run(300);
            return changedFraction(first, canvasWindow->grabWindow()) > 0.02;
        });
        EXPECT_TRUE(moving) << "the canvas window shows no moving picture";
        expectWindowsInView(d, "canvas window open");
        clickOnScreen(d, d.waitForItem(QStringLiteral("btn_title_preview_window")));
        EXPECT_TRUE(d.waitUntil([&] { return !canvasWindow->isVisible(); })) << "the canvas stays out";
        expectWindowsInView(d, "canvas docked");

        // 3. Mini mode and back, to where the main window was, with its
        // caption buttons working.
        QQuickWindow *main = d.window();
        const QPoint placeBefore = main->position();
        clickOnScreen(d, d.waitForItem(QStringLiteral("btn_title_mini_mode")));
        ASSERT_TRUE(d.waitUntil([] { return exposed("page_mini_mode_window"); })) << "no mini-mode bar";
        EXPECT_TRUE(d.waitUntil([&] { return !main->isVisible(); }));
        expectWindowsInView(d, "mini mode");
        QQuickItem *restore = nullptr;
        ASSERT_TRUE(d.waitUntil([&] {
            restore = d.findOutside(QStringLiteral("btn_mini_full_mode"));
            return restore && restore->isVisible();
        })) << "no restore button on the bar";
        clickOnScreen(d, restore);
        ASSERT_TRUE(d.waitUntil([&] { return main->isVisible() && main->isExposed(); })) << "no main window";
        EXPECT_TRUE(d.waitUntil([] { return !exposed("page_mini_mode_window"); }));
        EXPECT_TRUE(d.waitUntil([&] { return main->position() == placeBefore; }))
            << "the main window came back at " << main->x() << "," << main->y() << ", not " << placeBefore.x()
            << "," << placeBefore.y();
        expectWindowsInView(d, "mini mode left");
        openAndCloseSettings(d);
        expectWindowsInView(d, "settings closed again");
    });
    EXPECT_EQ(result, 0);
}
