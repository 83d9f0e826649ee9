/*
 * Carries out HotkeyBase's two registrations: one system-wide QHotkey and one application-wide
 * QShortcut, each held singly and replaced when registered again. Activation of either calls the
 * derived class's trigger directly, on the emitting thread. The destructor deletes whatever is
 * still held.
 */
#include "HotkeyBase.h"

#include "standins/qhotkey/QHotkey.h"

#include <QDebug>
#include <QGuiApplication>
#include <QShortcut>
#include <QWindow>

HotkeyBase::HotkeyBase(QString name, const char *shortName, const QKeySequence &sequence, QString prefix,
                       QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_keySequence(sequence)
    , m_shortName(shortName)
    , m_prefix(std::move(prefix))
{
}

HotkeyBase::~HotkeyBase()
{
    // Once the window has deleted the shortcut, the QPointer reads null and this delete does
    // nothing.
    delete m_shortcut.data();
    delete m_globalHotkey;
}

void HotkeyBase::takeHotkey()
{
    const QKeySequence sequence = m_keySequence;
    // The hotkey is created unregistered. setRegistered(true) comes only after the previous hotkey
    // has been deleted.
    auto *hotkey = new QHotkey(sequence, false, this);
    // The previous registration goes before the new one asks for the same
    // combination.
    QHotkey *previous = m_globalHotkey;
    m_globalHotkey = hotkey;
    delete previous;
    hotkey->setRegistered(true);
    // The hotkey is the context object, so deleting it also drops this connection and no stale
    // trigger can follow.
    connect(
        hotkey, &QHotkey::activated, hotkey,
        [this] {
            qDebug() << "Actived";
            trigger();
        },
        Qt::DirectConnection);
}

void HotkeyBase::releaseHotkey()
{
    if (!m_globalHotkey)
        return;
    // Connections are dropped before unregistering, so nothing reaches trigger while the hotkey is
    // being torn down.
    QObject::disconnect(m_globalHotkey, nullptr, nullptr, nullptr);
    m_globalHotkey->setRegistered(false);
    delete m_globalHotkey;
    m_globalHotkey = nullptr;
}

std::optional<QMetaObject::Connection> HotkeyBase::makeShortcut(QWindow *window, Activation onActivated)
{
    const QKeySequence sequence = m_keySequence;
    if (!window)
        window = QGuiApplication::focusWindow();
    if (!window)
        return std::nullopt;
    auto *shortcut = new QShortcut(sequence, window);
    // ApplicationShortcut fires while any window of the program is active, not only the one that
    // owns the shortcut.
    shortcut->setContext(Qt::ApplicationShortcut);
    QShortcut *previous = m_shortcut.data();
    m_shortcut = shortcut;
    delete previous;
    // The lambda captures the sequence now, so a later setKeySequence does not change what
    // onActivated receives.
    return connect(
        shortcut, &QShortcut::activated, shortcut,
        [this, sequence, onActivated = std::move(onActivated)] {
            onActivated(sequence);
            trigger();
        },
        Qt::DirectConnection);
}

void HotkeyBase::releaseShortcut()
{
    if (!m_shortcut)
        return;
    m_shortcut->setEnabled(false);
    delete m_shortcut.data();
    m_shortcut = nullptr;
}
