/*
 * Carries out account changes for the signed-in user by reading the user ID, access token and user
 * record from AuthManager at the moment of each call. It passes them to a private AuthApiClient
 * and turns each callback into a signal. Whether the account is keyed by phone or e-mail is
 * decided again on every call from the region. Changing the bound identifier or the password takes
 * two calls in order: one sends a code, and a later one carries that code. An avatar change is an
 * upload through FileUploader, followed by a profile update that sets the URL it returns.
 */
#include "ProfileManager.h"

#include "app/code/model/account/auth/AuthApiClient.h"
#include "app/code/model/account/auth/AuthManager.h"
#include "app/code/model/account/region/RegionManager.h"
#include "app/code/model/rpc/FileUploader.h"

namespace {

const QString kUploadAvatarMethod = QStringLiteral("user.uploadAvatar");

// Returns the value the account is bound to now, which the service receives as the old identifier;
// an empty field is passed on as empty.
QString currentIdentifier(const UserInfo &user, bool phone)
{
    return phone ? user.phone : user.email;
}

} // namespace

ProfileManager *ProfileManager::getInstance()
{
    // Built on first use and kept for the life of the program; apiClient_ is its child, so the
    // client lives as long.
    static ProfileManager instance;
    return &instance;
}

ProfileManager::ProfileManager()
    : apiClient_(new AuthApiClient(this))
{
}

bool ProfileManager::usesPhone()
{
    const IRegionProvider *provider = RegionManager::getInstance()->provider();
    return provider && !provider->isGlobal();
}

// The code goes to the new phone number or address, not the old one, and no signed-in user is
// needed to send it.
void ProfileManager::sendCodeForIdentifierChange(const QString &newIdentifier)
{
    auto onSuccess = [this](const QJsonObject &) { emit codeSentForIdentifier(); };
    auto onFailure = [this](const AuthError &error) { emit codeFailed(error); };
    if (usesPhone())
        apiClient_->sendBindPhoneCode(newIdentifier, onSuccess, onFailure);
    else
        apiClient_->sendBindEmailCode(newIdentifier, onSuccess, onFailure);
}

void ProfileManager::changeIdentifier(const QString &newIdentifier, const QString &code)
{
    AuthManager *auth = AuthManager::getInstance();
    const std::optional<UserInfo> user = auth->currentUser();
    // With no signed-in user nothing is sent and no signal is emitted, here and in the two methods
    // below that share this check.
    if (!user)
        return;
    const bool phone = usesPhone();
    auto onSuccess = [this](const QJsonObject &) { emit identifierChanged(); };
    auto onFailure = [this](const AuthError &error) { emit identifierChangeFailed(error); };
    // The old identifier comes from the current record and the new one from the caller, with the
    // code that was sent to it.
    if (phone)
        apiClient_->bindNewPhone(auth->currentUserId(), auth->accessToken(), currentIdentifier(*user, phone),
                                 newIdentifier, code, onSuccess, onFailure);
    else
        apiClient_->bindNewEmail(auth->currentUserId(), auth->accessToken(), currentIdentifier(*user, phone),
                                 newIdentifier, code, onSuccess, onFailure);
}

// The reset code goes to the identifier the account has now, by SMS or e-mail as usesPhone
// decides.
void ProfileManager::sendCodeForPasswordReset()
{
    const std::optional<UserInfo> user = AuthManager::getInstance()->currentUser();
    if (!user)
        return;
    const bool phone = usesPhone();
    apiClient_->sendPasswordResetCode(
        currentIdentifier(*user, phone), phone, [this](const QJsonObject &) { emit codeSentForPassword(); },
        [this](const AuthError &error) { emit codeFailed(error); });
}

void ProfileManager::changePassword(const QString &newPassword, const QString &code)
{
    AuthManager *auth = AuthManager::getInstance();
    const std::optional<UserInfo> user = auth->currentUser();
    if (!user)
        return;
    const bool phone = usesPhone();
    apiClient_->resetPassword(
        auth->currentUserId(), auth->accessToken(), currentIdentifier(*user, phone), phone, newPassword, code,
        [this](const QJsonObject &) { emit passwordChanged(); },
        [this](const AuthError &error) { emit passwordChangeFailed(error); });
}

// Nothing checks for a session: when signed out, the request goes with user ID 0 and an empty
// token.
void ProfileManager::updateProfile(const QString &nickname, const QString &headimg, int gender)
{
    AuthManager *auth = AuthManager::getInstance();
    sendProfileUpdate(auth->currentUserId(), auth->accessToken(), nickname, headimg, gender);
}

void ProfileManager::sendProfileUpdate(int userId, const QString &token, const QString &nickname,
                                       const QString &headimg, int gender)
{
    apiClient_->updateProfile(
        userId, token, nickname, headimg, gender, [this](const QJsonObject &) { emit profileUpdated(); },
        [this](const AuthError &error) { emit profileUpdateFailed(error); });
}

void ProfileManager::uploadAvatar(const QString &filePath)
{
    AuthManager *auth = AuthManager::getInstance();
    const int userId = auth->currentUserId();
    // The ID and token are taken once here and reused for the profile update after the upload, so
    // both steps carry the session that started them.
    const QString token = auth->accessToken();
    const QString apiHost = RegionManager::getInstance()->apiHost();

    FileUploader::upload(
        apiHost, kUploadAvatarMethod, userId, token, filePath,
        [this, userId, token](const QString &url) {
            // The record as it is now: it may have changed, or gone, meanwhile.
            const std::optional<UserInfo> user = AuthManager::getInstance()->currentUser();
            // Only headimg changes; nickname and gender are resent from the current record, or as
            // empty and 0 if nobody is signed in now. A failed update arrives as
            // profileUpdateFailed, not avatarUploadFailed.
            sendProfileUpdate(userId, token, user ? user->nickname : QString(), url, user ? user->gender : 0);
        },
        [this](const QString &message) { emit avatarUploadFailed(message); }, kAvatarUploadTimeoutMs);
}
