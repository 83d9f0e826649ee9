/*
 * Supplies the live platform access used by the view models. By default it is an adapter that
 * forwards every query, command and signal to the LivePlatformManager singleton; tests can install
 * their own access instead. instance() prefers the installed access while it exists and otherwise
 * falls back to one adapter kept for the rest of the process.
 */
#include "LivePlatformAccess.h"

#include "app/code/controller/live/LivePlatformManager.h"

#include <QPointer>

namespace {

using LivePlatform::LivePlatformManager;

// Does not own the manager it wraps; the manager must outlive it.
class ManagerAccess final : public LivePlatformAccess
{
public:
    explicit ManagerAccess(LivePlatformManager *manager)
        : m_manager(manager)
    {
        // Signal-to-signal connections re-emit each manager signal as this interface's signal with
        // the same arguments.
        connect(m_manager, &LivePlatformManager::sigPlatformLoginStarted, this,
                &LivePlatformAccess::sigPlatformLoginStarted);
        connect(m_manager, &LivePlatformManager::sigPlatformLoggedIn, this, &LivePlatformAccess::sigPlatformLoggedIn);
        connect(m_manager, &LivePlatformManager::sigPlatformLoginFailed, this,
                &LivePlatformAccess::sigPlatformLoginFailed);
        connect(m_manager, &LivePlatformManager::sigStreamReady, this, &LivePlatformAccess::sigStreamReady);
        connect(m_manager, &LivePlatformManager::sigStreamFailed, this, &LivePlatformAccess::sigStreamFailed);
    }

    QStringList platformDisplayNames() const override { return m_manager->platformDisplayNames(); }
    bool isLoggedIn(const QString &platform) const override { return m_manager->isLoggedIn(platform); }
    bool needsRelogin(const QString &platform) const override { return m_manager->needsRelogin(platform); }
    void loginPlatform(const QString &platform) override { m_manager->loginPlatform(platform); }
    void logoutPlatform(const QString &platform) override { m_manager->logoutPlatform(platform); }
    void requestStream(const QString &platform) override { m_manager->requestStream(platform); }
    void refreshPlatformToken(const QString &platform) override { m_manager->refreshPlatformToken(platform); }
    LivePlatform::StreamInfo streamInfo(const QString &platform) const override
    {
        return m_manager->streamInfo(platform);
    }
    QString userName(const QString &platform) const override { return m_manager->userName(platform); }

private:
    LivePlatformManager *m_manager;
};

// A QPointer reads null once the installed access is destroyed, so instance() falls back to the
// default instead of returning a dangling pointer.
QPointer<LivePlatformAccess> &installed()
{
    static QPointer<LivePlatformAccess> access;
    return access;
}

} // namespace

LivePlatformAccess *LivePlatformAccess::instance()
{
    if (LivePlatformAccess *access = installed())
        return access;
    // Made on the first fallback call and bound to the manager singleton; it lives until the
    // program exits.
    static ManagerAccess managerAccess(LivePlatformManager::getInstance());
    return &managerAccess;
}

// Returns a new adapter owned by the caller, wrapping whichever manager is given.
std::unique_ptr<LivePlatformAccess> LivePlatformAccess::over(LivePlatformManager *manager)
{
    return std::make_unique<ManagerAccess>(manager);
}

// Passing nullptr returns instance() to the default adapter.
void LivePlatformAccess::setInstanceForTesting(LivePlatformAccess *access)
{
    installed() = access;
}
