#pragma once

#include "app/code/model/account/AccountTypes.h"

#include <QList>
#include <QObject>
#include <QString>

class QTimer;

// Behind the login and forgot-password dialogs: turns their buttons into
// calls on the account manager, keeps the two code countdowns they show,
// tells them which login page and sign-in methods the region offers and
// when to close or hand over. Failures are not shown here: the account
// view model turns the manager's failure signals into the error toast.
// GUI thread.
class LoginVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int authState READ authState WRITE setAuthState NOTIFY authStateChanged)
    Q_PROPERTY(int currentAuthMethod READ currentAuthMethod WRITE setCurrentAuthMethod NOTIFY currentAuthMethodChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isSmsCodeSending READ isSmsCodeSending WRITE setIsSmsCodeSending NOTIFY isSmsCodeSendingChanged)
    Q_PROPERTY(int smsCountdown READ smsCountdown WRITE setSmsCountdown NOTIFY smsCountdownChanged)
    Q_PROPERTY(bool isResetLoading READ isResetLoading WRITE setIsResetLoading NOTIFY isResetLoadingChanged)
    Q_PROPERTY(int resetSmsCountdown READ resetSmsCountdown WRITE setResetSmsCountdown NOTIFY resetSmsCountdownChanged)
    Q_PROPERTY(QString loginPageUrl READ loginPageUrl NOTIFY loginPageUrlChanged)
    Q_PROPERTY(QList<int> supportedMethods READ supportedMethods NOTIFY supportedMethodsChanged)
public:
    explicit LoginVM(QObject *parent = nullptr);

    int authState() const { return m_authState; }
    int currentAuthMethod() const { return m_currentAuthMethod; }
    bool isLoading() const { return m_isLoading; }
    bool isSmsCodeSending() const { return m_isSmsCodeSending; }
    int smsCountdown() const { return m_smsCountdown; }
    bool isResetLoading() const { return m_isResetLoading; }
    int resetSmsCountdown() const { return m_resetSmsCountdown; }
    // Both follow the region of the moment; without one, the global login
    // page and no methods.
    QString loginPageUrl() const;
    QList<int> supportedMethods() const;

    void setAuthState(int value);
    void setCurrentAuthMethod(int value);
    void setIsLoading(bool value);
    void setIsSmsCodeSending(bool value);
    void setSmsCountdown(int value);
    void setIsResetLoading(bool value);
    void setResetSmsCountdown(int value);

    // The arguments go to the account manager as they are: the views check
    // them.
    Q_INVOKABLE void loginWithEmail(const QString &email, const QString &password);
    Q_INVOKABLE void loginWithEmailCode(const QString &email, const QString &code);
    Q_INVOKABLE void loginWithPhone(const QString &phone, const QString &password);
    Q_INVOKABLE void loginWithPhoneCode(const QString &phone, const QString &code);
    Q_INVOKABLE void sendSmsCode(const QString &phone);
    Q_INVOKABLE void sendEmailCode(const QString &email);
    Q_INVOKABLE void sendCodeForReset(const QString &identifier, bool isPhone);
    Q_INVOKABLE void resetForgotPassword(bool isPhone, const QString &identifier, const QString &newPassword,
                                         const QString &code);
    // 3 Google, 4 Apple; the account manager refuses anything else.
    Q_INVOKABLE void startOAuthLogin(int method);
    Q_INVOKABLE void cancelOAuthLogin();
    Q_INVOKABLE void switchAuthMethod(int method);
    Q_INVOKABLE void navigateToRegister();

signals:
    void authStateChanged(int value);
    void currentAuthMethodChanged(int value);
    void isLoadingChanged(bool value);
    void isSmsCodeSendingChanged(bool value);
    void smsCountdownChanged(int value);
    void isResetLoadingChanged(bool value);
    void resetSmsCountdownChanged(int value);
    // Nothing emits these two: the region does not change while the
    // program runs.
    void loginPageUrlChanged(const QString &value);
    void supportedMethodsChanged(const QList<int> &value);

    void navigateToRegisterPage();
    void navigateToForgotPassword();
    void loginCompleted();
    void resetPasswordCompleted();

private slots:
    void onAuthStateChanged(AuthState newState, AuthState oldState);
    void onLoginSucceeded(const UserInfo &user);
    void onSmsCodeSent();
    void onSmsCountdownTick();

private:
    void login(const LoginRequest &request, const QString &analyticsMethod);

    int m_authState = 0;
    int m_currentAuthMethod = 0;
    bool m_isLoading = false;
    bool m_isSmsCodeSending = false;
    int m_smsCountdown = 0;
    bool m_isResetLoading = false;
    int m_resetSmsCountdown = 0;
    QTimer *m_smsCountdownTimer = nullptr;
};
