#pragma once

// What the hotkey tests share: the hotkey settings store, a window of the
// program in front (offscreen), key presses sent to it, and the action
// signals of the hotkey manager written down as text.

#include "app/code/model/HotkeyManager.h"
#include "app/code/model/hotkey/HotkeyBase.h"
#include "standins/qhotkey/QHotkey.h"

#include <QKeySequence>
#include <QSettings>
#include <QShortcut>
#include <QStringList>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace hotkey_test {

// The hotkey manager's store: in the test's private configuration folder.
inline std::unique_ptr<QSettings> store()
{
    return std::make_unique<QSettings>(QStringLiteral("tavro"), QStringLiteral("tavro_app_studio"));
}

// A shown window of the program, made the active one.
class FrontWindow
{
public:
    FrontWindow()
    {
        window.resize(200, 100);
        window.show();
        activate();
    }

    void activate()
    {
        window.requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The sequences of the application shortcuts made on this window.
    QStringList shortcuts() const
    {
        QStringList sequences;
        for (const QShortcut *shortcut : window.findChildren<QShortcut *>())
            sequences << shortcut->key().toString(QKeySequence::PortableText);
        sequences.sort();
        return sequences;
    }

    QWindow window;
};

// Presses one combination on the window, as the keyboard would.
inline void press(QWindow &window, const QKeySequence &sequence)
{
    const QKeyCombination combination = sequence[0];
    QTest::keyClick(&window, combination.key(), combination.keyboardModifiers());
}

// The kit objects (system-wide registrations) the manager's hotkeys hold.
inline int kitObjects(const QList<HotkeyBase *> &hotkeys)
{
    int count = 0;
    for (const HotkeyBase *hotkey : hotkeys)
        count += int(hotkey->findChildren<QHotkey *>().size());
    return count;
}

// The manager's action signals as text, in the order they came.
class Actions
{
public:
    explicit Actions(HotkeyManager *manager)
    {
        QObject::connect(manager, &HotkeyManager::sigSwitchDevice, &m_context,
                         [this](int device) { lines << QStringLiteral("switch %1").arg(device); });
        QObject::connect(manager, &HotkeyManager::sigAi, &m_context, [this] { lines << "ai"; });
        QObject::connect(manager, &HotkeyManager::sigBoard, &m_context, [this] { lines << "board"; });
        QObject::connect(manager, &HotkeyManager::sigDesk, &m_context, [this] { lines << "desk"; });
        QObject::connect(manager, &HotkeyManager::sigTripodMove, &m_context, [this](CloudPlatformDirect direct) {
            lines << QStringLiteral("tripod %1").arg(int(direct));
        });
        QObject::connect(manager, &HotkeyManager::sigLarge, &m_context, [this] { lines << "large"; });
        QObject::connect(manager, &HotkeyManager::sigReduce, &m_context, [this] { lines << "reduce"; });
        QObject::connect(manager, &HotkeyManager::sigPosition, &m_context,
                         [this](PosButtonId index) { lines << QStringLiteral("position %1").arg(int(index)); });
    }

    // The actions one press gave.
    QStringList after(QWindow &window, const QKeySequence &sequence)
    {
        lines.clear();
        press(window, sequence);
        return lines;
    }

    QStringList lines;

private:
    QObject m_context;
};

} // namespace hotkey_test
