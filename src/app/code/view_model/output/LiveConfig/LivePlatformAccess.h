#pragma once

#include "app/code/controller/live/OAuthBase.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace LivePlatform {
class LivePlatformManager;
}

// What the live list and its targets use of the live-platform manager, and
// nothing more: the manager signs in through the user's browser and talks to
// the platforms, so it is the boundary that tests script. The program's
// access forwards to LivePlatform::LivePlatformManager::getInstance. GUI
// thread only.
class LivePlatformAccess : public QObject
{
    Q_OBJECT
public:
    // The installed access, else the one over the process's manager.
    static LivePlatformAccess *instance();
    // An access over the manager, which must outlive it (tests install one
    // over a manager of their own).
    static std::unique_ptr<LivePlatformAccess> over(LivePlatform::LivePlatformManager *manager);
    // Tests: the access that objects made afterwards use; null restores the
    // manager's. The caller keeps ownership.
    static void setInstanceForTesting(LivePlatformAccess *access);

    using QObject::QObject;

    virtual QStringList platformDisplayNames() const = 0;
    virtual bool isLoggedIn(const QString &platform) const = 0;
    virtual bool needsRelogin(const QString &platform) const = 0;
    virtual void loginPlatform(const QString &platform) = 0;
    virtual void logoutPlatform(const QString &platform) = 0;
    virtual void requestStream(const QString &platform) = 0;
    virtual void refreshPlatformToken(const QString &platform) = 0;
    virtual LivePlatform::StreamInfo streamInfo(const QString &platform) const = 0;
    virtual QString userName(const QString &platform) const = 0;

signals:
    void sigPlatformLoginStarted(const QString &platform);
    void sigPlatformLoggedIn(const QString &platform, const QString &userName);
    void sigPlatformLoginFailed(const QString &platform, const QString &error);
    void sigStreamReady(const QString &platform, const QString &rtmpUrl, const QString &streamKey);
    void sigStreamFailed(const QString &platform, const QString &error);
};
