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
    EXPECT_NE(qvariant_cast<MainWindowPlacement *>(window.property("placement")), nullptr);
    window.setWindowStates(Qt::WindowNoState);
    window.resize(1440, 760);

    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    emit bus->sigMainWindowWidthChange(200);
    EXPECT_EQ(window.size(), QSize(1640, 760));
    emit bus->sigMainWindowWidthChange(-517); // 1123: below the minimum
    EXPECT_EQ(window.width(), 1640);
    emit bus->sigMainWindowWidthChange(-516);
    EXPECT_EQ(window.width(), 1124);

    window.setPosition(30, 40);
    EXPECT_EQ(bus->mainWindowRect(), QRect(30, 40, 1124, 760));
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
