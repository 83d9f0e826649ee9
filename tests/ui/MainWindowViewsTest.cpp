// The program's main window as start-up loads it: the real Main.qml over
// every object start-up publishes, the real title-bar window, in English, on
// the display (Xvfb in the suite, no window manager). Width and full-screen
// changes go through the window as a user's would.

#include "viewmodel/DeviceListVMSupport.h"

#include "app/code/FrameworkWidget/TitleExpandWindow.h"
#include "app/code/FrameworkWidget/WindowPlacement.h"
#include "app/code/LifecycleSteps.h"
#include "app/code/QmlPublication.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/language/LanguageManagerV2.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/view_model/AppUpgrade/AppUpgradeVM.h"
#include "app/code/view_model/global/GlobalViewModel.h"
#include "app/code/view_model/output/OutputFlowVM.h"

#include "ItemLookup.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/QmlHarness.h"
#include "support/TempDir.h"
#include "support/TestEnvironment.h"

#include <QQmlComponent>
#include <QJSValue>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace tavro::test;

namespace {

// Moves, resizes and full screen are the window system's business.
const bool kOnDisplay = useDisplayWhenThereIsOne();

// A QML value as a plain variant (QML hands out JS values for var
// properties).
QVariant plain(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

const QUrl kMainPage(QStringLiteral("qrc:/qml/Page/Main.qml"));
const QSize kInitialSize(1440, 760);

// Two popups any page could open, placed under the menu.
const char *const kPopups = R"(
    import QtQuick
    import VXBasicComponents
    Item {
        property alias first: first
        property alias second: second
        VXPopup { id: first; objectName: "popup_first"; inputTargetItem: parent; width: 120; height: 40 }
        VXPopup { id: second; objectName: "popup_second"; inputTargetItem: parent; inputOffsetV: 60
                  width: 120; height: 40 }
    })";

// Canvas preview items in the visual tree (the picture-in-picture item is
// one of another kind).
int canvasItemsBelow(QQuickItem *item)
{
    int count = QByteArray(item->metaObject()->className()) == "CanvasPreviewItemWin" ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        count += canvasItemsBelow(child);
    return count;
}

class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!kOnDisplay)
            GTEST_SKIP() << "needs a display";
        device_list_test::startBareRegistry();
        lifecycle::registerPreviewItemTypes();
        titleBar = new TitleExpandWindow(&harness.engine());
        harness.setContextProperty(QStringLiteral("titleExpandWindow"), titleBar);
        publisher = std::make_unique<QmlPublisher>(harness.engine(), nullptr);
        publishToQml(*publisher);
        LanguageManagerV2::getInstance()->setCurrentLanguage(LanguageType::English);
        global = publisher->publishedAs<GlobalViewModel>(QStringLiteral("cppGlobalViewModel"));
        flow = publisher->publishedAs<OutputFlowVM>(QStringLiteral("outputFlowVM"));
        ASSERT_TRUE(global && flow);
        bus = VXGlobalSignalSlot::getInstance();
        miniState = harness.singleton("Singleton", "MiniModeState");
        dialogs = harness.singleton("Singleton", "VXDialogManager");
        messages = harness.singleton("Singleton", "VXMessageManager");
        popups = harness.singleton("VXSingleton", "VXPopupManager");
        ASSERT_TRUE(miniState && dialogs && messages && popups);
    }

    void TearDown() override
    {
        if (!kOnDisplay)
            return;
        GlobalViewModel::setServicesConsoleLauncher({});
        // The pointer leaves: a move to the very place a click of this test
        // ended at reaches the next test's window without hovering it.
        harness.leave();
        harness.load("import QtQuick\nItem {}");
        harness.settle();
        delete titleBar;
        ASSERT_TRUE(blockingTaskPool().waitForDone(10000));
        // As the program does when its window closes: the media controller's
        // thread stops while the event loop still runs.
        VXMediaController::getInstance()->shutdown();
    }

    void load()
    {
        window = qobject_cast<QQuickWindow *>(harness.loadUrl(kMainPage, kInitialSize));
        ASSERT_NE(window, nullptr);
        // As appMain() dresses it.
        window->setProperty("placement",
                            QVariant::fromValue<QObject *>(new MainWindowPlacement(window, kInitialSize)));
        harness.settle();
    }

    QObject *part(const char *alias) const { return plain(window->property(alias)).value<QObject *>(); }
    QQuickItem *item(const char *alias) const { return qobject_cast<QQuickItem *>(part(alias)); }
    QQuickWindow *mini() const { return qobject_cast<QQuickWindow *>(part("miniModeWindow")); }
    QQuickItem *miniPart(const char *alias) const
    {
        return qobject_cast<QQuickItem *>(plain(mini()->property(alias)).value<QObject *>());
    }
    QQuickItem *at(const QString &name) const { return requireNamed(harness, name); }
    bool isOpen(const QString &dialog) const { return propertyOf(harness, dialog, "inputIsOpen").toBool(); }
    QObject *layout() const { return plain(item("mainLayout")->property("layout")).value<QObject *>(); }
    int sidebarWidth() const { return int(at(QStringLiteral("rect_layout_sidebar"))->width()); }
    int popupCount() const { return plain(popups->property("popupStack")).toList().size(); }
    static QWindow *popupWindow(QObject *popup) { return plain(popup->property("window_")).value<QWindow *>(); }

    void resizeTo(int width)
    {
        window->setWidth(width);
        // The window reports the new width at once; QML and the bus see it
        // when the window system has applied it.
        ASSERT_EVENTUALLY_EQ(bus->mainWindowWidth(), width);
        harness.settle();
    }

    void request(const char *signal)
    {
        QMetaObject::invokeMethod(miniState, signal);
        harness.settle();
    }

    QmlHarness harness;
    TitleExpandWindow *titleBar = nullptr;
    std::unique_ptr<QmlPublisher> publisher;
    GlobalViewModel *global = nullptr;
    OutputFlowVM *flow = nullptr;
    VXGlobalSignalSlot *bus = nullptr;
    QObject *miniState = nullptr;
    QObject *dialogs = nullptr;
    QObject *messages = nullptr;
    QObject *popups = nullptr;
    QQuickWindow *window = nullptr;
};

TEST_F(MainWindow, ShowsTheTwoMenuEntriesAndTheDevicePageFirst)
{
    bus->setDevicePixelRatio(0);
    load();
    EXPECT_EQ(window->objectName(), QStringLiteral("MainItem"));
    // The main layout's own name gives way to the one the window gives it.
    EXPECT_EQ(item("mainLayout")->objectName(), QStringLiteral("MainLayoutName"));

    QStringList values;
    for (const QVariant &option : plain(at(QStringLiteral("menu_layout_main"))->property("inputOptions")).toList())
        values.append(option.toMap().value(QStringLiteral("value")).toString());
    EXPECT_EQ(values, QStringList({"device", "creativity"}));
    EXPECT_EQ(propertyOf(harness, "menu_layout_main_item_device_label", "text").toString(), "Device");
    EXPECT_EQ(propertyOf(harness, "menu_layout_main_item_creativity_label", "text").toString(), "Creativity");

    auto *stack = at(QStringLiteral("stack_layout_pages"));
    ASSERT_EVENTUALLY(!stack->property("busy").toBool() && global->activeMenu() == QStringLiteral("device"));
    auto *page = plain(stack->property("currentItem")).value<QQuickItem *>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), QStringLiteral("page_device"));
    // No camera is listed: the camera pages, the preview's canvas item
    // among them, are made with the first one.
    EXPECT_EQ(canvasItemsBelow(window->contentItem()), 0);

    EXPECT_EQ(bus->mainWindowWidth(), kInitialSize.width());
    EXPECT_EQ(bus->devicePixelRatio(), window->screen()->devicePixelRatio());

    harness.click(at(QStringLiteral("menu_layout_main_item_creativity")));
    ASSERT_EVENTUALLY(global->activeMenu() == QStringLiteral("creativity"));
    EXPECT_TRUE(shownNamed(harness, QStringLiteral("page_creativity")));
}

TEST_F(MainWindow, MenuWidthFollowsTheWindowUnlessTheUserChose)
{
    load();
    const struct
    {
        int width;
        int manual; // -1 none, 0 collapsed, 1 expanded
        int menuWidth;
    } rows[] = {
        {1440, -1, 192}, {1329, -1, 192}, {1328, -1, 80}, {1328, 1, 192},
        {1329, 0, 80},   {1200, 1, 192},  {1200, -1, 80},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.width);
        SCOPED_TRACE(row.manual);
        resizeTo(row.width);
        if (row.manual < 0)
            bus->exitSliderManualMode();
        else
            bus->setSliderManualState(true, row.manual == 1);
        harness.settle();
        EXPECT_EQ(sidebarWidth(), row.menuWidth);
    }

    // A jump (maximising, restoring) keeps the user's choice; a drag of the
    // edge ends it.
    resizeTo(1440);
    bus->setSliderManualState(true, false);
    resizeTo(1740);
    EXPECT_TRUE(bus->sliderManualMode());
    EXPECT_EQ(sidebarWidth(), 80);
    resizeTo(1710);
    EXPECT_FALSE(bus->sliderManualMode());
    EXPECT_EQ(sidebarWidth(), 192);
}

TEST_F(MainWindow, DialogsPopupsAndToastsHaveTheirLayers)
{
    load();
    QQuickItem *dialogLayer = item("dialogLayer");
    ASSERT_NE(dialogLayer, nullptr);
    EXPECT_EQ(plain(dialogs->property("container")).value<QQuickItem *>(), dialogLayer);
    EXPECT_FALSE(dialogLayer->isVisible());

    // Dialogs: the layer shows with the first and hides with the last.
    emit bus->sigCameraAccessDisabled();
    emit AppUpgradeVM::getInstance()->needUpgrade();
    harness.settle();
    EXPECT_TRUE(isOpen("dialog_main_camera_access_disabled"));
    EXPECT_TRUE(isOpen("dialog_main_new_version"));
    EXPECT_EQ(at(QStringLiteral("dialog_main_new_version"))->parentItem(), dialogLayer);
    EXPECT_TRUE(dialogLayer->isVisible());
    QMetaObject::invokeMethod(at(QStringLiteral("dialog_main_camera_access_disabled")), "close");
    harness.settle();
    EXPECT_TRUE(dialogLayer->isVisible());
    QMetaObject::invokeMethod(at(QStringLiteral("dialog_main_new_version")), "close");
    harness.settle();
    EXPECT_FALSE(dialogLayer->isVisible());

    // Popups: the dismiss layer shows with them; a left press on it closes
    // the top one and leaves the cursor of the control below.
    QQmlComponent component(&harness.engine());
    component.setData(kPopups, QUrl());
    std::unique_ptr<QObject> host(component.create(harness.engine().rootContext()));
    ASSERT_NE(host, nullptr) << component.errorString().toStdString();
    auto *hostItem = qobject_cast<QQuickItem *>(host.get());
    hostItem->setParentItem(at(QStringLiteral("menu_layout_main")));
    QObject *first = plain(host->property("first")).value<QObject *>();
    QObject *second = plain(host->property("second")).value<QObject *>();
    QQuickItem *dismissLayer = item("popupDismissLayer");
    EXPECT_FALSE(dismissLayer->isVisible());
    QMetaObject::invokeMethod(first, "open");
    QMetaObject::invokeMethod(second, "open");
    harness.settle();
    ASSERT_EQ(popupCount(), 2);
    EXPECT_TRUE(dismissLayer->isVisible());
    // Each popup window belongs to the window that opened it.
    for (QObject *popup : {first, second})
        EXPECT_EQ(popupWindow(popup)->transientParent(), window) << popup->objectName().toStdString();

    QQuickItem *menuEntry = at(QStringLiteral("menu_layout_main_item_creativity"));
    harness.move(menuEntry);
    EXPECT_EQ(window->cursor().shape(), Qt::PointingHandCursor);
    // The top one fades out (however soon the fade ends on a loaded machine).
    QSignalSpy fading(plain(second->property("fadeOut_")).value<QObject *>(), SIGNAL(started()));
    ASSERT_TRUE(fading.isValid());
    // A blank corner of the page.
    harness.press(at(QStringLiteral("page_device")), QPointF(5, 5));
    harness.release(at(QStringLiteral("page_device")), QPointF(5, 5));
    EXPECT_EQ(popupCount(), 1);
    harness.move(menuEntry, QPointF(20, 10));
    EXPECT_EQ(window->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(fading.count(), 1);
    ASSERT_EVENTUALLY(!popupWindow(second)->isVisible());
    EXPECT_TRUE(popupWindow(first)->isVisible());

    // A move of the window closes every popup at once, without the fade.
    QMetaObject::invokeMethod(second, "open");
    harness.settle();
    ASSERT_EQ(popupCount(), 2);
    const QPoint from = window->position();
    window->setPosition(from + QPoint(10, 10));
    ASSERT_EVENTUALLY(popupCount() == 0);
    for (QObject *popup : {first, second})
        EXPECT_FALSE(popupWindow(popup)->isVisible()) << popup->objectName().toStdString();
    EXPECT_FALSE(dismissLayer->isVisible());

    // Toasts: in the column of the topmost layer.
    QObject *toast = plain(layout()->property("successToast")).value<QObject *>();
    QMetaObject::invokeMethod(toast, "open");
    harness.settle();
    QQuickItem *column = item("messageColumn");
    EXPECT_EQ(qobject_cast<QQuickItem *>(toast)->parentItem(), column);
    EXPECT_EQ(column->parentItem()->z(), 1001);
    EXPECT_EQ(dismissLayer->z(), 999);
    EXPECT_EQ(dialogLayer->z(), 500);
}

TEST_F(MainWindow, MiniModeMovesTheLayersAndComesBack)
{
    load();
    LogCapture log;
    QQuickItem *dialogLayer = item("dialogLayer");
    QQuickItem *column = item("messageColumn");

    // Leaving a mode that was never entered changes nothing.
    request("exitRequested");
    EXPECT_EQ(log.count(QtInfoMsg, "[MiniMode] exit:"), 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(mini()->isVisible());

    QStringList order;
    QObject watch;
    QObject::connect(mini(), &QWindow::visibleChanged, &watch,
                     [&](bool on) { order << (on ? "mini shown" : "mini hidden"); });
    QObject::connect(window, &QWindow::visibleChanged, &watch,
                     [&](bool on) { order << (on ? "main shown" : "main hidden"); });
    // The caption buttons are items of the window's top band, at its right
    // end and above the pages; the caption window is never shown.
    QQuickItem *band = item("captionBand");
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->isVisible());
    EXPECT_EQ(band->height(), 40);
    // The ground reaches under the band; the frame starts below it.
    EXPECT_EQ(at(QStringLiteral("MainLayoutName"))->y(), 0);
    EXPECT_EQ(at(QStringLiteral("rect_layout_sidebar"))->mapToScene(QPointF(0, 0)).y(), 40);
    QQuickItem *settingsButton = at(QStringLiteral("btn_title_more"));
    EXPECT_TRUE(settingsButton->isVisible());
    const QPointF buttonEnd = settingsButton->mapToScene(QPointF(settingsButton->width(), 0));
    EXPECT_EQ(buttonEnd.x(), window->width() - 16);
    EXPECT_LT(buttonEnd.y(), 40);
    const QPoint placeBefore = window->position();

    request("enterRequested");
    EXPECT_EQ(order, QStringList({"mini shown", "main hidden"}));
    EXPECT_FALSE(titleBar->isVisible());
    // The bar lies inside the screen's available area.
    const QRect area = window->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(mini()->frameGeometry())) << mini()->frameGeometry().x() << ","
                                                       << mini()->frameGeometry().y();
    EXPECT_EQ(plain(messages->property("column")).value<QQuickItem *>(), miniPart("messageColumn"));
    EXPECT_EQ(plain(dialogs->property("container")).value<QQuickItem *>(), miniPart("dialogContainer"));
    EXPECT_TRUE(miniState->property("miniActive").toBool());
    EXPECT_TRUE(flow->quickMode());
    EXPECT_EQ(log.count(QtInfoMsg, "[MiniMode] enter: hide main window, show mini bar"), 1);

    // A dialog a page opens now shows in the bar's dialog host.
    emit bus->sigCameraAccessDisabled();
    harness.settle();
    EXPECT_EQ(at(QStringLiteral("dialog_main_camera_access_disabled"))->parentItem(), miniPart("dialogContainer"));
    EXPECT_TRUE(miniPart("dialogContainer")->isVisible());

    request("enterRequested");
    EXPECT_EQ(log.count(QtInfoMsg, "[MiniMode] enter:"), 1);
    EXPECT_EQ(order.size(), 2);

    request("exitRequested");
    EXPECT_EQ(order, QStringList({"mini shown", "main hidden", "main shown", "mini hidden"}));
    EXPECT_FALSE(titleBar->isVisible());
    EXPECT_TRUE(settingsButton->isVisible());
    EXPECT_EQ(window->position(), placeBefore);
    EXPECT_EQ(plain(messages->property("column")).value<QQuickItem *>(), column);
    EXPECT_EQ(plain(dialogs->property("container")).value<QQuickItem *>(), dialogLayer);
    EXPECT_EQ(at(QStringLiteral("dialog_main_camera_access_disabled"))->parentItem(), dialogLayer);
    EXPECT_TRUE(dialogLayer->isVisible());
    EXPECT_FALSE(miniState->property("miniActive").toBool());
    EXPECT_FALSE(flow->quickMode());
    EXPECT_EQ(log.count(QtInfoMsg, "[MiniMode] exit: restore main window"), 1);

    request("exitRequested");
    EXPECT_EQ(log.count(QtInfoMsg, "[MiniMode] exit:"), 1);
    EXPECT_TRUE(window->isVisible());
}

// The top band shows the page's ground as the window draws it, in either
// theme: the light theme's picture runs on under the band without a seam,
// and the dark theme's ground has no strip of another colour above it.
TEST_F(MainWindow, TheTopBandShowsThePagesGroundInBothThemes)
{
    load();
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode == 1 ? "dark" : "light");
        global->setProperty("themeModeId", mode);
        harness.settle();
        const QImage shot = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(shot.isNull());
        const double scale = shot.width() / double(window->width());
        // The band's last rows against the ground's first rows below it,
        // across the window up to the caption buttons; nothing of the
        // welcome page or the menu column is drawn that high.
        const int bandRow = int(36 * scale);
        const int groundRow = int(44 * scale);
        const int end = int((window->width() - 160) * scale);
        int seams = 0;
        int worst = 0;
        for (int x = 0; x < end; x += 4) {
            const QColor band(shot.pixel(x, bandRow));
            const QColor ground(shot.pixel(x, groundRow));
            const int step = std::max({std::abs(band.red() - ground.red()), std::abs(band.green() - ground.green()),
                                       std::abs(band.blue() - ground.blue())});
            worst = std::max(worst, step);
            seams += step > 3 ? 1 : 0;
        }
        EXPECT_EQ(seams, 0) << "largest step between band and ground: " << worst;
    }
}

TEST_F(MainWindow, MiniModeFromFullScreenWaitsUntilTheWindowIsWindowed)
{
    load();
    part("fullscreenExitRunner")->setProperty("settleInterval", 30);
    window->showFullScreen();
    ASSERT_EVENTUALLY_EQ(window->visibility(), QWindow::FullScreen);
    LogCapture log;
    request("enterRequested");
    request("enterRequested");
    EXPECT_FALSE(mini()->isVisible());
    EXPECT_FALSE(miniState->property("miniActive").toBool());
    ASSERT_EVENTUALLY(miniState->property("miniActive").toBool());
    EXPECT_TRUE(mini()->isVisible());
    EXPECT_FALSE(window->isVisible());
    QTest::qWait(100);
    EXPECT_EQ(log.count(QtInfoMsg, "[MiniMode] enter: hide main window, show mini bar"), 1);

    // It comes back as it was.
    request("exitRequested");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->visibility(), QWindow::FullScreen);
}

// In a normal state, it comes back where it was, or inside the screen when
// its place lies beyond every screen now; maximised, it comes back maximised.
TEST_F(MainWindow, LeavingMiniModeRestoresTheStateAndAPlaceOnTheScreen)
{
    load();
    const QRect area = window->screen()->availableGeometry();
    window->setGeometry(QRect(area.topLeft() + QPoint(30, 40), kInitialSize));
    ASSERT_EVENTUALLY_EQ(window->position(), area.topLeft() + QPoint(30, 40));
    request("enterRequested");
    ASSERT_TRUE(miniState->property("miniActive").toBool());
    request("exitRequested");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->visibility(), QWindow::Windowed);
    EXPECT_EQ(window->geometry(), QRect(area.topLeft() + QPoint(30, 40), kInitialSize));

    window->setPosition(area.right() + 2000, area.bottom() + 2000);
    ASSERT_EVENTUALLY_EQ(window->x(), area.right() + 2000);
    request("enterRequested");
    request("exitRequested");
    EXPECT_TRUE(area.contains(window->frameGeometry())) << window->x() << "," << window->y();
    EXPECT_EQ(window->size(), kInitialSize);

    // Last: without a window manager nobody takes the maximised state off
    // the window's X property when Qt later asks for a normal one, and the
    // server's report of that property, which a loaded machine delivers
    // late, makes a normal window maximised again.
    window->showMaximized();
    ASSERT_EVENTUALLY_EQ(window->visibility(), QWindow::Maximized);
    request("enterRequested");
    request("exitRequested");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->visibility(), QWindow::Maximized);
}

TEST_F(MainWindow, CameraServiceDialogConfirmStartsTheConsoleAndCancelNothing)
{
    TempDir systemRoot;
    systemRoot.write(QStringLiteral("System32/mmc.exe"), "console");
    systemRoot.write(QStringLiteral("System32/services.msc"), "snap-in");
    qputenv("SystemRoot", systemRoot.path().toLocal8Bit());
    QStringList calls;
    GlobalViewModel::setServicesConsoleLauncher({
        [&](const QString &program, const QStringList &) {
            calls << program;
            return true;
        },
        [&](const QUrl &url) {
            calls << url.toString();
            return true;
        },
    });
    load();
    const QString dialog = QStringLiteral("dialog_main_camera_access_disabled");
    EXPECT_FALSE(isOpen(dialog));

    emit bus->sigCameraAccessDisabled();
    harness.settle();
    ASSERT_TRUE(isOpen(dialog));
    EXPECT_EQ(at(dialog)->size(), QSizeF(520, 260));
    EXPECT_EQ(propertyOf(harness, dialog + "_confirm", "inputText").toString(), "OK");
    EXPECT_EQ(propertyOf(harness, "text_main_camera_access_disabled", "text").toString(),
              QStringLiteral("Check whether win+R → services.msc → Windows Camera Frame Server is set to “Disabled”"));
    harness.click(at(dialog + "_cancel"));
    harness.settle();
    EXPECT_FALSE(isOpen(dialog));
    EXPECT_TRUE(calls.isEmpty());

    emit bus->sigCameraAccessDisabled();
    harness.settle();
    harness.click(at(dialog + "_confirm"));
    harness.settle();
    EXPECT_FALSE(isOpen(dialog));
    EXPECT_EQ(calls, QStringList({systemRoot.filePath(QStringLiteral("System32/mmc.exe"))}));
    qunsetenv("SystemRoot");
}

TEST_F(MainWindow, TheUpdateViewModelOpensItsDialogs)
{
    load();
    emit AppUpgradeVM::getInstance()->needUpgrade();
    harness.settle();
    EXPECT_TRUE(isOpen("dialog_main_new_version"));
    EXPECT_FALSE(isOpen("dialog_main_download_process"));
    QMetaObject::invokeMethod(at(QStringLiteral("dialog_main_new_version")), "close");

    emit AppUpgradeVM::getInstance()->openDownloadProcessDialog();
    harness.settle();
    EXPECT_TRUE(isOpen("dialog_main_download_process"));
    EXPECT_FALSE(isOpen("dialog_main_new_version"));
}

} // namespace
