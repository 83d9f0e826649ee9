// Under a window manager: with openbox managing a display of the journey's
// own, on a large screen and on the two most common laptop screens, the
// user reaches settings and a drop-down in them, the canvas window and mini
// mode through the caption buttons with real pointer clicks at screen
// positions, and folds and unfolds the sidebar; after every step each
// window of the program lies on the screen with at least half of it in
// view. The sidebar's toggle moves no frame off the screen, the window
// normal, narrowed at the screen's right edge, or maximised. The window
// maximised through the window manager stays maximised across a round of
// mini mode and the sidebar's toggle, and restored from maximised it takes
// the place it had before. In mini mode a toast shown before a dialog lies
// above the dialog. Openbox runs no compositor: an open drop-down shows no
// black around its list, also where a Wayland session's variable (naming
// no server) reaches the program.

#include "JourneyHarness.h"
#include "WindowManagerDisplay.h"

#include "app/code/VXGlobalSignalSlot.h"

#include "support/ScopedEnv.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

using namespace tavro::journey;

namespace {

const char *const kCaptionButtons[] = {"btn_title_mini_mode", "btn_title_preview_window", "btn_title_more"};

// The screen a journey runs on, and whether the program finds a Wayland
// session's variable that names no server.
struct Screen
{
    int width;
    int height;
    bool waylandVariable = false;
};

void PrintTo(const Screen &screen, std::ostream *os)
{
    *os << screen.width << "x" << screen.height << (screen.waylandVariable ? " with WAYLAND_DISPLAY" : "");
}

class WindowManager : public ::testing::TestWithParam<Screen>
{
};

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

QRect globalRect(const QQuickItem *item)
{
    return QRectF(item->mapToGlobal(QPointF(0, 0)), item->size()).toAlignedRect();
}

// The visible item of the name below `root`.
QQuickItem *below(QQuickItem *root, const QString &name)
{
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name && child->isVisible())
            return child;
        if (QQuickItem *found = below(child, name))
            return found;
    }
    return nullptr;
}

// A real click at the middle of the item, wherever its window is, once the
// item has stopped moving (a dialog centres itself again as its pages load).
void clickOnScreen(Driver &d, QQuickItem *item)
{
    ASSERT_TRUE(item && item->window());
    QRect last = globalRect(item);
    ASSERT_TRUE(d.waitUntil([&] {
        d.run(200);
        const QRect now = globalRect(item);
        const bool still = now == last;
        last = now;
        return still;
    })) << "the item keeps moving";
    const QPoint global = last.center();
    ASSERT_TRUE(tavro::journey::clickOnScreen(global)) << "xdotool failed at " << global.x() << "," << global.y();
    d.run(100);
}

QString rectText(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Every mapped window of the program on the screen, at least `share` of it
// (half unless told) in view.
void expectWindowsInView(Driver &d, const char *step, double share = 0.5)
{
    QList<StackedWindow> windows;
    const bool fine = d.waitUntil([&] {
        bool ok = false;
        windows = stackedProgramWindows(&ok);
        return ok && !windows.isEmpty()
               && std::all_of(windows.begin(), windows.end(),
                              [share](const StackedWindow &w) { return w.onScreen && w.uncovered >= share; });
    });
    EXPECT_TRUE(fine) << step << ":\n" << describe(windows).toStdString();
    std::printf("%s:\n%s\n", step, qPrintable(describe(windows)));
    std::fflush(stdout);
}

// The main window's caption buttons lie wholly on the screen; their places
// are printed beside the main window's frame.
void expectCaptionButtonsOnScreen(Driver &d, const char *step)
{
    const QRect screen = d.window()->screen()->geometry();
    QStringList places;
    for (const char *name : kCaptionButtons) {
        QQuickItem *button = d.waitForItem(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        const QRect place = globalRect(button);
        EXPECT_TRUE(screen.contains(place)) << step << ": " << name << " at " << qPrintable(rectText(place))
                                            << " off the screen " << qPrintable(rectText(screen));
        places << QStringLiteral("%1 %2").arg(QString::fromLatin1(name), rectText(place));
    }
    std::printf("[figures] %s: main window frame %s; %s\n", step, qPrintable(rectText(d.window()->frameGeometry())),
                qPrintable(places.join(QStringLiteral("; "))));
    std::fflush(stdout);
}

void closeSettings(Driver &d)
{
    if (const QQuickItem *open = d.find(QStringLiteral("dialog_global_setting")); !open || !open->isVisible())
        return;
    clickOnScreen(d, d.waitForItem(QStringLiteral("dialog_global_setting_close")));
    EXPECT_TRUE(d.waitUntil([&] {
        const QQuickItem *open = d.find(QStringLiteral("dialog_global_setting"));
        return !open || !open->isVisible();
    }))
        << "the settings stay open";
}

// Settings, with the recording resolution's drop-down open over them: the
// screen shows no black in or around the list's window (a see-through
// shadow margin is black without a compositor).
void openSettingsWithADropDown(Driver &d)
{
    clickOnScreen(d, d.waitForItem(QStringLiteral("btn_title_more")));
    QQuickItem *dialog = d.waitForItem(QStringLiteral("dialog_global_setting"));
    ASSERT_NE(dialog, nullptr) << "the settings button did nothing";
    EXPECT_EQ(dialog->window(), d.window());
    expectWindowsInView(d, "settings open");
    clickOnScreen(d, d.waitForItem(QStringLiteral("item_global_setting_menu_Recording")));
    QQuickItem *row = d.waitForItem(QStringLiteral("row_recording_resolution"));
    ASSERT_NE(row, nullptr);
    QQuickItem *trigger = nullptr;
    ASSERT_TRUE(d.waitUntil([&] {
        trigger = below(row, QStringLiteral("cascader_cascader_item_value_input"));
        return trigger != nullptr;
    })) << "no drop-down in the recording resolution's row";
    clickOnScreen(d, trigger);
    QObject *popup = nullptr;
    ASSERT_TRUE(d.waitUntil([&] {
        popup = below(row, QStringLiteral("cascader_cascader_item_value_popup"));
        if (!popup) {
            // The anchor item is invisible by design: look for it whatever
            // its visibility.
            for (QQuickItem *item : d.findAll(QStringLiteral("cascader_cascader_item_value_popup"))) {
                if (row->isAncestorOf(item))
                    popup = item;
            }
        }
        return popup && popup->property("opened").toBool();
    })) << "the drop-down did not open";
    const QRect list(popup->property("popupWindowGlobalX").toInt(), popup->property("popupWindowGlobalY").toInt(),
                     popup->property("popupWindowGlobalW").toInt(), popup->property("popupWindowGlobalH").toInt());
    // Faded in and shown by the X server as it is drawn.
    d.run(600);
    // The list's window and a band as wide as a shadow margin around it.
    const QRect around = list.adjusted(-50, -50, 50, 50);
    const int black = blackPixelsOnScreen(around);
    std::printf("[figures] drop-down list window %s: %d black pixels in %s\n", qPrintable(rectText(list)), black,
                qPrintable(rectText(around)));
    std::fflush(stdout);
    EXPECT_EQ(black, 0) << "black around the open drop-down";
    expectWindowsInView(d, "drop-down open");
    // A click beside the list, on the dialog's title, closes it.
    clickOnScreen(d, d.waitForItem(QStringLiteral("dialog_global_setting_close")));
    EXPECT_TRUE(d.waitUntil([&] { return !popup->property("opened").toBool(); })) << "the drop-down stays open";
    closeSettings(d);
}

void openAndCloseSettings(Driver &d)
{
    clickOnScreen(d, d.waitForItem(QStringLiteral("btn_title_more")));
    QQuickItem *dialog = d.waitForItem(QStringLiteral("dialog_global_setting"));
    ASSERT_NE(dialog, nullptr) << "the settings button did nothing";
    expectWindowsInView(d, "settings open");
    closeSettings(d);
}

// Where the window manager stacks the program's window, from the bottom;
// -1 where it does not list it.
int stackingIndex(const QList<StackedWindow> &windows, const QWindow *window)
{
    for (int i = 0; i < windows.size(); ++i) {
        if (windows[i].id == window->winId())
            return i;
    }
    return -1;
}

// In mini mode, a toast first (the bar's screenshot notice) and then a
// dialog (the one the blocked camera service opens): the toast's host lies
// above the dialog's host.
void toastThenDialogInMiniMode(Driver &d)
{
    clickOnScreen(d, d.findOutside(QStringLiteral("btn_mini_screenshot")));
    ASSERT_TRUE(d.waitUntil([] { return exposed("window_mini_mode_message_host"); })) << "no toast";
    // The notice stays until the journey closes it, however long the steps
    // below take.
    QQuickItem *notice = d.findOutside(QStringLiteral("toast_screenshot_saved"));
    ASSERT_NE(notice, nullptr);
    QMetaObject::invokeMethod(notice->property("closeTimer_").value<QObject *>(), "stop");
    emit VXGlobalSignalSlot::getInstance()->sigCameraAccessDisabled();
    ASSERT_TRUE(d.waitUntil([] { return exposed("window_mini_mode_dialog_host"); })) << "no dialog";
    const QWindow *toasts = topLevelNamed("window_mini_mode_message_host");
    const QWindow *dialogs = topLevelNamed("window_mini_mode_dialog_host");
    QList<StackedWindow> windows;
    const bool above = d.waitUntil([&] {
        windows = stackedProgramWindows();
        const int toast = stackingIndex(windows, toasts);
        return toast >= 0 && toast > stackingIndex(windows, dialogs);
    });
    EXPECT_TRUE(above) << "the toast lies under the dialog (toast 0x" << std::hex << toasts->winId() << ", dialog 0x"
                       << dialogs->winId() << std::dec << "):\n"
                       << describe(windows).toStdString();
    std::printf("toast, then a dialog:\n%s\n", qPrintable(describe(windows)));
    std::fflush(stdout);
    clickOnScreen(d, d.findOutside(QStringLiteral("dialog_main_camera_access_disabled_cancel")));
    EXPECT_TRUE(d.waitUntil([] { return !exposed("window_mini_mode_dialog_host"); })) << "the dialog stays open";
    QMetaObject::invokeMethod(notice, "close");
    EXPECT_TRUE(d.waitUntil([] { return !exposed("window_mini_mode_message_host"); })) << "the toast stays";
}

// Mini mode through its caption button and back through the bar's restore
// button; `inMiniMode` runs while the bar is shown.
void roundOfMiniMode(Driver &d, const char *step, const std::function<void(Driver &)> &inMiniMode = {})
{
    QQuickWindow *main = d.window();
    clickOnScreen(d, d.waitForItem(QStringLiteral("btn_title_mini_mode")));
    ASSERT_TRUE(d.waitUntil([] { return exposed("page_mini_mode_window"); })) << "no mini-mode bar";
    EXPECT_TRUE(d.waitUntil([&] { return !main->isVisible(); }));
    expectWindowsInView(d, step);
    if (inMiniMode)
        inMiniMode(d);
    QQuickItem *restore = nullptr;
    ASSERT_TRUE(d.waitUntil([&] {
        restore = d.findOutside(QStringLiteral("btn_mini_full_mode"));
        return restore && restore->isVisible();
    })) << "no restore button on the bar";
    clickOnScreen(d, restore);
    ASSERT_TRUE(d.waitUntil([&] { return main->isVisible() && main->isExposed(); })) << "no main window";
    EXPECT_TRUE(d.waitUntil([] { return !exposed("page_mini_mode_window"); }));
}

bool maximisedByTheWindowManager(QWindow *window)
{
    const QStringList states = windowManagerStates(window->winId());
    return states.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"))
           && states.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT"));
}

// The sidebar's toggle, clicked twice: each click folds or unfolds the
// sidebar, and leaves every frame on the screen and the caption buttons on
// it.
void toggleSidebarBothWays(Driver &d, const char *step)
{
    QQuickItem *sidebar = d.waitForItem(QStringLiteral("rect_layout_sidebar"));
    ASSERT_NE(sidebar, nullptr);
    for (int click = 0; click < 2; ++click) {
        const double before = sidebar->width();
        clickOnScreen(d, d.waitForItem(QStringLiteral("btn_layout_toggle_sidebar")));
        EXPECT_TRUE(d.waitUntil([&] { return sidebar->width() != before; }))
            << step << ": the sidebar stays " << before << " wide";
        const std::string done = std::string(step) + (sidebar->width() > before ? ", sidebar unfolded" : ", folded");
        std::printf("[figures] %s: main window frame %s, sidebar %g wide\n", done.c_str(),
                    qPrintable(rectText(d.window()->frameGeometry())), sidebar->width());
        expectWindowsInView(d, done.c_str());
        expectCaptionButtonsOnScreen(d, done.c_str());
    }
}

// The window narrowed by the user to 1200 and moved to the screen's right
// edge: unfolding the sidebar widens it only where the screen holds it.
void toggleSidebarNarrowedAtTheRightEdge(Driver &d)
{
    QQuickWindow *main = d.window();
    const QRect area = main->screen()->availableGeometry();
    main->resize(1200, main->height());
    ASSERT_TRUE(d.waitUntil([&] { return main->width() == 1200; })) << "not narrowed: " << main->width();
    main->setFramePosition(QPoint(area.right() + 1 - main->frameGeometry().width(), main->frameGeometry().y()));
    ASSERT_TRUE(d.waitUntil([&] { return main->frameGeometry().right() == area.right(); }))
        << "not at the right edge: " << qPrintable(rectText(main->frameGeometry()));
    toggleSidebarBothWays(d, "narrowed at the right edge");
}

} // namespace

TEST_P(WindowManager, Journey)
{
    if (!inProgram()) {
        const WindowManagerDisplay display(QSize(GetParam().width, GetParam().height));
        ASSERT_FALSE(display.name().isEmpty()) << display.error().toStdString();
        std::optional<tavro::test::ScopedEnv> wayland;
        if (GetParam().waylandVariable)
            wayland.emplace("WAYLAND_DISPLAY", QByteArrayLiteral("tavro-journey-no-such-server"));
        expectPassed(runProgramSide(1, 120000, display.name()));
        return;
    }
    const int result = runProgram([](Driver &d) {
        generatedCaptures();
        const SimulatedUsb::Camera camera = SimulatedUsb::instance().plugCamera(kPtzCamera, "PTZ0101");
        EXPECT_TRUE(waitForControlledCamera(d, camera.key)) << "not the controlled camera";
        ASSERT_TRUE(d.waitForPreview());
        expectWindowsInView(d, "at start");
        expectCaptionButtonsOnScreen(d, "at start");

        // 0. The sidebar folded and unfolded, the window as it started and
        // narrowed at the screen's right edge.
        toggleSidebarBothWays(d, "sidebar toggled");
        toggleSidebarNarrowedAtTheRightEdge(d);

        // 1. Settings, above the main window, with a drop-down open, and
        // closed again.
        openSettingsWithADropDown(d);
        expectWindowsInView(d, "settings closed");

        // 2. The canvas in a window of its own with its moving picture, and
        // back through that window's retract button.
        clickOnScreen(d, d.waitForItem(QStringLiteral("btn_title_preview_window")));
        ASSERT_TRUE(d.waitUntil([] { return exposed("page_preview_canvas_window"); })) << "no canvas window";
        QQuickWindow *canvasWindow = topLevelNamed("page_preview_canvas_window");
        const bool moving = d.waitUntil([&] {
            const QImage first = canvasWindow->grabWindow();
            d.run(300);
            return changedFraction(first, canvasWindow->grabWindow()) > 0.02;
        });
        EXPECT_TRUE(moving) << "the canvas window shows no moving picture";
        // At 1280 x 720 the canvas window (960 x 540 and its frame) covers
        // 59 % of a main window that fills the screen, wherever it goes: a
        // third still shows a main window that is not buried under it.
        expectWindowsInView(d, "canvas window open", 0.33);
        QQuickItem *retract = nullptr;
        ASSERT_TRUE(d.waitUntil([&] {
            retract = d.findOutside(QStringLiteral("btn_canvas_window_retract"));
            return retract && retract->isVisible();
        })) << "no retract button on the canvas window";
        clickOnScreen(d, retract);
        EXPECT_TRUE(d.waitUntil([&] { return !canvasWindow->isVisible(); })) << "the canvas stays out";
        expectWindowsInView(d, "canvas docked");

        // 3. Mini mode, with a toast and then a dialog shown in it, and
        // back, to where the main window was.
        QQuickWindow *main = d.window();
        const QPoint placeBefore = main->position();
        roundOfMiniMode(d, "mini mode", toastThenDialogInMiniMode);
        EXPECT_TRUE(d.waitUntil([&] { return main->position() == placeBefore; }))
            << "the main window came back at " << main->x() << "," << main->y() << ", not " << placeBefore.x()
            << "," << placeBefore.y();
        expectWindowsInView(d, "mini mode left");
        expectCaptionButtonsOnScreen(d, "mini mode left");

        // 4. Maximised by the window manager, the window stays so across a
        // round of mini mode, with its buttons working.
        const QRect normalPlace = main->geometry();
        ASSERT_TRUE(askWindowManagerToMaximise(main->winId()));
        ASSERT_TRUE(d.waitUntil([&] { return maximisedByTheWindowManager(main); })) << "not maximised";
        EXPECT_TRUE(d.waitUntil([&] { return main->visibility() == QWindow::Maximized; }));
        d.run(300);
        expectCaptionButtonsOnScreen(d, "maximised");
        toggleSidebarBothWays(d, "maximised");
        EXPECT_TRUE(maximisedByTheWindowManager(main)) << "the sidebar's toggle left the window not maximised";
        roundOfMiniMode(d, "mini mode from maximised");
        const bool maximised = d.waitUntil([&] { return maximisedByTheWindowManager(main); });
        std::printf("[figures] after a round of mini mode: _NET_WM_STATE %s, visibility %d\n",
                    qPrintable(windowManagerStates(main->winId()).join(QLatin1Char(' '))), int(main->visibility()));
        std::fflush(stdout);
        EXPECT_TRUE(maximised) << "not maximised after a round of mini mode";
        expectWindowsInView(d, "mini mode left maximised");
        expectCaptionButtonsOnScreen(d, "mini mode left maximised");
        openAndCloseSettings(d);
        expectWindowsInView(d, "settings closed again");

        // 5. Restored from maximised through the window manager, the window
        // takes the place it had before it was maximised.
        ASSERT_TRUE(askWindowManagerToMaximise(main->winId(), false));
        const bool normalAgain = d.waitUntil([&] {
            return !maximisedByTheWindowManager(main) && main->visibility() == QWindow::Windowed
                   && main->geometry() == normalPlace;
        });
        std::printf("[figures] restored from maximised: %s, before maximised %s, frame %s\n",
                    qPrintable(rectText(main->geometry())), qPrintable(rectText(normalPlace)),
                    qPrintable(rectText(main->frameGeometry())));
        std::fflush(stdout);
        EXPECT_TRUE(normalAgain) << "restored from maximised at " << qPrintable(rectText(main->geometry()))
                                 << ", not at " << qPrintable(rectText(normalPlace));
        expectWindowsInView(d, "restored from maximised");
        expectCaptionButtonsOnScreen(d, "restored from maximised");
    });
    EXPECT_EQ(result, 0);
}

// The large screen the journey ran on first, and the laptops' screens; on
// the smallest, as from a Wayland session's terminal.
INSTANTIATE_TEST_SUITE_P(Screens, WindowManager,
                         ::testing::Values(Screen{1600, 900}, Screen{1366, 768}, Screen{1280, 720, true}),
                         [](const ::testing::TestParamInfo<Screen> &info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height)
                                    + (info.param.waylandVariable ? "_WaylandVariable" : "");
                         });
