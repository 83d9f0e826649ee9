#include "QHotkey.h"

#include "QHotkey_p.h"

#include <QCoreApplication>
#include <QGlobalStatic>
#include <QGuiApplication>

namespace {

using qhotkey::Backend;
using qhotkey::NativeKey;

// Any platform but X11: no program may take keys from the others.
class NullBackend final : public Backend
{
public:
    std::optional<NativeKey> nativeKey(Qt::Key, Qt::KeyboardModifiers) override { return std::nullopt; }
    bool grab(const NativeKey &) override { return false; }
    void ungrab(const NativeKey &) override {}
};

// The combinations the process holds, each with its one hotkey.
class Registry
{
public:
    bool holds(const QHotkey *hotkey) const { return m_byHotkey.contains(hotkey); }

    bool take(QHotkey *hotkey, const QKeySequence &sequence)
    {
        if (sequence.count() != 1)
            return false;
        const QKeyCombination combination = sequence[0];
        const Qt::Key key = combination.key();
        if (key == Qt::Key(0) || key == Qt::Key_unknown)
            return false;
        Backend &windowSystem = backend();
        const std::optional<NativeKey> native = windowSystem.nativeKey(key, combination.keyboardModifiers());
        if (!native || m_held.contains(*native) || !windowSystem.grab(*native))
            return false;
        m_held.insert(*native, hotkey);
        m_byHotkey.insert(hotkey, *native);
        return true;
    }

    void release(const QHotkey *hotkey)
    {
        const auto found = m_byHotkey.constFind(hotkey);
        if (found == m_byHotkey.cend())
            return;
        const NativeKey native = *found;
        m_byHotkey.erase(found);
        m_held.remove(native);
        if (m_backend)
            m_backend->ungrab(native);
    }

    // A press of a held combination goes to its hotkey.
    bool dispatch(const NativeKey &native)
    {
        QHotkey *hotkey = m_held.value(native);
        if (!hotkey)
            return false;
        emit hotkey->activated();
        return true;
    }

    // The application object goes, and its connection to the window system
    // with every grab of the process.
    void forgetWindowSystem()
    {
        m_backend.reset();
        m_held.clear();
        m_byHotkey.clear();
    }

private:
    Backend &backend();

    std::unique_ptr<Backend> m_backend;
    QHash<NativeKey, QHotkey *> m_held;
    QHash<const QHotkey *, NativeKey> m_byHotkey;
};

Q_GLOBAL_STATIC(Registry, registry)

void forgetWindowSystemAtExit()
{
    if (!registry.isDestroyed())
        registry->forgetWindowSystem();
}

Backend &Registry::backend()
{
    if (m_backend)
        return *m_backend;
    // Without an application object there is no window system to ask.
    static NullBackend withoutApplication;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return withoutApplication;
    m_backend = qhotkey::createX11Backend([](const NativeKey &native) {
        return !registry.isDestroyed() && registry->dispatch(native);
    });
    if (!m_backend)
        m_backend = std::make_unique<NullBackend>();
    // Runs while the application object still has its window system.
    qAddPostRoutine(forgetWindowSystemAtExit);
    return *m_backend;
}

} // namespace

QHotkey::QHotkey(const QKeySequence &shortcut, bool autoRegister, QObject *parent)
    : QObject(parent)
    , m_shortcut(shortcut)
{
    if (autoRegister)
        setRegistered(true);
}

QHotkey::~QHotkey()
{
    setRegistered(false);
}

bool QHotkey::isRegistered() const
{
    return !registry.isDestroyed() && registry->holds(this);
}

bool QHotkey::setRegistered(bool registered)
{
    if (registry.isDestroyed())
        return false;
    Registry &table = *registry;
    if (!registered)
        table.release(this);
    else if (!table.holds(this))
        table.take(this, m_shortcut);
    return table.holds(this);
}
