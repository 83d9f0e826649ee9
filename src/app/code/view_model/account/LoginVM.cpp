/*
 * Turns the login and forgot-password dialogs' actions into requests on the account manager and
 * reflects the manager's answers back as properties. The constructor does all the wiring. The
 * manager's state drives authState and isLoading. Its code-sent signals restart one of two
 * countdowns built from the shared countdown helpers, and its reset outcomes end the reset busy
 * flag. The four login builders all go through one private login step, which records an analytics
 * attempt before passing the request on. Region-dependent values are looked up on each read, not
 * stored.
 */
#include "LoginVM.h"

#include "CodeCountdown.h"
#include "NotifyingSetter.h"
#include "app/code/analytics/AnalyticsManager.h"
#include "app/code/model/account/auth/AuthManager.h"
#include "app/code/model/account/region/RegionManager.h"
#include "app/code/model/rpc/CloudRpcMessages.h"

#include <QDebug>
#include <QJsonObject>
#include <QTimer>

namespace {

// Where the login dialog goes while no region is known.
const QString kFallbackLoginPage = QStringLiteral("qrc:/qml/View/Account/LoginDlgGlobal.qml");

// What the service is told a code is for; registration asks with 1.
constexpr int kLoginCodePurpose = 2;

} // namespace

LoginVM::LoginVM(QObject *parent)
    : QObject(parent)
{
    AuthManager *auth = AuthManager::getInstance();
    connect(auth, &AuthManager::stateChanged, this, &LoginVM::onAuthStateChanged);
    connect(auth, &AuthManager::loginSucceeded, this, &LoginVM::onLoginSucceeded);
    // A code asked for by the registration dialog counts here too: both
    // dialogs share the manager's code signals.
    connect(auth, &AuthManager::smsCodeSent, this, &LoginVM::onSmsCodeSent);
    connect(auth, &AuthManager::emailCodeSent, this, &LoginVM::onSmsCodeSent);

    m_smsCountdownTimer = code_countdown::makeTimer(this, QStringLiteral("smsCountdownTimer"));
    connect(m_smsCountdownTimer, &QTimer::timeout, this, &LoginVM::onSmsCountdownTick);

    // The reset timer is held only by these lambdas' captures, and as a child of this object it is
    // never deleted by hand. The tick lambda reads m_resetSmsCountdown through this at each
    // timeout. After resetCodeSent the value runs 59, 58, … and the timer stops once it sets 0, 59
    // ticks later.
    QTimer *resetTimer = code_countdown::makeTimer(this, QStringLiteral("resetCountdownTimer"));
    const auto setReset = [this](int value) { setResetSmsCountdown(value); };
    connect(resetTimer, &QTimer::timeout, this,
            [this, resetTimer, setReset] { code_countdown::tick(resetTimer, m_resetSmsCountdown, setReset); });
    connect(auth, &AuthManager::resetCodeSent, this,
            [resetTimer, setReset] { code_countdown::restart(resetTimer, setReset); });
    // Both outcomes clear isResetLoading, the flag raised by resetForgotPassword; only success
    // emits resetPasswordCompleted.
    connect(auth, &AuthManager::resetPasswordSucceeded, this, [this] {
        setIsResetLoading(false);
        emit resetPasswordCompleted();
    });
    connect(auth, &AuthManager::resetPasswordFailed, this, [this] { setIsResetLoading(false); });

    // Without a region at construction, currentAuthMethod keeps its initial 0.
    if (const IRegionProvider *provider = RegionManager::getInstance()->provider())
        setCurrentAuthMethod(int(provider->defaultAuthMethod()));
}

QString LoginVM::loginPageUrl() const
{
    // Looked up on every read, so the fallback applies only while the region manager has no
    // provider.
    const IRegionProvider *provider = RegionManager::getInstance()->provider();
    return provider ? provider->loginPageUrl() : kFallbackLoginPage;
}

QList<int> LoginVM::supportedMethods() const
{
    // AuthMethod values become plain ints for QML; without a provider the list is empty.
    QList<int> methods;
    if (const IRegionProvider *provider = RegionManager::getInstance()->provider()) {
        for (const AuthMethod method : provider->supportedAuthMethods())
            methods.append(int(method));
    }
    return methods;
}

void LoginVM::setAuthState(int value)
{
    setNotifying(this, m_authState, value, &LoginVM::authStateChanged);
}

void LoginVM::setCurrentAuthMethod(int value)
{
    setNotifying(this, m_currentAuthMethod, value, &LoginVM::currentAuthMethodChanged);
}

void LoginVM::setIsLoading(bool value)
{
    setNotifying(this, m_isLoading, value, &LoginVM::isLoadingChanged);
}

void LoginVM::setIsSmsCodeSending(bool value)
{
    setNotifying(this, m_isSmsCodeSending, value, &LoginVM::isSmsCodeSendingChanged);
}

void LoginVM::setSmsCountdown(int value)
{
    // Every countdown tick passes through here, so the views get one smsCountdownChanged per
    // second. A restart while the value is already 59 emits nothing, because the value has not
    // changed.
    setNotifying(this, m_smsCountdown, value, &LoginVM::smsCountdownChanged);
}

void LoginVM::setIsResetLoading(bool value)
{
    setNotifying(this, m_isResetLoading, value, &LoginVM::isResetLoadingChanged);
}

void LoginVM::setResetSmsCountdown(int value)
{
    setNotifying(this, m_resetSmsCountdown, value, &LoginVM::resetSmsCountdownChanged);
}

void LoginVM::login(const LoginRequest &request, const QString &analyticsMethod)
{
    // The attempt is recorded before the manager sees the request, so refused or failing logins
    // are counted too. isLoading is not raised here; it follows the manager's state in
    // onAuthStateChanged.
    AnalyticsManager::getInstance()->track(AnalyticsEventNames::LoginAttempt,
                                           QJsonObject{{QStringLiteral("method"), analyticsMethod}});
    AuthManager::getInstance()->login(request);
}

void LoginVM::loginWithEmail(const QString &email, const QString &password)
{
    // Each builder fills either the password or the code, not both, and tags the analytics event
    // so the four ways can be told apart.
    LoginRequest request;
    request.method = AuthMethod::Email;
    request.email = email;
    request.password = password;
    login(request, QStringLiteral("email_pwd"));
}

void LoginVM::loginWithEmailCode(const QString &email, const QString &code)
{
    LoginRequest request;
    request.method = AuthMethod::Email;
    request.email = email;
    request.code = code;
    login(request, QStringLiteral("email_code"));
}

void LoginVM::loginWithPhone(const QString &phone, const QString &password)
{
    LoginRequest request;
    request.method = AuthMethod::Phone;
    request.phone = phone;
    request.password = password;
    login(request, QStringLiteral("phone_pwd"));
}

void LoginVM::loginWithPhoneCode(const QString &phone, const QString &code)
{
    LoginRequest request;
    request.method = AuthMethod::Phone;
    request.phone = phone;
    request.code = code;
    login(request, QStringLiteral("phone_code"));
}

void LoginVM::sendSmsCode(const QString &phone)
{
    // No countdown starts here. onSmsCodeSent starts it when the manager confirms, so a failed
    // send leaves smsCountdown where it was.
    AuthManager::getInstance()->sendSmsCode(phone, kLoginCodePurpose);
}

void LoginVM::sendEmailCode(const QString &email)
{
    AuthManager::getInstance()->sendEmailCode(email, kLoginCodePurpose);
}

void LoginVM::sendCodeForReset(const QString &identifier, bool isPhone)
{
    // The reset countdown starts only on the manager's resetCodeSent, wired in the constructor.
    AuthManager::getInstance()->sendCodeForResetPassword(identifier, isPhone);
}

void LoginVM::resetForgotPassword(bool isPhone, const QString &identifier, const QString &newPassword,
                                  const QString &code)
{
    // Raised before the call; the resetPasswordSucceeded and resetPasswordFailed handlers set up
    // in the constructor clear it.
    setIsResetLoading(true);
    AuthManager::getInstance()->resetForgotPassword(isPhone, identifier, newPassword, code);
}

void LoginVM::startOAuthLogin(int method)
{
    // Narrowed to the method's 8 bits, 259 would start a Google sign-in.
    if (method < 0 || method > 0xff) {
        qWarning() << "[LoginVM] unsupported OAuth method:" << method;
        return;
    }
    AuthManager::getInstance()->startOAuth(AuthMethod(method));
}

void LoginVM::cancelOAuthLogin()
{
    AuthManager::getInstance()->cancelOAuth();
}

void LoginVM::switchAuthMethod(int method)
{
    // Only records the choice for the views; nothing is sent to the account manager.
    setCurrentAuthMethod(method);
}

void LoginVM::navigateToRegister()
{
    emit navigateToRegisterPage();
}

void LoginVM::onAuthStateChanged(AuthState newState, AuthState)
{
    setAuthState(int(newState));
    // The views stay busy exactly while a sign-in runs, and a cancelled
    // browser sign-in ends it.
    setIsLoading(newState == AuthState::LoggingIn);
}

void LoginVM::onLoginSucceeded(const UserInfo &)
{
    // The user record is not used here; the account view model mirrors it from the manager.
    emit loginCompleted();
}

void LoginVM::onSmsCodeSent()
{
    // Restarts even while a countdown is running, so a second confirmed code puts it back to 59.
    code_countdown::restart(m_smsCountdownTimer, [this](int value) { setSmsCountdown(value); });
    // An e-mail code is recorded under the same name.
    AnalyticsManager::getInstance()->track(AnalyticsEventNames::SmsCodeSent, QJsonObject());
}

void LoginVM::onSmsCountdownTick()
{
    // Reads the stored value on each timeout. From 1, the next value 0 is set and the timer stops.
    code_countdown::tick(m_smsCountdownTimer, m_smsCountdown, [this](int value) { setSmsCountdown(value); });
}
