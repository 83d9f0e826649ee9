#pragma once

// The live-platform boundary as a test scripts it: which platforms are
// signed in or need a new sign-in, their cached stream information and user
// names; every call is recorded as "call:platform", and the signals are
// emitted on demand. Signing out forgets the platform as the manager does;
// a sign-in only announces its start.

#include "app/code/view_model/output/LiveConfig/LivePlatformAccess.h"

#include <QMap>
#include <QSet>
#include <QStringList>

namespace tavro::test {

class ScriptedLivePlatform : public LivePlatformAccess
{
public:
    ScriptedLivePlatform() { LivePlatformAccess::setInstanceForTesting(this); }
    ~ScriptedLivePlatform() override { LivePlatformAccess::setInstanceForTesting(nullptr); }

    void signIn(const QString &platform, const QString &user = QString(), const QString &rtmpUrl = QString(),
                const QString &streamKey = QString())
    {
        m_signedIn.insert(platform.toLower());
        m_users.insert(platform.toLower(), user);
        m_streams.insert(platform.toLower(), {rtmpUrl, streamKey, QString()});
    }
    // Signed in once, but the token has expired: a new sign-in is due.
    void expire(const QString &platform)
    {
        m_signedIn.remove(platform.toLower());
        m_expired.insert(platform.toLower());
    }

    QStringList calls;

    QStringList platformDisplayNames() const override
    {
        return {"YouTube", "Twitch", "Facebook", "Kuaishou", "Douyin", "TikTok", "Instagram", "Twitter", "Trovo"};
    }
    bool isLoggedIn(const QString &platform) const override { return m_signedIn.contains(platform.toLower()); }
    bool needsRelogin(const QString &platform) const override { return m_expired.contains(platform.toLower()); }
    void loginPlatform(const QString &platform) override
    {
        record("loginPlatform", platform);
        emit sigPlatformLoginStarted(platform);
    }
    void logoutPlatform(const QString &platform) override
    {
        record("logoutPlatform", platform);
        m_signedIn.remove(platform.toLower());
        m_expired.remove(platform.toLower());
        m_streams.remove(platform.toLower());
    }
    void requestStream(const QString &platform) override { record("requestStream", platform); }
    void refreshPlatformToken(const QString &platform) override { record("refreshPlatformToken", platform); }
    LivePlatform::StreamInfo streamInfo(const QString &platform) const override
    {
        return m_streams.value(platform.toLower());
    }
    QString userName(const QString &platform) const override { return m_users.value(platform.toLower()); }

private:
    void record(const char *call, const QString &platform)
    {
        calls.append(QLatin1String(call) + QLatin1Char(':') + platform);
    }

    QSet<QString> m_signedIn;
    QSet<QString> m_expired;
    QMap<QString, QString> m_users;
    QMap<QString, LivePlatform::StreamInfo> m_streams;
};

} // namespace tavro::test
