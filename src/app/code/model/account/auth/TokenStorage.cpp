/*
 * Keeps the refresh token and the cached user record in two files of the configuration folder's
 * "account" folder. Every write goes through protectAndWrite, which encrypts with the platform
 * data protection and then replaces the file atomically with owner-only permissions. Reads decrypt
 * the file and give an empty value when the file is missing or decryption fails. One mutex
 * serialises the file work, taken either by each public method or by the helper it calls.
 */
#include "TokenStorage.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/account/DataProtection.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

TokenStorage::TokenStorage()
{
    // The folder is made once here, so later saves can write directly. A failure to create it
    // shows up only as failed writes.
    QDir().mkpath(accountFolder());
}

QString TokenStorage::accountFolder()
{
    QString config = FileStoreManager::getConfigPath();
    // Drops one trailing slash, so "/cfg/" and "/cfg" both give "/cfg/account".
    if (config.endsWith('/'))
        config.chop(1);
    return config + QStringLiteral("/account");
}

QString TokenStorage::tokenFilePath()
{
    return accountFolder() + QStringLiteral("/auth_token.dat");
}

QString TokenStorage::userCacheFilePath()
{
    return accountFolder() + QStringLiteral("/user_cache.dat");
}

bool TokenStorage::writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Owner read and write only, set before any bytes reach the file.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write returns without commit, and QSaveFile then discards its temporary file, so the
    // old file stays.
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

bool TokenStorage::saveRefreshToken(const QString &token)
{
    // The path is built before the lock is taken; only the encrypt and write run under it.
    const QString path = tokenFilePath();
    std::lock_guard lock(m_mutex);
    return protectAndWrite(path, token.toUtf8(), "[TokenStorage] failed to save refresh token:");
}

bool TokenStorage::protectAndWrite(const QString &path, const QByteArray &plain, const char *failure) const
{
    const QByteArray blob = platformEncrypt(plain);
    // An empty blob means encryption failed, which platformEncrypt has already logged. No file is
    // touched.
    if (blob.isEmpty())
        return false;
    if (!writeFileAtomically(path, blob)) {
        qWarning() << failure << path;
        return false;
    }
    return true;
}

QString TokenStorage::loadRefreshToken()
{
    std::lock_guard lock(m_mutex);
    QFile file(tokenFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray blob = file.readAll();
    file.close();
    // A missing file and a failed decryption both give an empty string, so callers cannot tell
    // them apart.
    return QString::fromUtf8(platformDecrypt(blob));
}

bool TokenStorage::saveUserInfo(const UserInfo &user)
{
    return writeEncryptedFile(userCacheFilePath(), user.toJson());
}

std::optional<UserInfo> TokenStorage::loadUserInfo()
{
    const QJsonObject object = readEncryptedFile(userCacheFilePath());
    // An empty object covers a missing file, a failed decryption, JSON that is not an object and a
    // stored empty object alike.
    if (object.isEmpty())
        return std::nullopt;
    return UserInfo::fromJson(object);
}

void TokenStorage::clear()
{
    {
        // Each removal holds the mutex on its own. The lock is released between the two, so
        // another call can run between them.
        std::lock_guard lock(m_mutex);
        QFile::remove(tokenFilePath());
    }
    std::lock_guard lock(m_mutex);
    QFile::remove(userCacheFilePath());
}

bool TokenStorage::writeEncryptedFile(const QString &path, const QJsonObject &object) const
{
    std::lock_guard lock(m_mutex);
    // Compact JSON is what gets encrypted. readEncryptedFile parses it back after decryption.
    return protectAndWrite(path, QJsonDocument(object).toJson(QJsonDocument::Compact), "[TokenStorage] failed to write:");
}

QJsonObject TokenStorage::readEncryptedFile(const QString &path)
{
    std::lock_guard lock(m_mutex);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    const QByteArray blob = file.readAll();
    file.close();
    const QJsonDocument document = QJsonDocument::fromJson(platformDecrypt(blob));
    // Unparseable data or a JSON array gives an empty object, which loadUserInfo reads as no
    // cached user.
    return document.isObject() ? document.object() : QJsonObject();
}

QByteArray TokenStorage::platformEncrypt(const QByteArray &plain) const
{
    const std::optional<QByteArray> blob = vx::dataprotection::protect(plain);
    // An empty result counts as a failure too, matching the check in protectAndWrite.
    if (!blob || blob->isEmpty()) {
        qWarning() << "[TokenStorage] DPAPI encrypt failed";
        return QByteArray();
    }
    return *blob;
}

QByteArray TokenStorage::platformDecrypt(const QByteArray &blob) const
{
    const std::optional<QByteArray> plain = vx::dataprotection::unprotect(blob);
    // Only a missing result counts as failure here. An empty plaintext passes through unlogged.
    if (!plain) {
        qWarning() << "[TokenStorage] DPAPI decrypt failed";
        return QByteArray();
    }
    return *plain;
}
