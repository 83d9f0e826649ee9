/*
 * Holds the signed-in session: the token, the user record and the AuthState, each behind its own
 * read-write lock. Startup restores a session from TokenStorage by refreshing the stored token.
 * Login and refresh replies pass through applyAuthResponse, which fills both memory and storage. A
 * single-shot timer refreshes the token ahead of expiry, and a 401 seen by the client triggers a
 * refresh at once. Asynchronous callbacks capture m_session and ignore their reply once
 * clearSession or resetForTests has moved it on, so an ended session cannot write into a new one.
 */
#include "AuthManager.h"

#include "AuthApiClient.h"
#include "TokenStorage.h"
#include "app/code/model/AppConfig.h"
#include "app/code/model/account/auth/oauth/AppleOAuthHandler.h"
#include "app/code/model/account/auth/oauth/GoogleOAuthHandler.h"
#include "frameworks/qt/tool/WallClock.h"

#include <QDebug>
#include <QJsonObject>
#include <QTimer>

namespace {

// A refresh is aimed this long before the token expires.
constexpr qint64 kRefreshLeadSecs = 300;
// The timer counts milliseconds in 32 bits: longer waits go in steps.
constexpr qint64 kDefaultMaxRefreshWaitMs = 24LL * 3600 * 1000;
// Test override for the step length; empty means the 24-hour default. It is one value for the
// whole program, as the manager is a singleton.
std::optional<qint64> g_maxRefreshWaitMs;

// Below Qt's first HTTP error number the call never reached the service:
// no connection, no host, a time-out, a TLS failure.
bool neverReachedService(const AuthError &error)
{
    return error.code > 0 && error.code < 200;
}

} // namespace

AuthManager *AuthManager::getInstance()
{
    static AuthManager instance;
    return &instance;
}

// The timer is single-shot: each scheduleTokenRefresh starts it once, and each expiry decides
// whether to refresh or to wait another step.
AuthManager::AuthManager()
    : m_apiClient(new AuthApiClient(this))
    , m_tokenStorage(std::make_unique<TokenStorage>())
    , m_refreshTimer(new QTimer(this))
{
    m_refreshTimer->setSingleShot(true);
    connect(m_refreshTimer, &QTimer::timeout, this, &AuthManager::onTokenRefreshTimer);
    connect(m_apiClient, &AuthApiClient::unauthorizedReceived, this, &AuthManager::onUnauthorizedReceived);
}

AuthManager::~AuthManager()
{
    // A handler destroyed with the manager must not reach back into it.
    if (m_oauthHandler)
        m_oauthHandler->disconnect(this);
}

void AuthManager::setMaxRefreshWaitForTesting(std::optional<qint64> ms)
{
    g_maxRefreshWaitMs = ms;
}

// Milliseconds until the pending refresh step, or -1 when none is scheduled.
int AuthManager::refreshWaitForTesting() const
{
    return m_refreshTimer->isActive() ? m_refreshTimer->remainingTime() : -1;
}

// Puts the singleton back to its starting state without emitting stateChanged, since m_state is
// written directly. Raising m_session makes callbacks from calls already in flight drop their
// replies.
void AuthManager::resetForTests()
{
    g_maxRefreshWaitMs.reset();
    AuthManager *manager = getInstance();
    if (manager->m_oauthHandler) {
        manager->m_oauthHandler->disconnect(manager);
        manager->m_oauthHandler->cancel();
        manager->m_oauthHandler->deleteLater();
        manager->m_oauthHandler = nullptr;
    }
    manager->m_refreshTimer->stop();
    manager->m_refreshWaitCapped = false;
    {
        QWriteLocker locker(&manager->m_tokenLock);
        manager->m_token = TokenInfo();
    }
    {
        QWriteLocker locker(&manager->m_userLock);
        manager->m_user.reset();
    }
    manager->m_currentAuthMethod = AuthMethod::Phone;
    ++manager->m_session;
    QWriteLocker locker(&manager->m_stateLock);
    manager->m_state = AuthState::Initial;
}

// Does nothing, and emits nothing, when the state is unchanged. The signal is sent after the lock
// is released, so slots can call state() or setState() themselves.
void AuthManager::setState(AuthState state)
{
    AuthState old;
    {
        QWriteLocker locker(&m_stateLock);
        if (m_state == state)
            return;
        old = m_state;
        m_state = state;
    }
    emit stateChanged(state, old);
    qInfo() << "[AuthManager] state:" << int(old) << "->" << int(state);
}

AuthState AuthManager::state() const
{
    QReadLocker locker(&m_stateLock);
    return m_state;
}

bool AuthManager::isLoggedIn() const
{
    return state() == AuthState::LoggedIn;
}

QString AuthManager::accessToken() const
{
    QReadLocker locker(&m_tokenLock);
    return m_token.accessToken;
}

std::optional<UserInfo> AuthManager::currentUser() const
{
    QReadLocker locker(&m_userLock);
    return m_user;
}

// Returns 0 when no user is held or userId is not a decimal integer: "1024" gives 1024, and "" or
// "abc" gives 0.
int AuthManager::currentUserId() const
{
    QReadLocker locker(&m_userLock);
    if (!m_user)
        return 0;
    bool ok = false;
    const int id = m_user->userId.toInt(&ok, 10);
    return ok ? id : 0;
}

// Returns an empty map, not an empty Bearer header, when there is no access token.
QMap<QString, QString> AuthManager::authHeaders() const
{
    const QString token = accessToken();
    if (token.isEmpty())
        return {};
    return {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}};
}

// With the account feature off, the state goes to LoggedOut and stored tokens are left as they
// are.
void AuthManager::initialize()
{
    if (!AppConfig::getInstance()->isAccountOpen()) {
        setState(AuthState::LoggedOut);
        qInfo() << "[AuthManager] isAccountOpen=false, skip session restore";
        return;
    }
    tryRestoreSession();
}

// The cached user is loaded before the refresh, so currentUserId() sends the stored ID; without a
// cache the refresh goes with ID 0. A refresh reply carries only a token, so the cached record
// stays until fetchUserProfile replaces it.
void AuthManager::tryRestoreSession()
{
    const QString stored = m_tokenStorage->loadRefreshToken();
    if (stored.isEmpty()) {
        setState(AuthState::LoggedOut);
        qInfo() << "[AuthManager] no stored token, state -> LoggedOut";
        return;
    }
    if (const std::optional<UserInfo> cached = m_tokenStorage->loadUserInfo()) {
        {
            QWriteLocker locker(&m_userLock);
            m_user = cached;
        }
        m_currentAuthMethod = cached->authMethod;
    }
    setState(AuthState::Refreshing);
    m_apiClient->refreshToken(
        currentUserId(), stored,
        [this, session = m_session](const QJsonObject &reply) {
            if (session != m_session)
                return;
            applyAuthResponse(reply);
            setState(AuthState::LoggedIn);
            if (const std::optional<UserInfo> user = currentUser()) {
                emit userInfoUpdated(*user);
                emit loginSucceeded(*user);
            }
            scheduleTokenRefresh();
            fetchUserProfile();
            qInfo() << "[AuthManager] session restored successfully";
        },
        [this, session = m_session](const AuthError &error) {
            if (session != m_session)
                return;
            // Unreachable service: the stored session stays for the next start.
            if (!neverReachedService(error))
                m_tokenStorage->clear();
            {
                QWriteLocker locker(&m_userLock);
                m_user.reset();
            }
            setState(AuthState::LoggedOut);
            qWarning() << "[AuthManager] session restore failed:" << error.message;
        });
}

void AuthManager::login(const LoginRequest &request)
{
    setState(AuthState::LoggingIn);
    // The method is remembered before the call so that applyAuthResponse can stamp it onto the new
    // user record.
    m_currentAuthMethod = request.method;
    m_apiClient->login(
        request,
        [this, session = m_session](const QJsonObject &reply) {
            if (session == m_session)
                handleLoginSuccess(reply);
        },
        [this, session = m_session](const AuthError &error) {
            if (session != m_session)
                return;
            setState(AuthState::LoggedOut);
            emit loginFailed(error);
            qWarning() << "[AuthManager] login failed:" << error.message;
        });
}

void AuthManager::oauthLogin(AuthMethod method, const QString &idToken)
{
    LoginRequest request;
    request.method = method;
    request.idToken = idToken;
    login(request);
}

// The token and user are stored before LoggedIn is announced, so slots on stateChanged see the new
// session; the refresh timer is set last, from the new expiry.
void AuthManager::handleLoginSuccess(const QJsonObject &reply)
{
    applyAuthResponse(reply);
    setState(AuthState::LoggedIn);
    if (const std::optional<UserInfo> user = currentUser()) {
        qInfo() << "[AuthManager] login succeeded" << "userId:" << user->userId << "nickname:" << user->nickname
                << "gender:" << user->gender << "country:" << user->country
                << "authMethod:" << int(user->authMethod) << "region:" << int(user->region);
        emit userInfoUpdated(*user);
        emit loginSucceeded(*user);
    } else {
        qWarning() << "[AuthManager] login succeeded but user_ is empty";
    }
    scheduleTokenRefresh();
}

// Each part is applied only if present, so a refresh reply replaces the token and leaves the user.
// The token reaches storage only when it has a refresh token, and the user is stamped with
// m_currentAuthMethod before being stored.
void AuthManager::applyAuthResponse(const QJsonObject &reply)
{
    if (reply.contains(QStringLiteral("token"))) {
        const TokenInfo token = TokenInfo::fromJson(reply.value(QStringLiteral("token")).toObject());
        {
            QWriteLocker locker(&m_tokenLock);
            m_token = token;
        }
        if (!token.refreshToken.isEmpty())
            m_tokenStorage->saveRefreshToken(token.refreshToken);
    }
    if (reply.contains(QStringLiteral("user"))) {
        UserInfo user = UserInfo::fromJson(reply.value(QStringLiteral("user")).toObject());
        user.authMethod = m_currentAuthMethod;
        {
            QWriteLocker locker(&m_userLock);
            m_user = user;
        }
        m_tokenStorage->saveUserInfo(user);
    }
}

// Registering does not sign in: success returns to LoggedOut and reports an empty UserInfo, so a
// login must follow. These callbacks carry no session check.
void AuthManager::registerAccount(const RegisterRequest &request)
{
    setState(AuthState::LoggingIn);
    m_apiClient->registerAccount(
        request, [this](const QJsonObject &) { handleRegisterSuccess(); },
        [this](const AuthError &error) {
            setState(AuthState::LoggedOut);
            emit registerFailed(error);
            qWarning() << "[AuthManager] register failed:" << error.message;
        });
}

void AuthManager::handleRegisterSuccess()
{
    setState(AuthState::LoggedOut);
    emit registerSucceeded(UserInfo());
    qInfo() << "[AuthManager] register succeeded";
}

// Only Google and Apple are handled; any other method logs and leaves the state alone.
void AuthManager::startOAuth(AuthMethod method)
{
    IOAuthHandler *handler = nullptr;
    if (method == AuthMethod::Google)
        handler = new GoogleOAuthHandler(this);
    else if (method == AuthMethod::Apple)
        handler = new AppleOAuthHandler(this);
    if (!handler) {
        qWarning() << "[AuthManager] unsupported OAuth method:" << int(method);
        return;
    }

    // Only the handler's first outcome counts: the others are cut off with it.
    auto finish = [this, handler] {
        handler->disconnect(this);
        if (m_oauthHandler == handler)
            m_oauthHandler = nullptr;
        handler->deleteLater();
    };
    connect(handler, &IOAuthHandler::authorizationSucceeded, this, [this, method, finish](const QString &token) {
        finish();
        // The token is used only while the state is still LoggingIn; it is dropped if a password
        // login finished meanwhile or a cancellation set LoggedOut.
        if (state() == AuthState::LoggingIn) {
            oauthLogin(method, token);
        } else {
            qInfo() << "[AuthManager] OAuth succeeded but state is" << int(state())
                    << "(not LoggingIn); discard idToken to avoid clobbering existing session";
        }
    });
    connect(handler, &IOAuthHandler::authorizationFailed, this, [this, finish](const QString &message) {
        finish();
        if (state() == AuthState::LoggingIn) {
            setState(AuthState::LoggedOut);
            emit loginFailed(AuthError{0, message});
        } else {
            qInfo() << "[AuthManager] OAuth failed but state is" << int(state())
                    << "; skip state reset and error toast (another login already succeeded)";
        }
    });
    connect(handler, &IOAuthHandler::authorizationCancelled, this, [this, finish] {
        finish();
        if (state() == AuthState::LoggingIn) {
            setState(AuthState::LoggedOut);
        } else {
            qInfo() << "[AuthManager] OAuth cancelled but state is" << int(state())
                    << "; keep current state (another login already succeeded)";
        }
    });

    // A handler already running is cancelled before the new one is stored and LoggingIn is set.
    if (m_oauthHandler)
        m_oauthHandler->cancel();
    m_oauthHandler = handler;
    setState(AuthState::LoggingIn);
    handler->startAuthorization();
}

// Only asks the handler to cancel; its authorizationCancelled slot in startOAuth does the cleanup
// and the state change.
void AuthManager::cancelOAuth()
{
    if (!m_oauthHandler)
        return;
    qInfo() << "[AuthManager] cancelOAuth: cancelling current handler";
    m_oauthHandler->cancel();
}

// A token expiring in 3600 s gives a delay of 3300 s, scheduled as one 3,300,000 ms wait. One
// expiring in 7 days gives 604,500 s, which is over the 86,400,000 ms cap. The timer then runs 24
// hours with m_refreshWaitCapped set, and onTokenRefreshTimer recomputes from the clock. A token
// already inside the 300 s lead refreshes at once; no expiry schedules nothing.
void AuthManager::scheduleTokenRefresh()
{
    qint64 expiresAt = 0;
    {
        QReadLocker locker(&m_tokenLock);
        expiresAt = m_token.accessExpiresAt;
    }
    if (expiresAt <= 0)
        return;
    const qint64 delay = expiresAt - vx::wallclock::nowSecs() - kRefreshLeadSecs;
    if (delay <= 0) {
        refreshToken();
        return;
    }
    const qint64 maxWaitMs = g_maxRefreshWaitMs.value_or(kDefaultMaxRefreshWaitMs);
    m_refreshWaitCapped = delay * 1000 > maxWaitMs;
    m_refreshTimer->start(int(m_refreshWaitCapped ? maxWaitMs : delay * 1000));
    qInfo() << "[AuthManager] token refresh scheduled in" << delay << "seconds";
}

// A capped step only re-measures the wait; the refresh runs once the remaining wait fits. Nothing
// happens outside LoggedIn.
void AuthManager::onTokenRefreshTimer()
{
    if (state() != AuthState::LoggedIn)
        return;
    if (m_refreshWaitCapped)
        scheduleTokenRefresh();
    else
        refreshToken();
}

// A refresh already in flight is not started a second time.
void AuthManager::onUnauthorizedReceived()
{
    if (state() != AuthState::Refreshing)
        refreshToken();
}

// Sends the access token, or the stored refresh token when memory holds none; with neither, the
// session ends as LoggedOut without a call.
void AuthManager::refreshToken()
{
    QString token = accessToken();
    if (token.isEmpty())
        token = m_tokenStorage->loadRefreshToken();
    if (token.isEmpty()) {
        setState(AuthState::LoggedOut);
        emit tokenRefreshFailed(AuthError{0, QStringLiteral("No token available")});
        return;
    }
    setState(AuthState::Refreshing);
    m_apiClient->refreshToken(
        currentUserId(), token,
        [this, session = m_session](const QJsonObject &reply) {
            if (session != m_session)
                return;
            applyAuthResponse(reply);
            setState(AuthState::LoggedIn);
            emit tokenRefreshed();
            scheduleTokenRefresh();
            qInfo() << "[AuthManager] token refreshed";
        },
        [this, session = m_session](const AuthError &error) {
            if (session != m_session)
                return;
            // Unreachable service: signed out here, but the stored session
            // stays for the next start and the service is not told.
            if (neverReachedService(error))
                clearSession();
            else
                logout();
            emit tokenRefreshFailed(error);
            qWarning() << "[AuthManager] token refresh failed:" << error.message;
        });
}

// Raising m_session first makes every outstanding callback discard its reply. Storage is not
// touched, so the next start can restore the session.
void AuthManager::clearSession()
{
    ++m_session;
    {
        QWriteLocker locker(&m_tokenLock);
        m_token = TokenInfo();
    }
    {
        QWriteLocker locker(&m_userLock);
        m_user.reset();
    }
    m_refreshTimer->stop();
    setState(AuthState::LoggedOut);
    emit logoutCompleted();
    qInfo() << "[AuthManager] logged out";
}

// The token and user ID are read before clearSession wipes them. The service is told without
// callbacks, so its answer is not awaited, and the stored token is cleared at once.
void AuthManager::logout()
{
    const QString token = accessToken();
    const int userId = currentUserId();
    if (!token.isEmpty())
        m_apiClient->logout(userId, token, nullptr, nullptr);
    m_tokenStorage->clear();
    clearSession();
}

// Needs both a token and a non-zero ID. A failure only logs and keeps the held record; a success
// replaces the record whole, in memory and in storage.
void AuthManager::fetchUserProfile()
{
    const QString token = accessToken();
    const int userId = currentUserId();
    if (token.isEmpty() || userId == 0)
        return;
    m_apiClient->fetchUserProfile(
        userId, token,
        [this, session = m_session](const QJsonObject &reply) {
            if (session != m_session)
                return;
            UserInfo user = UserInfo::fromJson(reply.value(QStringLiteral("user")).toObject());
            user.authMethod = m_currentAuthMethod;
            {
                QWriteLocker locker(&m_userLock);
                m_user = user;
            }
            m_tokenStorage->saveUserInfo(user);
            emit userInfoUpdated(user);
        },
        [](const AuthError &error) { qWarning() << "[AuthManager] fetch profile failed:" << error.message; });
}

// The client fails this at once, so accountDeleteFailed is emitted before this returns.
void AuthManager::deleteAccount()
{
    m_apiClient->deleteAccount(
        currentUserId(), accessToken(),
        [this](const QJsonObject &) {
            logout();
            emit accountDeleted();
        },
        [this](const AuthError &error) { emit accountDeleteFailed(error); });
}

// Each code request answers only through its own pair of signals and leaves AuthState alone.
void AuthManager::sendSmsCode(const QString &phone, int purpose)
{
    m_apiClient->sendSmsCode(
        phone, purpose, [this](const QJsonObject &) { emit smsCodeSent(); },
        [this](const AuthError &error) { emit smsCodeFailed(error); });
}

void AuthManager::sendEmailCode(const QString &email, int purpose)
{
    m_apiClient->sendEmailCode(
        email, purpose, [this](const QJsonObject &) { emit emailCodeSent(); },
        [this](const AuthError &error) { emit emailCodeFailed(error); });
}

void AuthManager::sendCodeForResetPassword(const QString &identifier, bool isPhone)
{
    m_apiClient->sendPasswordResetCode(
        identifier, isPhone, [this](const QJsonObject &) { emit resetCodeSent(); },
        [this](const AuthError &error) { emit resetCodeFailed(error); });
}

// A forgotten password has no session, so user ID 0 and an empty token go with the identifier and
// the code.
void AuthManager::resetForgotPassword(bool isPhone, const QString &identifier, const QString &newPassword,
                                      const QString &code)
{
    m_apiClient->resetPassword(
        0, QString(), identifier, isPhone, newPassword, code,
        [this](const QJsonObject &) { emit resetPasswordSucceeded(); },
        [this](const AuthError &error) { emit resetPasswordFailed(error); });
}
