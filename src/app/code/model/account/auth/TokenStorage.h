#pragma once

#include "app/code/model/account/AccountTypes.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <mutex>
#include <optional>

// The account state that outlives a run: the refresh token and the cached
// user record, each in a file of the configuration folder's "account"
// folder, protected for the current user. Reports by return values and log
// warnings only.
class TokenStorage
{
public:
    TokenStorage();

    bool saveRefreshToken(const QString &token);
    QString loadRefreshToken();
    bool saveUserInfo(const UserInfo &user);
    std::optional<UserInfo> loadUserInfo();
    void clear();

    static QString accountFolder();
    static QString tokenFilePath();
    static QString userCacheFilePath();

private:
    bool writeEncryptedFile(const QString &path, const QJsonObject &object) const;
    QJsonObject readEncryptedFile(const QString &path);
    // Under the mutex: protects and writes; false, and the old file kept,
    // when either fails.
    bool protectAndWrite(const QString &path, const QByteArray &plain, const char *failure) const;
    QByteArray platformEncrypt(const QByteArray &plain) const;
    QByteArray platformDecrypt(const QByteArray &blob) const;
    // Replaces the file whole with mode 0600: a failed write keeps the old one.
    static bool writeFileAtomically(const QString &path, const QByteArray &bytes);

    mutable std::mutex m_mutex;
};
