#pragma once

#include "app/code/model/account/AccountTypes.h"

#include <QObject>
#include <QString>

class QTimer;

// Behind the registration dialog: turns the form into a new account by
// phone number and SMS code or by e-mail address and e-mail code, keeps the
// code countdown the form shows, names the registration page and the legal
// pages of the region, and tells the dialog when to hand over to the login
// dialog. Registration signs nobody in. Failures are not shown here: the
// account view model turns the manager's failure signals into the error
// toast; this one only clears its busy flags on them. GUI thread.
class RegisterVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isSmsCodeSending READ isSmsCodeSending WRITE setIsSmsCodeSending NOTIFY isSmsCodeSendingChanged)
    Q_PROPERTY(int smsCountdown READ smsCountdown WRITE setSmsCountdown NOTIFY smsCountdownChanged)
    Q_PROPERTY(bool agreedToTerms READ agreedToTerms WRITE setAgreedToTerms NOTIFY agreedToTermsChanged)
    Q_PROPERTY(QString registerPageUrl READ registerPageUrl NOTIFY registerPageUrlChanged)
    Q_PROPERTY(QString privacyPolicyUrl READ privacyPolicyUrl CONSTANT)
    Q_PROPERTY(QString termsOfServiceUrl READ termsOfServiceUrl CONSTANT)
public:
    explicit RegisterVM(QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    bool isSmsCodeSending() const { return m_isSmsCodeSending; }
    int smsCountdown() const { return m_smsCountdown; }
    bool agreedToTerms() const { return m_agreedToTerms; }
    // Read from the region of the moment: without one, the global page and
    // empty addresses.
    QString registerPageUrl() const;
    QString privacyPolicyUrl() const;
    QString termsOfServiceUrl() const;

    void setIsLoading(bool value);
    void setIsSmsCodeSending(bool value);
    void setSmsCountdown(int value);
    void setAgreedToTerms(bool value);

    // The form checks the arguments before it calls; the nickname reaches
    // no request.
    Q_INVOKABLE void registerWithEmail(const QString &email, const QString &password, const QString &verifyCode,
                                       const QString &nickname);
    Q_INVOKABLE void registerWithPhone(const QString &phone, const QString &password, const QString &smsCode,
                                       const QString &nickname);
    Q_INVOKABLE void sendSmsCode(const QString &phone);
    Q_INVOKABLE void sendEmailCode(const QString &email);
    Q_INVOKABLE void navigateToLogin();

signals:
    void isLoadingChanged(bool value);
    void isSmsCodeSendingChanged(bool value);
    void smsCountdownChanged(int value);
    void agreedToTermsChanged(bool value);
    // Nothing emits it: the region does not change while the program runs.
    void registerPageUrlChanged();

    void navigateToLoginPage();
    void registerCompleted();

private slots:
    void onRegisterSucceeded(const UserInfo &user);
    void onRegisterFailed(const AuthError &error);
    void onSmsCodeSent();
    void onSmsCodeFailed(const AuthError &error);
    void onSmsCountdownTick();

private:
    void registerAccount(const RegisterRequest &request, const QString &analyticsMethod);

    bool m_isLoading = false;
    bool m_isSmsCodeSending = false;
    int m_smsCountdown = 0;
    bool m_agreedToTerms = false;
    QTimer *m_smsCountdownTimer = nullptr;
};
