#pragma once

#include "app/code/model/account/AccountTypes.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QReadWriteLock>
#include <QString>

#include <memory>
#include <optional>

class AuthApiClient;
class IOAuthHandler;
class QTimer;
class TokenStorage;

// The application's one account session: its state, the sign-in roads,
// registration, logout, the restore at start-up, the scheduled token
// refresh and the profile fetch. Works on the GUI thread; the read
// accessors may be called from any thread.
class AuthManager : public QObject
{
    Q_OBJECT
public:
    static AuthManager *getInstance();
    ~AuthManager() override;

    void initialize();
    void login(const LoginRequest &request);
    void registerAccount(const RegisterRequest &request);
    void oauthLogin(AuthMethod method, const QString &idToken);
    void startOAuth(AuthMethod method);
    void cancelOAuth();
    void logout();
    void deleteAccount();
    void refreshToken();
    void fetchUserProfile();
    void sendSmsCode(const QString &phone, int purpose);
    void sendEmailCode(const QString &email, int purpose);
    void sendCodeForResetPassword(const QString &identifier, bool isPhone);
    void resetForgotPassword(bool isPhone, const QString &identifier, const QString &newPassword,
                             const QString &code);

    AuthState state() const;
    bool isLoggedIn() const;
    QString accessToken() const;
    std::optional<UserInfo> currentUser() const;
    int currentUserId() const;
    QMap<QString, QString> authHeaders() const;

    // Tests: the longest single wait of the refresh timer (nullopt: one
    // day), and the pending refresh's remaining wait in ms (-1: none).
    static void setMaxRefreshWaitForTesting(std::optional<qint64> ms);
    int refreshWaitForTesting() const;
    // Tests: signed out in memory (stored files untouched), no browser
    // sign-in or refresh pending, state Initial and the default wait limit.
    static void resetForTests();

signals:
    void stateChanged(AuthState newState, AuthState oldState);
    void userInfoUpdated(const UserInfo &user);
    void logoutCompleted();
    void loginSucceeded(const UserInfo &user);
    void loginFailed(const AuthError &error);
    void registerSucceeded(const UserInfo &user);
    void registerFailed(const AuthError &error);
    void tokenRefreshed();
    void tokenRefreshFailed(const AuthError &error);
    void smsCodeSent();
    void smsCodeFailed(const AuthError &error);
    void emailCodeSent();
    void emailCodeFailed(const AuthError &error);
    void resetCodeSent();
    void resetCodeFailed(const AuthError &error);
    void resetPasswordSucceeded();
    void resetPasswordFailed(const AuthError &error);
    void accountDeleted();
    void accountDeleteFailed(const AuthError &error);

private slots:
    void onUnauthorizedReceived();
    void onTokenRefreshTimer();

private:
    AuthManager();

    void tryRestoreSession();
    void handleLoginSuccess(const QJsonObject &reply);
    void handleRegisterSuccess();
    void applyAuthResponse(const QJsonObject &reply);
    void scheduleTokenRefresh();
    void setState(AuthState state);
    void clearSession();

    mutable QReadWriteLock m_stateLock;
    AuthState m_state = AuthState::Initial;
    mutable QReadWriteLock m_tokenLock;
    TokenInfo m_token;
    mutable QReadWriteLock m_userLock;
    std::optional<UserInfo> m_user;

    AuthApiClient *m_apiClient = nullptr;
    std::unique_ptr<TokenStorage> m_tokenStorage;
    QTimer *m_refreshTimer = nullptr;
    // The pending wait was cut to the longest single wait: re-evaluate.
    bool m_refreshWaitCapped = false;
    AuthMethod m_currentAuthMethod = AuthMethod::Phone;
    QPointer<IOAuthHandler> m_oauthHandler;
    // Counts the sessions ended: an answer to a call made in an earlier one
    // (a refresh or profile fetch still out at sign-out) is dropped, so it
    // cannot sign the user back in or write the user's data again.
    quint64 m_session = 0;
};
