#include "app/code/AppMain.h"
#include "app/code/FrameworkWidget/WindowPlacement.h"
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/AppConfig.h"

#include <QFile>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(MainWindow, TitleSizesAndWidthRequests)
{
    QQuickWindow window;
    dressMainWindow(window);
    EXPECT_EQ(window.title(), QStringLiteral("TAVRO STUDIO"));
    EXPECT_EQ(window.minimumSize(), QSize(1124, 580));
    // The initial size fits the screen; the offscreen platform's holds not
    // even the minimum size.
    const QRect area = window.screen()->availableGeometry();
    const WindowPlace place = placeWindow({area}, area, QSize(1440, 760), QSize(1124, 580),
                                          MainWindowPlacement::kAssumedFrame, std::nullopt);
    EXPECT_EQ(window.size(), place.geometry.size());
    EXPECT_EQ(bool(window.windowStates() & Qt::WindowMaximized), place.maximised);
    auto *placement = qvariant_cast<MainWindowPlacement *>(window.property("placement"));
    ASSERT_NE(placement, nullptr);

    // Width requests on that 800 wide screen, with a minimum it holds, the
    // frame the assumed one: a window grows as far as the screen holds it
    // with its frame, moved in from the edge as little as it must; it never
    // grows past the screen, and a maximised one keeps its size.
    ASSERT_EQ(area.topLeft(), QPoint(0, 0));
    ASSERT_EQ(area.width(), 800);
    window.setMinimumSize(QSize(300, 200));
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    const struct
    {
        const char *name;
        QRect before;
        bool maximised;
        int delta;
        QRect after;
        int widest;
    } rows[] = {
        {"room to grow", QRect(100, 100, 500, 300), false, 100, QRect(100, 100, 600, 300), 792},
        {"at the right edge", QRect(200, 100, 500, 300), false, 100, QRect(196, 100, 600, 300), 792},
        {"past the screen's width", QRect(200, 100, 500, 300), false, 400, QRect(4, 100, 792, 300), 792},
        {"below the minimum", QRect(100, 100, 500, 300), false, -201, QRect(100, 100, 500, 300), 792},
        {"down to the minimum", QRect(100, 100, 500, 300), false, -200, QRect(100, 100, 300, 300), 792},
        {"maximised", QRect(100, 100, 500, 300), true, 100, QRect(100, 100, 500, 300), 500},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        window.setWindowStates(Qt::WindowNoState);
        window.setGeometry(row.before);
        if (row.maximised)
            window.setWindowStates(Qt::WindowMaximized);
        EXPECT_EQ(placement->widestWidth(), row.widest);
        emit bus->sigMainWindowWidthChange(row.delta);
        EXPECT_EQ(window.geometry(), row.after);
        EXPECT_EQ(bool(window.windowStates() & Qt::WindowMaximized), row.maximised);
    }

    window.setWindowStates(Qt::WindowNoState);
    window.setPosition(30, 40);
    EXPECT_EQ(bus->mainWindowRect(), QRect(30, 40, 500, 300));
}

TEST(MainWindow, TitleCarriesTheVersionOutsideReleaseMode)
{
    QFile config(FileStoreManager::getConfigPath() + QStringLiteral("appConfig.json"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"ReleaseMode": false})");
    config.close();
    AppConfig::reloadForTests();
    EXPECT_EQ(mainWindowTitle(), QStringLiteral("TAVRO STUDIO V2.0.4-Beta.16"));
    config.remove();
    AppConfig::reloadForTests();
}

TEST(MainWindow, HotkeysAreRefreshedEachTimeTheWindowBecomesActive)
{
    QQuickWindow window;
    dressMainWindow(window);
    QWindow other;
    other.resize(200, 100);
    QSignalSpy refreshes(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::sigHotkeyRefreshActivedWin);
    window.show();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActive(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshes.count() == 1; }, 20000));

    // Another window takes the focus, then the main window has it again.
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.isActive() && !window.isActive(); }, 20000));
    EXPECT_EQ(refreshes.count(), 1);
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActive(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshes.count() == 2; }, 20000));
}
