#pragma once

#include "app/code/model/account/AccountTypes.h"

#include <QObject>
#include <QString>

class AuthApiClient;

// The changes a signed-in user makes to the account: the bound phone number
// or e-mail address, the password, the profile and the avatar. Reads the
// session from the account manager at each call and keeps no copy of the
// profile; every outcome arrives later as one of the operation's two
// signals. GUI thread.
class ProfileManager : public QObject
{
    Q_OBJECT
public:
    static ProfileManager *getInstance();

    void sendCodeForIdentifierChange(const QString &newIdentifier);
    void changeIdentifier(const QString &newIdentifier, const QString &code);
    void sendCodeForPasswordReset();
    void changePassword(const QString &newPassword, const QString &code);
    void updateProfile(const QString &nickname, const QString &headimg, int gender);
    void uploadAvatar(const QString &filePath);

    static constexpr int kAvatarUploadTimeoutMs = 30000;

signals:
    void codeSentForIdentifier();
    void codeSentForPassword();
    void codeFailed(const AuthError &error);
    void identifierChanged();
    void identifierChangeFailed(const AuthError &error);
    void passwordChanged();
    void passwordChangeFailed(const AuthError &error);
    void profileUpdated();
    void profileUpdateFailed(const AuthError &error);
    void avatarUploadFailed(const QString &errorMsg);

private:
    ProfileManager();

    // The domestic region keys accounts by phone number; the global region,
    // and no region at all, by e-mail address.
    static bool usesPhone();
    void sendProfileUpdate(int userId, const QString &token, const QString &nickname, const QString &headimg,
                           int gender);

    // A 401 on these calls reaches the caller only as the failure signal:
    // nothing listens to the client's unauthorisedReceived.
    AuthApiClient *apiClient_ = nullptr;
};
