// The hotkey classes on the offscreen platform: application shortcuts on
// the test's windows with key presses sent to them, and the system-wide
// form through the hotkey kit, whose backend refuses every combination on
// this platform.

#include "HotkeyTestSupport.h"

#include "app/code/model/hotkey/DeviceHotkey.h"
#include "app/code/model/hotkey/GenericHotkey.h"
#include "support/LogCapture.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

using hotkey_test::FrontWindow;
using hotkey_test::press;
using tavro::test::LogCapture;

namespace {

// Counts the hotkey kit objects parented to the hotkey, searching recursively; each registerHotkey
// leaves its kit object as a child, so this count shows whether a system-wide registration is
// held.
int kitObjectsOf(const HotkeyBase &hotkey)
{
    return int(hotkey.findChildren<QHotkey *>().size());
}

// Counts the application shortcuts that are children of the window; a registered shortcut shows up
// here only while it sits on that window.
int shortcutsOn(const QWindow &window)
{
    return int(window.findChildren<QShortcut *>().size());
}

} // namespace

TEST(HotkeyKit, EveryCombinationIsRefusedOffX11)
{
    // The empty string gives an empty key sequence, so the loop covers a two-modifier chord, a
    // one-modifier chord and no key at all; in each case registering and releasing both report
    // false.
    for (const char *sequence : {"Ctrl+Alt+1", "Alt+Z", ""}) {
        QHotkey asked(QKeySequence(QString::fromLatin1(sequence)), true);
        EXPECT_FALSE(asked.isRegistered()) << sequence;
        EXPECT_FALSE(asked.setRegistered(true)) << sequence;
        EXPECT_FALSE(asked.setRegistered(false)) << sequence;
    }
}

TEST(HotkeyClasses, RegisteringTwiceKeepsOneKitObjectAndReleasingWhatIsNotHeldDoesNothing)
{
    int runs = 0;
    DeviceHotkey hotkey("hotKeyAi", "AiTrace", QKeySequence("Alt+T"), "Alt+", [&runs] { ++runs; });
    // Releasing both forms before anything is registered must do nothing and must leave no kit
    // object behind.
    hotkey.unregisterHotkey();
    hotkey.unregisterShortcut();
    EXPECT_EQ(kitObjectsOf(hotkey), 0);

    hotkey.registerHotkey();
    // The first kit object is remembered so the next check can tell that a second registerHotkey
    // replaces it: the count stays at one and the pointer differs.
    const QHotkey *first = hotkey.findChild<QHotkey *>();
    hotkey.registerHotkey();
    ASSERT_EQ(kitObjectsOf(hotkey), 1);
    EXPECT_NE(hotkey.findChild<QHotkey *>(), first);
    // The kit's activation runs the action.
    LogCapture log;
    // The signal is emitted by hand because the offscreen backend refuses every registration, so
    // no key event can reach the kit; each activation logs "Actived" once.
    emit hotkey.findChild<QHotkey *>()->activated();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(log.count(QtDebugMsg, "Actived"), 1);

    hotkey.unregisterHotkey();
    EXPECT_EQ(kitObjectsOf(hotkey), 0);
    // A second release with nothing held neither fails nor runs the action, so runs stays at 1.
    hotkey.unregisterHotkey();
    EXPECT_EQ(runs, 1);
}

TEST(HotkeyClasses, ShortcutGoesOnTheGivenOrTheFocusWindowAndStaysWithoutEither)
{
    int runs = 0;
    GenericHotkey hotkey("hotKeySwitch_1", "Switch1", QKeySequence("Ctrl+Alt+1"), "Ctrl+Alt+", [&runs] { ++runs; });
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    // With no window given and no focus window, this first call has nowhere to put a shortcut and
    // must simply do nothing.
    hotkey.registerShortcut(nullptr);

    QWindow hidden;
    hotkey.registerShortcut(&hidden);
    EXPECT_EQ(shortcutsOn(hidden), 1);
    // No window given and none in front: the one held stays.
    hotkey.registerShortcut(nullptr);
    EXPECT_EQ(shortcutsOn(hidden), 1);

    FrontWindow front;
    // Now the FrontWindow has focus, so a null argument picks it: the shortcut moves, the hidden
    // window drops to zero and the front window holds one.
    hotkey.registerShortcut(nullptr);
    EXPECT_EQ(shortcutsOn(hidden), 0);
    EXPECT_EQ(shortcutsOn(front.window), 1);

    LogCapture log;
    press(front.window, QKeySequence("Ctrl+Alt+1"));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(log.count(QtDebugMsg, "Shortcut activated for key sequence:"), 1);

    hotkey.unregisterShortcut();
    EXPECT_EQ(shortcutsOn(front.window), 0);
    // A second unregister is harmless, and after it the press reaches nothing, so runs stays at 1.
    hotkey.unregisterShortcut();
    press(front.window, QKeySequence("Ctrl+Alt+1"));
    EXPECT_EQ(runs, 1);
}

TEST(HotkeyClasses, ShortcutFiresWhileAnotherWindowIsActiveAndSurvivesItsWindow)
{
    int runs = 0;
    auto hotkey = std::make_unique<DeviceHotkey>("hotKeyDesk", "HighAngleShot", QKeySequence("Alt+D"), "Alt+",
                                                 [&runs] { ++runs; });
    auto carrier = std::make_unique<FrontWindow>();
    hotkey->registerShortcut(&carrier->window);
    FrontWindow other;
    // The second FrontWindow takes focus, so the window carrying the shortcut is not the active
    // one when the key is pressed.
    ASSERT_EQ(QGuiApplication::focusWindow(), &other.window);

    LogCapture log;
    // The press goes to the other window yet runs the action, so the test needs the shortcut to
    // answer from a window other than its own.
    press(other.window, QKeySequence("Alt+D"));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(log.count(QtDebugMsg, "Shortcut activated for key sequence: \"Alt+D\""), 1);

    // The window goes first and takes its shortcut along.
    carrier.reset();
    press(other.window, QKeySequence("Alt+D"));
    EXPECT_EQ(runs, 1);
    // Releasing after the carrier window is gone must be harmless; registering on the remaining
    // window then brings runs to 2.
    hotkey->unregisterShortcut();
    hotkey->registerShortcut(&other.window);
    press(other.window, QKeySequence("Alt+D"));
    EXPECT_EQ(runs, 2);

    // No expectation follows: the test only needs deleting a carrier window and then the hotkey
    // itself to finish.
    auto carrier2 = std::make_unique<QWindow>();
    hotkey->registerShortcut(carrier2.get());
    carrier2.reset();
    hotkey.reset();
}

TEST(HotkeyClasses, NewSequenceTakesEffectOnlyWhenRegisteredAgain)
{
    QStringList runs;
    FrontWindow front;
    DeviceHotkey hotkey("hotKeyAi", "AiTrace", QKeySequence("Alt+T"), "Alt+", [&runs] { runs << "ai"; });
    hotkey.registerShortcut(&front.window);

    // The new sequence is stored at once, as keySequence() shows, while the shortcut already
    // registered still answers only to Alt+T.
    hotkey.setKeySequence(QKeySequence("Alt+Q"));
    EXPECT_EQ(hotkey.keySequence(), QKeySequence("Alt+Q"));
    press(front.window, QKeySequence("Alt+Q"));
    EXPECT_TRUE(runs.isEmpty());
    press(front.window, QKeySequence("Alt+T"));
    EXPECT_EQ(runs, QStringList{"ai"});

    hotkey.unregisterShortcut();
    // Registering again picks up the current sequence; of the two following presses, one old and
    // one new, exactly one runs the action.
    hotkey.registerShortcut(&front.window);
    runs.clear();
    press(front.window, QKeySequence("Alt+T"));
    press(front.window, QKeySequence("Alt+Q"));
    EXPECT_EQ(runs, QStringList{"ai"});
}

TEST(HotkeyClasses, AnEmptyActionMakesActivationANoOp)
{
    LogCapture log;
    // One hotkey gets an empty action and one a set action; each constructor logs its own debug
    // message once.
    GenericHotkey empty("hotKeySwitch_2", "Switch2", QKeySequence("Ctrl+Alt+2"), "Ctrl+Alt+", {});
    GenericHotkey set("hotKeySwitch_3", "Switch3", QKeySequence("Ctrl+Alt+3"), "Ctrl+Alt+", [] {});
    EXPECT_EQ(log.count(QtDebugMsg, "m_action is not initialized correctly."), 1);
    EXPECT_EQ(log.count(QtDebugMsg, "m_action is initialized correctly."), 1);
    FrontWindow front;
    empty.registerShortcut(&front.window);
    // The press still reaches the shortcut and logs its activation, but the empty action runs
    // nothing, so the log line is the only trace.
    press(front.window, QKeySequence("Ctrl+Alt+2"));
    EXPECT_EQ(log.count(QtDebugMsg, "Shortcut activated for key sequence:"), 1);
}
