#include "HttpSecurity.h"

#include "frameworks/av/UrlRedaction.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>

#include <memory>

namespace vx::http {
namespace {

const QString kMask = QStringLiteral("***");

// Words that make a name sensitive wherever they appear in it, and short
// names that are sensitive only on their own ("code" of an OAuth redirect,
// "sign" of a signed query; "country_code" is harmless).
const char *const kSensitiveParts[] = {
    "token", "passw", "pwd", "secret", "key", "authorization", "credential",
    "cookie", "session", "signature", "verifier",
};
const char *const kSensitiveNames[] = {"code", "sign", "auth"};

QString namePattern()
{
    QStringList parts;
    for (const char *part : kSensitiveParts)
        parts << QString::fromLatin1(part);
    QStringList names;
    for (const char *name : kSensitiveNames)
        names << QString::fromLatin1(name);
    return QStringLiteral("(?:[\\w.\\-]*(?:%1)[\\w.\\-]*|%2)")
        .arg(parts.join(QLatin1Char('|')), names.join(QLatin1Char('|')));
}

struct Rule
{
    QRegularExpression pattern;
    QString replacement;
};

const QList<Rule> &textRules()
{
    static const QList<Rule> rules = [] {
        const QString name = namePattern();
        const auto options = QRegularExpression::CaseInsensitiveOption;
        return QList<Rule>{
            // scheme://user:password@host
            {QRegularExpression(QStringLiteral("(://[^/\\s:@]*:)[^@/\\s]*@")),
             QStringLiteral("\\1***@")},
            // "name": "value" and "name": 123 (JSON text that did not parse whole)
            {QRegularExpression(QStringLiteral("(\"%1\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|[^\\s,}\\]]+)")
                                    .arg(name),
                                options),
             QStringLiteral("\\1\"***\"")},
            // name=value in queries, fragments and form bodies
            {QRegularExpression(QStringLiteral("(?<![\\w.\\-])(%1=)[^&\\s#;,\"']*").arg(name), options),
             QStringLiteral("\\1***")},
        };
    }();
    return rules;
}

// Name: value header lines. Not for failure texts, whose words may run
// "stream key: ...".
const Rule &headerLineRule()
{
    static const Rule rule{
        QRegularExpression(QStringLiteral("(?<![\\w\\-\"])(%1)(\\s*:\\s*)(?!\")[^\\r\\n]*").arg(namePattern()),
                           QRegularExpression::CaseInsensitiveOption),
        QStringLiteral("\\1\\2***")};
    return rule;
}

enum class HeaderLines
{
    Redacted,
    Kept,
};

QString redactPlain(QString text, HeaderLines headerLines = HeaderLines::Redacted)
{
    // Every URL as the program's other log lines show one: a token may sit
    // in a path segment or a query item under any name.
    text = QString::fromStdString(redactStreamUrls(text.toStdString()));
    for (const Rule &rule : textRules())
        text.replace(rule.pattern, rule.replacement);
    if (headerLines == HeaderLines::Redacted)
        text.replace(headerLineRule().pattern, headerLineRule().replacement);
    return text;
}

QJsonValue redactJson(const QJsonValue &value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (isSensitiveName(it.key()))
                it.value() = kMask;
            else
                it.value() = redactJson(it.value());
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = redactJson(*it);
        return array;
    }
    if (value.isString())
        return redactPlain(value.toString());
    return value;
}

} // namespace

bool isSensitiveName(QStringView name)
{
    for (const char *part : kSensitiveParts) {
        if (name.contains(QLatin1String(part), Qt::CaseInsensitive))
            return true;
    }
    for (const char *whole : kSensitiveNames) {
        if (name.compare(QLatin1String(whole), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString redactText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('['))) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError) {
            const QJsonValue redacted =
                redactJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
            const QJsonDocument out =
                redacted.isObject() ? QJsonDocument(redacted.toObject()) : QJsonDocument(redacted.toArray());
            return QString::fromUtf8(out.toJson(QJsonDocument::Compact));
        }
    }
    return redactPlain(text);
}

QString redactError(const QString &text)
{
    return redactPlain(text, HeaderLines::Kept);
}

QString redactUrl(const QUrl &url)
{
    return redactText(url.toString(QUrl::RemovePassword));
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool isDeveloperBuild()
{
#ifdef TAVRO_DEVELOPER_BUILD
    return true;
#else
    return false;
#endif
}

bool plainHttpAllowed(const QUrl &url, bool developerBuild)
{
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return true;
    return developerBuild || isLoopbackHost(url.host());
}

QString plainHttpRefusal(const QUrl &url)
{
    return QStringLiteral("Plain HTTP is refused for a host that is not loopback: %1").arg(redactUrl(url));
}

QString originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return QStringLiteral("%1://%2:%3").arg(scheme, url.host().toLower()).arg(url.port(defaultPort));
}

bool carriesCredential(const QNetworkRequest &request, bool hasBody)
{
    if (hasBody)
        return true;
    const QUrl url = request.url();
    if (!url.password().isEmpty())
        return true;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &item : items) {
        if (isSensitiveName(item.first))
            return true;
    }
    const auto names = request.rawHeaderList();
    for (const QByteArray &name : names) {
        if (isSensitiveName(QString::fromLatin1(name)))
            return true;
    }
    return false;
}

namespace {

const char *const kRefusalMessage = "vxRedirectRefusal";
const char *const kRefusalStatus = "vxRedirectRefusalStatus";

bool sendsBody(const QNetworkReply *reply)
{
    switch (reply->operation()) {
    case QNetworkAccessManager::PostOperation:
    case QNetworkAccessManager::PutOperation:
    case QNetworkAccessManager::CustomOperation:
        return true;
    default:
        return false;
    }
}

} // namespace

void guardRedirects(QNetworkReply *reply, OriginRule rule)
{
    // Read from the first request: a same-origin hop does not make the next
    // one any less worth guarding. The reply already names the target (and
    // a POST may already have become a GET) when it reports a redirect, so
    // where it came from is kept here.
    const bool keepToOrigin =
        rule == OriginRule::Every || carriesCredential(reply->request(), sendsBody(reply));
    auto from = std::make_shared<QUrl>(reply->request().url());
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, keepToOrigin, from](const QUrl &target) {
        const bool downgrade = from->scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                               && target.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
        const bool crossOrigin = originOf(*from) != originOf(target);
        QString message;
        if (downgrade) {
            message = QStringLiteral("Redirect from HTTPS to plain HTTP is refused: %1").arg(redactUrl(target));
        } else if (!plainHttpAllowed(target)) {
            message = plainHttpRefusal(target);
        } else if (keepToOrigin && crossOrigin) {
            message = QStringLiteral("Redirect to another origin refused for a request carrying a body or "
                                     "credentials: %1 -> %2")
                          .arg(originOf(*from), originOf(target));
        } else {
            *from = target;
            emit reply->redirectAllowed();
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        qWarning().noquote() << message << "status:" << status;
        reply->setProperty(kRefusalMessage, message);
        reply->setProperty(kRefusalStatus, status);
        reply->abort();
    }, Qt::DirectConnection);
}

RedirectRefusal redirectRefusal(const QNetworkReply *reply)
{
    return {reply->property(kRefusalMessage).toString(), reply->property(kRefusalStatus).toInt()};
}

QString literalQueryText(QString text)
{
    text.replace(QLatin1Char('%'), QLatin1String("%25"));
    text.replace(QLatin1Char('+'), QLatin1String("%2B"));
    return text;
}

} // namespace vx::http
