/*
 * Shared helpers for the auth tests. They point the region manager at a FakeRpcService and build
 * protobuf reply bodies with the PbCodec writers for sign-in, profile and token-refresh calls.
 * They also perform a password sign-in and wait for it to succeed.
 */
#pragma once

#include "app/code/model/CloudSettings.h"
#include "app/code/model/account/region/RegionManager.h"
#include "app/code/model/rpc/PbCodec.h"

#include "app/code/model/account/auth/AuthManager.h"
#include "support/FakeRpcService.h"

#include <QByteArray>
#include <QSignalSpy>
#include <QString>
#include <QTest>

namespace tavro::test {

// Points the region manager's API host at the fake service (test mode), in
// the global edition or the domestic one.
inline void useFakeService(const FakeRpcService &service, bool domestic = false)
{
    RegionManager::setEditionForTesting(domestic);
    RegionManager::setReleaseModeForTesting(false);
    // Both the WAN and LAN test hosts point at the same fake service, and initialize runs after
    // they are set.
    CloudSettings::setValue(CloudSetting::WanTestHost, service.host());
    CloudSettings::setValue(CloudSetting::LanTestHost, service.host());
    RegionManager::getInstance()->initialize();
}

struct ReplyUser
{
    qint32 userId = 0;
    QString nickname;
    QString token;
    qint64 expiresTs = 0;
};

inline QByteArray userMessage(const ReplyUser &user)
{
    QByteArray out;
    // A zero user id or expiry leaves the field out of the message entirely; tests rely on an
    // expiry of 0 meaning no refresh is scheduled.
    if (user.userId)
        writePbVarintField(out, 1, quint32(user.userId));
    writePbStringField(out, 2, user.nickname);
    writePbStringField(out, 3, "user@example.org");
    writePbStringField(out, 4, "https://img.example.org/u.png");
    writePbVarintField(out, 5, 2);
    writePbStringField(out, 6, "DE");
    writePbStringField(out, 7, "hiking");
    // Writing field 7 twice yields a repeated field with two entries.
    writePbStringField(out, 7, "chess");
    writePbStringField(out, 10, user.token);
    if (user.expiresTs)
        writePbVarint64Field(out, 11, quint64(user.expiresTs));
    writePbStringField(out, 13, "+491700000");
    return out;
}

// Sign-in replies; user.getUserInfo replies have the same shape.
inline QByteArray loginReply(const ReplyUser &user, qint32 code = 0, const QString &message = QString())
{
    QByteArray out;
    // A code of 0 is left out, so the reply reads as success.
    if (code)
        writePbVarintField(out, 1, quint32(code));
    writePbStringField(out, 2, message);
    // The user record is nested as a length-delimited bytes field 3.
    writePbBytesField(out, 3, userMessage(user));
    return out;
}

// user.refreshUserToken replies.
inline QByteArray tokenReply(const QString &token, qint64 expiresTs, qint32 code = 0,
                             const QString &message = QString())
{
    QByteArray out;
    if (code)
        writePbVarintField(out, 1, quint32(code));
    writePbStringField(out, 2, message);
    writePbStringField(out, 3, token);
    if (expiresTs)
        writePbVarint64Field(out, 4, quint64(expiresTs));
    return out;
}

// Signs the account manager in with an e-mail password, answered with the
// user; true once it reports the sign-in.
inline bool signInWithEmail(FakeRpcService &service, const ReplyUser &user)
{
    // replyOnce answers only this sign-in; a later sign-in needs its own reply.
    service.replyOnce("login.loginWithEmailPwd", FakeRpcService::Reply::ok(loginReply(user)));
    LoginRequest request;
    request.method = AuthMethod::Email;
    request.email = "user@example.org";
    request.password = "pw";
    QSignalSpy succeeded(AuthManager::getInstance(), &AuthManager::loginSucceeded);
    AuthManager::getInstance()->login(request);
    return QTest::qWaitFor([&] { return succeeded.count() == 1; }, 10000);
}

} // namespace tavro::test
