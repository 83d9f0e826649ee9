/*
 * Backs the registration dialog. It builds register requests for the account manager, asks for
 * verification codes with the registration purpose, and keeps its own busy flags, which the
 * manager's success and failure signals clear. Unlike the login view model, it raises isLoading
 * and isSmsCodeSending itself before each call. The page and agreement URLs come from the current
 * region on every read.
 */
#include "RegisterVM.h"

#include "CodeCountdown.h"
#include "NotifyingSetter.h"
#include "app/code/analytics/AnalyticsManager.h"
#include "app/code/model/account/auth/AuthManager.h"
#include "app/code/model/account/region/RegionManager.h"
#include "app/code/model/rpc/CloudRpcMessages.h"

#include <QJsonObject>
#include <QTimer>

namespace {

// Where the registration dialog goes while no region is known.
const QString kFallbackRegisterPage = QStringLiteral("qrc:/qml/View/Account/RegisterDlgGlobal.qml");

// What the service is told a code is for; the login asks with 2.
constexpr int kRegisterCodePurpose = 1;

// Without a region, both agreement getters read a default-constructed AgreementUrls.
AgreementUrls currentAgreementUrls()
{
    const IRegionProvider *provider = RegionManager::getInstance()->provider();
    return provider ? provider->agreementUrls() : AgreementUrls();
}

} // namespace

RegisterVM::RegisterVM(QObject *parent)
    : QObject(parent)
{
    AuthManager *auth = AuthManager::getInstance();
    connect(auth, &AuthManager::registerSucceeded, this, &RegisterVM::onRegisterSucceeded);
    // A code asked for by the login dialog counts here too: both dialogs
    // share the manager's code signals.
    connect(auth, &AuthManager::smsCodeSent, this, &RegisterVM::onSmsCodeSent);
    connect(auth, &AuthManager::emailCodeSent, this, &RegisterVM::onSmsCodeSent);
    // Failures only end the busy flags here; the error text is shown by the account view model.
    connect(auth, &AuthManager::registerFailed, this, &RegisterVM::onRegisterFailed);
    connect(auth, &AuthManager::smsCodeFailed, this, &RegisterVM::onSmsCodeFailed);
    connect(auth, &AuthManager::emailCodeFailed, this, &RegisterVM::onSmsCodeFailed);

    // Ticks once per second through onSmsCountdownTick; the timer is a child of this object, so it
    // is not deleted by hand.
    m_smsCountdownTimer = code_countdown::makeTimer(this, QStringLiteral("smsCountdownTimer"));
    connect(m_smsCountdownTimer, &QTimer::timeout, this, &RegisterVM::onSmsCountdownTick);
}

QString RegisterVM::registerPageUrl() const
{
    const IRegionProvider *provider = RegionManager::getInstance()->provider();
    return provider ? provider->registerPageUrl() : kFallbackRegisterPage;
}

QString RegisterVM::privacyPolicyUrl() const
{
    return currentAgreementUrls().privacyPolicyUrl;
}

QString RegisterVM::termsOfServiceUrl() const
{
    return currentAgreementUrls().termsOfServiceUrl;
}

void RegisterVM::setIsLoading(bool value)
{
    setNotifying(this, m_isLoading, value, &RegisterVM::isLoadingChanged);
}

void RegisterVM::setIsSmsCodeSending(bool value)
{
    setNotifying(this, m_isSmsCodeSending, value, &RegisterVM::isSmsCodeSendingChanged);
}

void RegisterVM::setSmsCountdown(int value)
{
    setNotifying(this, m_smsCountdown, value, &RegisterVM::smsCountdownChanged);
}

void RegisterVM::setAgreedToTerms(bool value)
{
    setNotifying(this, m_agreedToTerms, value, &RegisterVM::agreedToTermsChanged);
}

void RegisterVM::registerAccount(const RegisterRequest &request, const QString &analyticsMethod)
{
    // Raised before the analytics event and the call; onRegisterSucceeded or onRegisterFailed
    // clears it.
    setIsLoading(true);
    AnalyticsManager::getInstance()->track(AnalyticsEventNames::RegisterAttempt,
                                           QJsonObject{{QStringLiteral("method"), analyticsMethod}});
    AuthManager::getInstance()->registerAccount(request);
}

void RegisterVM::registerWithEmail(const QString &email, const QString &password, const QString &verifyCode,
                                   const QString &)
{
    RegisterRequest request;
    // Both builders send the password and the code together; the analytics tag tells the two kinds
    // apart.
    request.method = AuthMethod::Email;
    request.email = email;
    request.password = password;
    request.code = verifyCode;
    registerAccount(request, QStringLiteral("email_password"));
}

void RegisterVM::registerWithPhone(const QString &phone, const QString &password, const QString &smsCode,
                                   const QString &)
{
    RegisterRequest request;
    request.method = AuthMethod::Phone;
    request.phone = phone;
    request.password = password;
    request.code = smsCode;
    registerAccount(request, QStringLiteral("phone_sms"));
}

void RegisterVM::sendSmsCode(const QString &phone)
{
    // Cleared by onSmsCodeSent or onSmsCodeFailed, whichever the manager emits.
    setIsSmsCodeSending(true);
    AuthManager::getInstance()->sendSmsCode(phone, kRegisterCodePurpose);
}

void RegisterVM::sendEmailCode(const QString &email)
{
    // Raised as for a phone code: the code-sent and code-failed handlers
    // clear it for both kinds.
    setIsSmsCodeSending(true);
    AuthManager::getInstance()->sendEmailCode(email, kRegisterCodePurpose);
}

void RegisterVM::navigateToLogin()
{
    emit navigateToLoginPage();
}

void RegisterVM::onRegisterSucceeded(const UserInfo &)
{
    // The flag is already off by the time registerCompleted reaches the views.
    setIsLoading(false);
    emit registerCompleted();
}

void RegisterVM::onRegisterFailed(const AuthError &)
{
    setIsLoading(false);
}

void RegisterVM::onSmsCodeSent()
{
    // Restarts even while running, so a new confirmed code puts the countdown back to 59.
    setIsSmsCodeSending(false);
    code_countdown::restart(m_smsCountdownTimer, [this](int value) { setSmsCountdown(value); });
}

void RegisterVM::onSmsCodeFailed(const AuthError &)
{
    // The countdown is left as it is, so a failed request does not start a wait.
    setIsSmsCodeSending(false);
}

void RegisterVM::onSmsCountdownTick()
{
    // From 1, the next value 0 is set and the timer stops; a restart at 59 takes 59 ticks to get
    // there.
    code_countdown::tick(m_smsCountdownTimer, m_smsCountdown, [this](int value) { setSmsCountdown(value); });
}
