/*
 * Bridges the account services to QML. AuthManager's user record fills the profile properties
 * through applyUserInfo and is cleared on logout or account deletion. ProfileManager's change
 * requests start with beginProfileRequest, which clears the last error and sets a busy flag that
 * each ProfileManager answer clears again. Failures become translation keys through
 * accountErrorKey, and only an avatar upload failure shows server text. Two timers run separate
 * countdowns for identifier and password codes, each started when ProfileManager reports its code
 * sent.
 */
#include "AccountVM.h"

#include "CodeCountdown.h"
#include "NotifyingSetter.h"
#include "app/code/model/account/ProfileManager.h"
#include "app/code/model/account/auth/AuthManager.h"
#include "app/code/model/account/region/RegionManager.h"
#include "app/code/model/rpc/RpcClient.h"
#include "frameworks/qt/tool/RemakeableInstance.h"

#include <QDebug>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {

// The key of a failure whose code has none of its own.
const QString kUnmappedErrorKey = QStringLiteral("AccountErrHttpInternalError");
// A change that needs the user record while none is held.
const QString kNoUserErrorKey = QStringLiteral("AccountErrUserTokenInvalid");

// The local path of a file: URL; empty for anything else.
QString localPathOf(const QString &text)
{
    return QUrl(text, QUrl::TolerantMode).toLocalFile();
}

} // namespace

AccountVM *AccountVM::getInstance()
{
    return remakeable::get<AccountVM>([] { return new AccountVM; });
}

void AccountVM::resetForTests()
{
    remakeable::drop<AccountVM>();
}

AccountVM::AccountVM()
{
    // Each code type has its own timer and counter, so the two countdowns run independently. The
    // timeout lambda passes the counter to code_countdown::tick, which reports each value through
    // the setter so the NOTIFY signal fires.
    m_identifierTimer = code_countdown::makeTimer(this, QStringLiteral("identifierCountdownTimer"));
    connect(m_identifierTimer, &QTimer::timeout, this, [this] {
        code_countdown::tick(m_identifierTimer, m_identifierSmsCountdown,
                             [this](int value) { setIdentifierSmsCountdown(value); });
    });
    m_passwordTimer = code_countdown::makeTimer(this, QStringLiteral("passwordCountdownTimer"));
    connect(m_passwordTimer, &QTimer::timeout, this, [this] {
        code_countdown::tick(m_passwordTimer, m_passwordSmsCountdown,
                             [this](int value) { setPasswordSmsCountdown(value); });
    });
    // This must come after both timers exist, because the code-sent handlers connected there
    // restart them.
    connectSignals();
}

void AccountVM::connectSignals()
{
    AuthManager *auth = AuthManager::getInstance();
    connect(auth, &AuthManager::userInfoUpdated, this, &AccountVM::onUserInfoUpdated);
    connect(auth, &AuthManager::logoutCompleted, this, &AccountVM::onLogoutCompleted);
    connect(auth, &AuthManager::accountDeleted, this, &AccountVM::onAccountDeleted);
    connect(auth, &AuthManager::stateChanged, this, &AccountVM::onStateChanged);
    // The failures of the sign-in, registration and code flows end here too;
    // they leave the profile's busy flag alone.
    for (const auto failure : {&AuthManager::loginFailed, &AuthManager::registerFailed, &AuthManager::resetCodeFailed,
                               &AuthManager::resetPasswordFailed, &AuthManager::smsCodeFailed,
                               &AuthManager::emailCodeFailed})
        connect(auth, failure, this, &AccountVM::applyError);

    ProfileManager *profile = ProfileManager::getInstance();
    // The busy flag is cleared first, and then the countdown for resending the code starts.
    connect(profile, &ProfileManager::codeSentForIdentifier, this, [this] {
        setIsProfileUpdating(false);
        startIdentifierCountdown();
    });
    connect(profile, &ProfileManager::codeSentForPassword, this, [this] {
        setIsProfileUpdating(false);
        startPasswordCountdown();
    });
    for (const auto failure : {&ProfileManager::codeFailed, &ProfileManager::identifierChangeFailed,
                               &ProfileManager::passwordChangeFailed, &ProfileManager::profileUpdateFailed}) {
        // Unlike the AuthManager failures above, these also clear the busy flag before the error
        // key is set.
        connect(profile, failure, this, [this](const AuthError &error) {
            setIsProfileUpdating(false);
            applyError(error);
        });
    }
    // A change made: the record is fetched again, and the fields follow
    // when it arrives.
    const auto succeeded = [this](void (AccountVM::*announce)()) {
        // Passing the signal as a pointer to member lets one helper serve all three successes.
        // Each closure clears the busy flag, asks for the fresh record, and then emits its own
        // success signal.
        return [this, announce] {
            setIsProfileUpdating(false);
            AuthManager::getInstance()->fetchUserProfile();
            emit(this->*announce)();
        };
    };
    connect(profile, &ProfileManager::identifierChanged, this, succeeded(&AccountVM::identifierChangeSucceeded));
    connect(profile, &ProfileManager::passwordChanged, this, succeeded(&AccountVM::passwordChangeSucceeded));
    connect(profile, &ProfileManager::profileUpdated, this, succeeded(&AccountVM::profileUpdateSucceeded));
    // The one failure whose server text is shown.
    connect(profile, &ProfileManager::avatarUploadFailed, this, [this](const QString &errorMsg) {
        setIsProfileUpdating(false);
        // The key is cleared so the view shows this raw text and not a translated key from an
        // earlier failure.
        setErrorMessageKey(QString());
        setErrorMessage(errorMsg);
    });

    // Restored from the user cache at start-up, possibly before the session
    // is confirmed.
    if (const std::optional<UserInfo> user = auth->currentUser()) {
        qInfo().nospace().noquote() << "[AccountVM] cached user loaded userId=" << user->userId
                                    << " nickname=" << user->nickname << " headimg=" << user->headimg
                                    << " email=" << user->email << " phone=" << user->phone
                                    << " gender=" << user->gender << " country=" << user->country
                                    << " gmail=" << user->gmail << " region=" << int(user->region)
                                    << " authMethod=" << int(user->authMethod) << " hobbies=" << user->hobbies
                                    << " hobbiesCfg=" << user->hobbiesCfg;
        // This marks the account as logged in. A later stateChanged to any state other than
        // LoggedIn turns isLoggedIn off again, but the fields stay filled.
        applyUserInfo(*user);
    }
}

bool AccountVM::isDomestic() const
{
    const IRegionProvider *provider = RegionManager::getInstance()->provider();
    // With no provider this returns false, the same as a global region.
    return provider && !provider->isGlobal();
}

void AccountVM::setIsLoggedIn(bool value)
{
    setNotifying(this, m_isLoggedIn, value, &AccountVM::isLoggedInChanged);
}

void AccountVM::setUserId(const QString &value)
{
    setNotifying(this, m_userId, value, &AccountVM::userIdChanged);
}

void AccountVM::setNickname(const QString &value)
{
    setNotifying(this, m_nickname, value, &AccountVM::nicknameChanged);
}

void AccountVM::setHeadimg(const QString &value)
{
    setNotifying(this, m_headimg, value, &AccountVM::headimgChanged);
}

void AccountVM::setEmail(const QString &value)
{
    setNotifying(this, m_email, value, &AccountVM::emailChanged);
}

void AccountVM::setPhone(const QString &value)
{
    setNotifying(this, m_phone, value, &AccountVM::phoneChanged);
}

void AccountVM::setGender(int value)
{
    setNotifying(this, m_gender, value, &AccountVM::genderChanged);
}

void AccountVM::setCountry(const QString &value)
{
    setNotifying(this, m_country, value, &AccountVM::countryChanged);
}

void AccountVM::setGmail(const QString &value)
{
    setNotifying(this, m_gmail, value, &AccountVM::gmailChanged);
}

void AccountVM::setAuthMethod(int value)
{
    setNotifying(this, m_authMethod, value, &AccountVM::authMethodChanged);
}

void AccountVM::setHobbies(const QStringList &value)
{
    setNotifying(this, m_hobbies, value, &AccountVM::hobbiesChanged);
}

void AccountVM::setHobbiesCfg(const QStringList &value)
{
    setNotifying(this, m_hobbiesCfg, value, &AccountVM::hobbiesCfgChanged);
}

void AccountVM::setErrorMessage(const QString &value)
{
    setNotifying(this, m_errorMessage, value, &AccountVM::errorMessageChanged);
}

void AccountVM::setErrorMessageKey(const QString &value)
{
    setNotifying(this, m_errorMessageKey, value, &AccountVM::errorMessageKeyChanged);
}

void AccountVM::setIsProfileUpdating(bool value)
{
    setNotifying(this, m_isProfileUpdating, value, &AccountVM::isProfileUpdatingChanged);
}

void AccountVM::setIdentifierSmsCountdown(int value)
{
    setNotifying(this, m_identifierSmsCountdown, value, &AccountVM::identifierSmsCountdownChanged);
}

void AccountVM::setPasswordSmsCountdown(int value)
{
    setNotifying(this, m_passwordSmsCountdown, value, &AccountVM::passwordSmsCountdownChanged);
}

void AccountVM::logout()
{
    AuthManager::getInstance()->logout();
}

void AccountVM::deleteAccount()
{
    // Only the confirmation request is emitted; no deletion is asked of AuthManager here.
    emit accountDeleteConfirm();
}

void AccountVM::refreshProfile()
{
    AuthManager::getInstance()->fetchUserProfile();
}

void AccountVM::navigateToLogin()
{
    emit showLoginPage();
}

void AccountVM::beginProfileRequest()
{
    // Both error fields are cleared before the busy flag is set, so the previous failure is not
    // shown while the new request runs.
    setErrorMessage(QString());
    setErrorMessageKey(QString());
    setIsProfileUpdating(true);
}

bool AccountVM::refuseWithoutUser()
{
    // A true result tells the caller to stop. The error key is set, and the busy flag is left as
    // it was.
    if (AuthManager::getInstance()->currentUser())
        return false;
    applyErrorKey(kNoUserErrorKey);
    return true;
}

void AccountVM::sendCodeForIdentifierChange(const QString &newValue)
{
    // No user check is made here, so the request goes straight to ProfileManager even without a
    // record. updateProfile and uploadAvatar do the same.
    beginProfileRequest();
    ProfileManager::getInstance()->sendCodeForIdentifierChange(newValue);
}

void AccountVM::sendCodeForPasswordReset()
{
    // The check comes before beginProfileRequest. If it came after, a refused request would leave
    // the busy flag on with no answer coming to clear it.
    if (refuseWithoutUser())
        return;
    beginProfileRequest();
    ProfileManager::getInstance()->sendCodeForPasswordReset();
}

void AccountVM::changeIdentifier(const QString &newValue, const QString &code)
{
    if (refuseWithoutUser())
        return;
    beginProfileRequest();
    ProfileManager::getInstance()->changeIdentifier(newValue, code);
}

void AccountVM::changePassword(const QString &newPassword, const QString &code)
{
    if (refuseWithoutUser())
        return;
    beginProfileRequest();
    ProfileManager::getInstance()->changePassword(newPassword, code);
}

void AccountVM::updateProfile(const QString &username, const QString &headimg, int gender)
{
    beginProfileRequest();
    ProfileManager::getInstance()->updateProfile(username, headimg, gender);
}

void AccountVM::uploadAvatar(const QString &filePath)
{
    beginProfileRequest();
    const QString localPath = localPathOf(filePath);
    // A file URL is turned into its path, and any other text is passed on unchanged. For example,
    // "/tmp/a.png" gives an empty localPath, so "/tmp/a.png" itself is uploaded.
    ProfileManager::getInstance()->uploadAvatar(localPath.isEmpty() ? filePath : localPath);
}

void AccountVM::selectAndUploadAvatar()
{
    // The first pick opens the user's Pictures folder. Later picks open the folder of the last
    // accepted file, which is held only in memory.
    const QString folder = m_lastAvatarDir.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                               : m_lastAvatarDir;
    emit sigRequestSelectAvatar(QUrl::fromLocalFile(folder).toString());
}

void AccountVM::applyAvatarFilePath(const QString &urlString)
{
    const QString localPath = localPathOf(urlString);
    // A non-file URL is ignored with no error and no busy flag. The folder is remembered before
    // the upload starts, and avatarSelected carries the normalized file URL.
    if (localPath.isEmpty())
        return;
    m_lastAvatarDir = QFileInfo(localPath).absolutePath();
    emit avatarSelected(QUrl::fromLocalFile(localPath).toString());
    uploadAvatar(localPath);
}

void AccountVM::applyError(const AuthError &error)
{
    // An empty key from accountErrorKey is logged with the code and the raw message, then replaced
    // by kUnmappedErrorKey, so the view always gets a non-empty key.
    QString key = accountErrorKey(error.code);
    if (key.isEmpty()) {
        qWarning() << "[AccountVM] applyError unmapped code:" << error.code << "raw:" << error.message;
        key = kUnmappedErrorKey;
    }
    applyErrorKey(key);
}

// Only the key reaches the user: the server's text is never shown for
// these failures.
void AccountVM::applyErrorKey(const QString &key)
{
    setErrorMessageKey(key);
    setErrorMessage(QString());
}

void AccountVM::applyUserInfo(const UserInfo &user)
{
    // isLoggedIn is set before the fields, so its change handlers run before any field is filled.
    setIsLoggedIn(true);
    setUserId(user.userId);
    setNickname(user.nickname);
    setHeadimg(user.headimg);
    setEmail(user.email);
    setPhone(user.phone);
    setGender(user.gender);
    setCountry(user.country);
    setGmail(user.gmail);
    setAuthMethod(int(user.authMethod));
    setHobbies(user.hobbies);
    setHobbiesCfg(user.hobbiesCfg);
}

void AccountVM::clearUserInfo()
{
    setIsLoggedIn(false);
    setUserId(QString());
    setNickname(QString());
    setHeadimg(QString());
    setEmail(QString());
    setPhone(QString());
    // Gender and authMethod go back to 0 and the lists to empty, matching a record that has none
    // set.
    setGender(0);
    setCountry(QString());
    setGmail(QString());
    setAuthMethod(0);
    setHobbies(QStringList());
    setHobbiesCfg(QStringList());
}

void AccountVM::startIdentifierCountdown()
{
    // restart receives the setter, so each value it writes raises passwordSmsCountdownChanged or
    // identifierSmsCountdownChanged for QML.
    code_countdown::restart(m_identifierTimer, [this](int value) { setIdentifierSmsCountdown(value); });
}

void AccountVM::startPasswordCountdown()
{
    code_countdown::restart(m_passwordTimer, [this](int value) { setPasswordSmsCountdown(value); });
}

void AccountVM::onUserInfoUpdated(const UserInfo &user)
{
    applyUserInfo(user);
}

void AccountVM::onLogoutCompleted()
{
    clearUserInfo();
}

void AccountVM::onAccountDeleted()
{
    clearUserInfo();
}

void AccountVM::onStateChanged(AuthState newState, AuthState)
{
    // The old state is ignored, and only LoggedIn sets true. The profile fields are cleared only
    // by the logout and deletion handlers, not here.
    setIsLoggedIn(newState == AuthState::LoggedIn);
}
