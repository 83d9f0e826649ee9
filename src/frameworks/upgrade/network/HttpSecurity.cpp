#include "HttpSecurity.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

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
            // Name: value header lines
            {QRegularExpression(QStringLiteral("(?<![\\w\\-\"])(%1)(\\s*:\\s*)(?!\")[^\\r\\n]*").arg(name),
                                options),
             QStringLiteral("\\1\\2***")},
        };
    }();
    return rules;
}

QString redactPlain(QString text)
{
    for (const Rule &rule : textRules())
        text.replace(rule.pattern, rule.replacement);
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

QString literalQueryText(QString text)
{
    text.replace(QLatin1Char('%'), QLatin1String("%25"));
    text.replace(QLatin1Char('+'), QLatin1String("%2B"));
    return text;
}

} // namespace vx::http
