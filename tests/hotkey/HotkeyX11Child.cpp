// System-wide hotkeys on the X display with Qt's xcb platform, run by
// HotkeyX11Test in a process of its own. Key presses are injected at the X
// server (XTEST, through xdotool), as a keyboard would make them, whatever
// window has the focus.

#include "app/code/model/HotkeyManager.h"
#include "standins/qhotkey/QHotkey.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kWaitMs = 10000;

// Types keys at the X server, e.g. "ctrl+alt+1".
void inject(const QString &keys)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    ASSERT_TRUE(xdotool.waitForFinished(kWaitMs)) << keys.toStdString();
    ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
}

// NumLock switched on for the scope; the display is shared with the tests
// that follow, so it goes off again however the test ends.
class NumLockOn
{
public:
    NumLockOn() { inject(QStringLiteral("Num_Lock")); }
    ~NumLockOn() { inject(QStringLiteral("Num_Lock")); }
};

// Presses until the spy sees an activation: the X server's modifier state is
// shared with whatever else types on the display.
bool pressAndWait(QSignalSpy &spy, const QString &keys)
{
    const qsizetype before = spy.size();
    for (int attempt = 0; attempt < 3 && spy.size() == before; ++attempt) {
        inject(keys);
        spy.wait(3000);
    }
    return spy.size() > before;
}

} // namespace

TEST(HotkeyX11Child, RunsOnXcb)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

TEST(HotkeyX11Child, RegisteredCombinationFiresAlsoWithNumLockOn)
{
    QHotkey hotkey(QKeySequence(QStringLiteral("Ctrl+Alt+1")));
    ASSERT_TRUE(hotkey.setRegistered(true));
    EXPECT_TRUE(hotkey.isRegistered());
    QSignalSpy activated(&hotkey, &QHotkey::activated);

    EXPECT_TRUE(pressAndWait(activated, QStringLiteral("ctrl+alt+1")));
    {
        NumLockOn numLock;
        EXPECT_TRUE(pressAndWait(activated, QStringLiteral("ctrl+alt+1")));
    }
    // Other modifiers make another combination.
    const qsizetype before = activated.size();
    inject(QStringLiteral("ctrl+alt+shift+1"));
    EXPECT_FALSE(activated.wait(500));
    EXPECT_EQ(activated.size(), before);

    EXPECT_FALSE(hotkey.setRegistered(false));
    EXPECT_FALSE(hotkey.isRegistered());
    inject(QStringLiteral("ctrl+alt+1"));
    EXPECT_FALSE(activated.wait(500));
}

TEST(HotkeyX11Child, ACombinationIsHeldOnceAndFreedByDeletion)
{
    auto holder = std::make_unique<QHotkey>(QKeySequence(QStringLiteral("Ctrl+Alt+2")), true);
    ASSERT_TRUE(holder->isRegistered());
    QHotkey second(QKeySequence(QStringLiteral("Ctrl+Alt+2")));
    EXPECT_FALSE(second.setRegistered(true));

    holder.reset();
    ASSERT_TRUE(second.setRegistered(true));
    QSignalSpy activated(&second, &QHotkey::activated);
    EXPECT_TRUE(pressAndWait(activated, QStringLiteral("ctrl+alt+2")));
}

TEST(HotkeyX11Child, CombinationHeldByAnotherClientIsRefused)
{
    QProcess grabber;
    // Control and Mod1 (Alt) of the server's default map.
    grabber.start(QStringLiteral(TAVRO_KEY_GRABBER), {QStringLiteral("3"), QStringLiteral("12")});
    ASSERT_TRUE(grabber.waitForReadyRead(kWaitMs)) << grabber.readAllStandardError().toStdString();
    ASSERT_EQ(grabber.readLine().trimmed(), "grabbed");

    QHotkey refused(QKeySequence(QStringLiteral("Ctrl+Alt+3")));
    EXPECT_FALSE(refused.setRegistered(true));
    EXPECT_FALSE(refused.isRegistered());
    // Other combinations stay free.
    QHotkey other(QKeySequence(QStringLiteral("Ctrl+Alt+Shift+3")));
    EXPECT_TRUE(other.setRegistered(true));

    grabber.closeWriteChannel();
    ASSERT_TRUE(grabber.waitForFinished(kWaitMs));
    EXPECT_TRUE(refused.setRegistered(true));
}

TEST(HotkeyX11Child, ManagerInGlobalModeActsOnPressesAnywhere)
{
    HotkeyManager *hotkeys = HotkeyManager::getInstance();
    hotkeys->setGlobalUsed(true);
    QSignalSpy moved(hotkeys, &HotkeyManager::sigTripodMove);
    QSignalSpy switched(hotkeys, &HotkeyManager::sigSwitchDevice);

    ASSERT_TRUE(pressAndWait(moved, QStringLiteral("alt+z")));
    EXPECT_EQ(moved.last().first().value<CloudPlatformDirect>(), CloudPlatformDirect::Center);
    ASSERT_TRUE(pressAndWait(switched, QStringLiteral("ctrl+alt+4")));
    EXPECT_EQ(switched.last().first().toInt(), 4);

    // Back to shortcuts: no window of this process is there to carry them,
    // and the system-wide grabs are gone.
    hotkeys->onToggleHotkeyOpen(true);
    QHotkey free(QKeySequence(QStringLiteral("Alt+Z")));
    EXPECT_TRUE(free.setRegistered(true));
}
