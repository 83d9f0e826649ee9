/*
 * Holds what every platform login shares: the login state machine with its authorization timeout,
 * the token and the stream target with their storage, the network plumbing, and helpers for
 * refreshing tokens and parsing push URLs. A login goes through beginLogin into Authorizing and
 * ends in completeLogin or failLogin. completeLogin stores the token and at once asks for the
 * stream target, which completeStreamInfo then stores and announces. Every request goes through
 * LoginNetworkManager. Tokens and targets live in one JSON file shared by all platforms, one
 * member per platform, with secrets sealed on save and opened on load.
 */
#include "OAuthBase.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/account/DataProtection.h"
#include "frameworks/qt/tool/WallClock.h"
#include "frameworks/upgrade/network/HttpSecurity.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace LivePlatform {
namespace {

// Sixty seconds of waiting in Authorizing before onAuthTimeout fails the login.
constexpr int kDefaultAuthTimeoutMs = 60000;
// Test override, read each time a login enters Authorizing, so it also applies to objects that
// already exist.
std::optional<int> g_authTimeoutMs;

// LoginNetworkManager sets this on every request.
const QByteArray kUserAgent = "TAVRO Studio/1.0";

// The token file's values that are secrets.
const QString kAccessTokenKey = QStringLiteral("accessToken");
const QString kRefreshTokenKey = QStringLiteral("refreshToken");
// The nested stream-target object; only its streamKey value inside is sealed.
const QString kStreamInfoKey = QStringLiteral("streamInfo");
const QString kStreamKeyKey = QStringLiteral("streamKey");

// A request that is never sent: it finishes, once its caller has had the
// chance to connect, with the refusal as its error.
class RefusedReply : public QNetworkReply
{
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                 const QString &message, QObject *parent)
        : QNetworkReply(parent)
    {
        // The request, URL and operation are copied so the caller can inspect the refused reply
        // like any other.
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        // Opened first: opening clears the error text.
        open(QIODevice::ReadOnly);
        setError(QNetworkReply::ProtocolUnknownError, message);
        // Marked finished at once, so isFinished() is already true when the caller receives the
        // reply.
        setFinished(true);
        QMetaObject::invokeMethod(this, [this] {
            emit errorOccurred(error());
            emit finished();
        }, Qt::QueuedConnection);
    }

    // Nothing is in flight, so there is nothing to abort.
    void abort() override {}
    bool isSequential() const override { return true; }

protected:
    // There is no body, so every read reports the end of data.
    qint64 readData(char *, qint64) override { return -1; }
};

// Every request of a login, the code exchange of Qt's flow included, passes
// here: the program's User-Agent goes on, plain HTTP is refused unless it
// stays on this machine, and redirects are held to the same rules and to
// the request's origin.
class LoginNetworkManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &original,
                                 QIODevice *outgoingData) override
    {
        // A copy, because the caller's request is const and the header has to be added.
        QNetworkRequest request(original);
        request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
        if (!vx::http::plainHttpAllowed(request.url())) {
            const QString message = vx::http::plainHttpRefusal(request.url());
            qWarning().noquote() << "[OAuthBase]" << message;
            // Parented to the manager; the caller still receives the usual error and finished
            // signals.
            return new RefusedReply(operation, request, message, this);
        }
        // Tokens and codes travel in headers and bodies, and a poll's state
        // is what the portal hands the code out for, under a name no rule
        // reads as a secret: every request stays with its origin.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
        // Under UserVerifiedRedirectPolicy, Qt follows a redirect only when redirectAllowed is
        // called from the redirected signal, so guardRedirects decides each hop.
        vx::http::guardRedirects(reply, vx::http::OriginRule::Every);
        return reply;
    }
};

// A secret as the token file holds it: Base64 of the protected blob; empty
// stays empty. nullopt when it cannot be protected.
std::optional<QString> sealed(const QString &plain)
{
    // When protection fails, nullopt is passed on and the save that asked for it is skipped.
    return vx::dataprotection::protectText(plain);
}

// The secret of a token-file value; empty for anything that does not open.
QString opened(const QJsonValue &value)
{
    return vx::dataprotection::unprotectText(value.toString()).value_or(QString());
}

// The token file's top-level object. A missing file reads as empty when
// missingIsEmpty, and like a file that cannot be opened (nullopt)
// otherwise; content that is not a JSON object reads as empty.
std::optional<QJsonObject> readTokenFile(const QString &path, bool missingIsEmpty)
{
    QFile file(path);
    // The existence test applies only when missingIsEmpty. Saves pass true, so the first save
    // creates the file; loadToken and clearToken pass false, so a missing file means nothing to
    // load or remove.
    if (missingIsEmpty && !file.exists())
        return QJsonObject();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Invalid JSON gives a null document, whose object() is empty.
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

// Holds plain values; saveToken overwrites both tokens with sealed text before anything is
// written.
QJsonObject PlatformToken::toJson() const
{
    return QJsonObject{
        {QStringLiteral("accessToken"), accessToken},
        {QStringLiteral("refreshToken"), refreshToken},
        {QStringLiteral("expiresAt"), expiresAt},
        {QStringLiteral("userId"), userId},
        {QStringLiteral("userName"), userName},
    };
}

PlatformToken PlatformToken::fromJson(const QJsonObject &object)
{
    PlatformToken token;
    token.accessToken = object.value(QStringLiteral("accessToken")).toString();
    token.refreshToken = object.value(QStringLiteral("refreshToken")).toString();
    // Read through QVariant so that a number stored as a double still reads as an integer; a
    // missing value gives 0.
    token.expiresAt = object.value(QStringLiteral("expiresAt")).toVariant().toLongLong();
    token.userId = object.value(QStringLiteral("userId")).toString();
    token.userName = object.value(QStringLiteral("userName")).toString();
    return token;
}

bool PlatformToken::isValid() const
{
    // The comparison is strict: a token whose expiresAt equals now is already invalid, as is one
    // with no access token.
    return !accessToken.isEmpty() && vx::wallclock::nowSecs() < expiresAt;
}

bool PlatformToken::needsRefresh() const
{
    // Uses the same five-minute margin as the manager's tick: with expiresAt 10000, this is true
    // from 9701 on.
    return vx::wallclock::nowSecs() > expiresAt - 300;
}

QJsonObject StreamInfo::toJson() const
{
    return QJsonObject{
        {QStringLiteral("rtmpUrl"), rtmpUrl},
        {QStringLiteral("streamKey"), streamKey},
        {QStringLiteral("broadcastId"), broadcastId},
    };
}

StreamInfo StreamInfo::fromJson(const QJsonObject &object)
{
    StreamInfo info;
    info.rtmpUrl = object.value(QStringLiteral("rtmpUrl")).toString();
    info.streamKey = object.value(QStringLiteral("streamKey")).toString();
    info.broadcastId = object.value(QStringLiteral("broadcastId")).toString();
    return info;
}

bool StreamInfo::isValid() const
{
    // broadcastId is not required. A target that splitStreamlessPushUrl builds from a URL without
    // a query has no key and fails this check.
    return !rtmpUrl.isEmpty() && !streamKey.isEmpty();
}

OAuthBase::OAuthBase(QObject *parent)
    : QObject(parent)
{
    // Registered so these types can travel through queued connections and QVariant.
    qRegisterMetaType<LivePlatform::OAuthState>("LivePlatform::OAuthState");
    qRegisterMetaType<LivePlatform::StreamInfo>("LivePlatform::StreamInfo");

    m_networkManager = new LoginNetworkManager(this);
    m_authTimer = new QTimer(this);
    m_authTimer->setObjectName(QStringLiteral("authTimer"));
    // Single-shot: one timeout for each entry into Authorizing.
    m_authTimer->setSingleShot(true);
    connect(m_authTimer, &QTimer::timeout, this, &OAuthBase::onAuthTimeout);
}

OAuthBase::~OAuthBase() = default;

void OAuthBase::setAuthTimeoutForTesting(std::optional<int> ms)
{
    g_authTimeoutMs = ms;
}

// onLoggedOut runs first, while the token is still held; then the token leaves both memory and the
// file.
void OAuthBase::logout()
{
    onLoggedOut();
    clearToken();
    m_streamInfo = StreamInfo();
    // stateChanged is emitted only if the state was not already NotLoggedIn.
    setState(OAuthState::NotLoggedIn);
}

void OAuthBase::refreshToken()
{
    // Emitted synchronously, before the call returns.
    emit tokenRefreshFailed(QStringLiteral("Token refresh not implemented for this platform"));
}

void OAuthBase::setState(OAuthState state)
{
    // If the state is unchanged, there is no signal and no timer restart, so a repeated
    // Authorizing does not extend the timeout.
    if (state == m_state)
        return;
    const OAuthState previous = m_state;
    m_state = state;
    // The timer runs only while the login is Authorizing: it starts on entry and stops on any move
    // away.
    if (state == OAuthState::Authorizing) {
        const int interval = g_authTimeoutMs.value_or(kDefaultAuthTimeoutMs);
        m_authTimer->start(interval);
        qInfo().noquote() << "[OAuthBase] Started auth timeout timer (" << kDefaultAuthTimeoutMs / 1000
                          << "s) for" << platformName();
    } else if (previous == OAuthState::Authorizing) {
        m_authTimer->stop();
        qInfo().noquote() << "[OAuthBase] Stopped auth timeout timer for" << platformName();
    }
    emit stateChanged(state);
}

void OAuthBase::setToken(const PlatformToken &token)
{
    // Memory is set first, so if the file write is skipped the login still works for this run.
    m_token = token;
    saveToken();
}

void OAuthBase::setStreamInfo(const StreamInfo &info)
{
    m_streamInfo = info;
    saveStreamInfo();
}

void OAuthBase::setLastError(const QString &error)
{
    // Qt's text of a failed request names its whole URL, and some platforms
    // take the token in the query: every failure text is redacted once
    // here, before a signal carries it to a log line or the page.
    m_lastError = vx::http::redactError(error);
}

void OAuthBase::failLogin(const QString &error)
{
    // Redacted once here; the signal carries m_lastError, not the raw text.
    setLastError(error);
    setState(OAuthState::Failed);
    emit loginFailed(m_lastError);
}

void OAuthBase::failStreamInfo(const QString &error)
{
    // The state is left as it is, since only the stream request failed.
    setLastError(error);
    emit streamInfoFailed(m_lastError);
}

void OAuthBase::failRefresh(const QString &error)
{
    setLastError(error);
    // TokenExpired takes the login out of the manager's tick and makes needsRelogin true.
    setState(OAuthState::TokenExpired);
    emit tokenRefreshFailed(m_lastError);
}

bool OAuthBase::beginLogin()
{
    // A second start during Authorizing is refused, which keeps the running flow and its timer;
    // from any other state a login may start again.
    if (m_state == OAuthState::Authorizing)
        return false;
    setState(OAuthState::Authorizing);
    return true;
}

void OAuthBase::completeLogin(const PlatformToken &token)
{
    // The token is stored before LoggedIn and loginSucceeded, so listeners read the new user name.
    // The stream request comes last, and its readiness check passes because the state is now
    // LoggedIn.
    setToken(token);
    setState(OAuthState::LoggedIn);
    emit loginSucceeded();
    requestStreamInfo();
}

bool OAuthBase::readyForStreamInfo()
{
    if (m_state == OAuthState::LoggedIn)
        return true;
    // The last error is about the login; this is no new failure of it.
    emit streamInfoFailed(QStringLiteral("Not authenticated"));
    return false;
}

void OAuthBase::completeStreamInfo(const StreamInfo &info)
{
    setStreamInfo(info);
    emit streamInfoReady(info);
}

void OAuthBase::refreshWithForm(const QString &url, const QString &clientId, const QString &clientSecret,
                                const std::function<QString(const QJsonObject &)> &refusal)
{
    // Emitted directly rather than through failRefresh, so the state and the last error stay as
    // they were.
    if (m_token.refreshToken.isEmpty()) {
        emit tokenRefreshFailed(QStringLiteral("No refresh token available"));
        return;
    }
    // QMap iterates by key, so the form goes out with its fields in alphabetical order.
    const QMap<QString, QString> fields{
        {QStringLiteral("client_id"), clientId},
        {QStringLiteral("client_secret"), clientSecret},
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), m_token.refreshToken},
    };
    QNetworkReply *reply = sendPostForm(url, fields);
    connect(reply, &QNetworkReply::finished, this, [this, reply, refusal] {
        // A network or HTTP error becomes failRefresh, with the prefix followed by Qt's error
        // text.
        if (!replySucceeded(reply, &OAuthBase::failRefresh, QStringLiteral("Token refresh failed: ")))
            return;
        const QJsonObject body = replyObject(reply);
        // The platform's hook can read a refusal out of a body that arrived without a transport
        // error; any non-empty answer fails the refresh.
        const QString refused = refusal ? refusal(body) : QString();
        if (!refused.isEmpty()) {
            failRefresh(refused);
            return;
        }
        PlatformToken token = m_token;
        token.accessToken = body.value(QStringLiteral("access_token")).toString();
        // Example: at now 1000 with expires_in 3600, expiresAt becomes 4600; without expires_in,
        // the default lifetime is used instead.
        token.expiresAt = vx::wallclock::nowSecs() + body.value(QStringLiteral("expires_in")).toInteger(kDefaultTokenLifetimeSecs);
        // A reply without a new refresh token leaves the old one, which stays
        // good for the next refresh.
        if (body.contains(QStringLiteral("refresh_token")))
            token.refreshToken = body.value(QStringLiteral("refresh_token")).toString();
        setToken(token);
        // Returns to LoggedIn even from TokenExpired, which puts the login back under the tick.
        setState(OAuthState::LoggedIn);
        emit tokenRefreshed();
    });
}

// failure is a member function such as &OAuthBase::failRefresh and is called with the prefix plus
// Qt's error text.
bool OAuthBase::replySucceeded(QNetworkReply *reply, Failure failure, const QString &prefix)
{
    // Scheduled before the check, so the reply is freed on both paths; it stays readable until
    // control returns to the event loop.
    reply->deleteLater();
    if (reply->error() == QNetworkReply::NoError)
        return true;
    (this->*failure)(prefix + reply->errorString());
    return false;
}

QJsonObject OAuthBase::replyObject(QNetworkReply *reply)
{
    // An empty body, or anything other than a JSON object, gives an empty object.
    return QJsonDocument::fromJson(reply->readAll()).object();
}

void OAuthBase::onAuthTimeout()
{
    // Acts only while the login is still Authorizing.
    if (m_state != OAuthState::Authorizing)
        return;
    qWarning().noquote() << "[OAuthBase] Auth timeout for" << platformName();
    // The platform's flow keeps running: a result that still arrives is
    // taken as usual.
    failLogin(tr("Authorization timed out. Please try again."));
}

QString OAuthBase::authFilePath()
{
    // One file in the config folder serves all platforms; each login owns the member under its
    // fileKey.
    return QDir(FileStoreManager::getConfigPath()).filePath(QStringLiteral("platform_auth.json"));
}

QString OAuthBase::fileKey() const
{
    // A platformName of "YouTube" would give the member name "youtube".
    return platformName().toLower();
}

void OAuthBase::loadToken()
{
    // A missing or unreadable file, or no member for this platform, leaves the state as it was
    // constructed.
    const std::optional<QJsonObject> root = readTokenFile(authFilePath(), false);
    if (!root || !root->contains(fileKey()))
        return;
    const QJsonObject member = root->value(fileKey()).toObject();
    m_token = PlatformToken::fromJson(member);
    // fromJson copied the sealed text; these lines replace it with the opened secrets.
    m_token.accessToken = opened(member.value(kAccessTokenKey));
    m_token.refreshToken = opened(member.value(kRefreshTokenKey));
    if (member.contains(kStreamInfoKey)) {
        const QJsonObject stored = member.value(kStreamInfoKey).toObject();
        m_streamInfo = StreamInfo::fromJson(stored);
        m_streamInfo.streamKey = opened(stored.value(kStreamKeyKey));
    }
    // Without an access token the state is left untouched, even if other fields were read.
    if (m_token.accessToken.isEmpty())
        return;
    // Strict comparison, as in isValid: an expiresAt equal to now counts as expired.
    setState(vx::wallclock::nowSecs() < m_token.expiresAt ? OAuthState::LoggedIn : OAuthState::TokenExpired);
}

template<typename Change>
void OAuthBase::updateMember(Change change)
{
    const QString path = authFilePath();
    // A file that is there but cannot be read may hold other platforms'
    // logins: it is left alone, and the change stays in memory.
    std::optional<QJsonObject> root = readTokenFile(path, true);
    if (!root)
        return;
    // A missing member starts as an empty object, and the change edits it in place.
    QJsonObject member = root->value(fileKey()).toObject();
    // If the change returns false, nothing is written.
    if (!change(member))
        return;
    root->insert(fileKey(), member);
    // The whole file is rewritten, with every other platform's member carried over as it was read.
    FileStoreManager::writePrivateJsonDocumentToFile(path, QJsonDocument(*root));
}

void OAuthBase::saveToken()
{
    updateMember([this](QJsonObject &member) {
        QJsonObject values = m_token.toJson();
        const std::optional<QString> access = sealed(m_token.accessToken);
        const std::optional<QString> refresh = sealed(m_token.refreshToken);
        // Both tokens are written or neither is. A half-sealed pair is never stored, and the file
        // keeps its previous values.
        if (!access || !refresh) {
            qWarning().noquote() << "[OAuthBase] Token of" << platformName()
                                 << "not stored: it cannot be protected for this user";
            return false;
        }
        values.insert(kAccessTokenKey, *access);
        values.insert(kRefreshTokenKey, *refresh);
        // Merged key by key, so any streamInfo value already in the member survives.
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            member.insert(it.key(), it.value());
        return true;
    });
}

void OAuthBase::saveStreamInfo()
{
    updateMember([this](QJsonObject &member) {
        QJsonObject values = m_streamInfo.toJson();
        const std::optional<QString> key = sealed(m_streamInfo.streamKey);
        if (!key) {
            qWarning().noquote() << "[OAuthBase] Stream target of" << platformName()
                                 << "not stored: its key cannot be protected for this user";
            return false;
        }
        values.insert(kStreamKeyKey, *key);
        // The whole nested object is replaced, broadcastId included.
        member.insert(kStreamInfoKey, values);
        return true;
    });
}

void OAuthBase::clearToken()
{
    // Memory is cleared even when the file is missing or cannot be read.
    m_token = PlatformToken();
    const QString path = authFilePath();
    std::optional<QJsonObject> root = readTokenFile(path, false);
    if (!root)
        return;
    // Removes this platform's whole member, stream target included; other members stay.
    root->remove(fileKey());
    FileStoreManager::writePrivateJsonDocumentToFile(path, QJsonDocument(*root));
}

QNetworkReply *OAuthBase::sendGet(const QString &url, const QMap<QString, QString> &headers)
{
    QNetworkRequest request{QUrl(url)};
    // Each header is added as raw UTF-8 bytes.
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    return m_networkManager->get(request);
}

QNetworkReply *OAuthBase::sendPostJson(const QString &url, const QByteArray &body,
                                       const QMap<QString, QString> &headers)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    return m_networkManager->post(request, body);
}

QNetworkReply *OAuthBase::sendPostForm(const QString &url, const QMap<QString, QString> &fields,
                                       const QMap<QString, QString> &headers)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    QUrlQuery form;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        form.addQueryItem(vx::http::literalQueryText(it.key()), vx::http::literalQueryText(it.value()));
    // Percent-encoded with FullyEncoded before it becomes the body bytes.
    return m_networkManager->post(request, form.toString(QUrl::FullyEncoded).toUtf8());
}

QString OAuthBase::urlWithQuery(const QString &address, const QList<std::pair<QString, QString>> &items)
{
    QUrl url(address);
    if (!items.isEmpty()) {
        QUrlQuery query;
        // Values are percent-encoded here; names go in as given.
        for (const auto &[name, value] : items)
            query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        // Replaces any query the address already had.
        url.setQuery(query);
    }
    // With no items, the address is only re-encoded.
    return url.toString(QUrl::FullyEncoded);
}

StreamInfo OAuthBase::splitPushUrl(const QString &pushUrl, int defaultPort)
{
    const QUrl url(pushUrl);
    const QString path = url.path(QUrl::FullyDecoded);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));

    // No slash in the path, or nothing after the last one, means the path holds no key.
    if (slash < 0 || slash == path.size() - 1)
        return splitStreamlessPushUrl(pushUrl, defaultPort);
    StreamInfo info;
    info.streamKey = path.mid(slash + 1);
    info.rtmpUrl = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyDecoded);
    // url.port returns defaultPort when the URL names no port; a default below 1 leaves the port
    // out.
    if (const int port = url.port(defaultPort); port >= 1)
        info.rtmpUrl += QLatin1Char(':') + QString::number(port);
    info.rtmpUrl += path.left(slash);
    // The query is kept with the key, not with the server address.
    if (!url.query().isEmpty())
        info.streamKey += QLatin1Char('?') + url.query(QUrl::PrettyDecoded);
    return info;
}

StreamInfo OAuthBase::splitStreamlessPushUrl(const QString &pushUrl, int defaultPort)
{
    const QUrl url(pushUrl);
    StreamInfo info;
    // With no query there is no key at all: the whole URL becomes the address and streamKey stays
    // empty.
    if (url.query().isEmpty()) {
        info.rtmpUrl = pushUrl;
        return info;
    }
    QString path = url.path(QUrl::FullyDecoded);
    // Example: a path of /live/ and a query of t=9 give an rtmpUrl ending in /live and a streamKey
    // of ?t=9.
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    info.rtmpUrl = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyDecoded);
    if (const int port = url.port(defaultPort); port >= 1)
        info.rtmpUrl += QLatin1Char(':') + QString::number(port);
    info.rtmpUrl += path;
    info.streamKey = QLatin1Char('?') + url.query(QUrl::PrettyDecoded);
    return info;
}

} // namespace LivePlatform
