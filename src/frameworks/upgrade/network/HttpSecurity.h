#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

class QNetworkReply;
class QNetworkRequest;

// Rules every HTTP request of the program follows: what may be written to the
// log, and where plain (unencrypted) HTTP may go.
namespace vx::http {

// True for names whose values are credentials: tokens, passwords, secrets,
// keys, authorisation headers, cookies, signatures and the like.
bool isSensitiveName(QStringView name);

// The text with the values of sensitive names replaced by "***": JSON members,
// "name=value" pairs of URLs and forms, "Name: value" header lines; and every
// URL in it redacted as a stream URL is in a log line (user information,
// what follows the first path segment, query and fragment hidden). Anything
// that may reach a log passes through here.
QString redactText(const QString &text);
QString redactUrl(const QUrl &url);
// A failure text for a log line, a signal or the screen (Qt's text of a
// failed request names its whole URL; a server's message may echo what it
// was sent): redacted as above, except that "words: more words" is read as
// a sentence, not as a header line, so the text still says what went wrong.
QString redactError(const QString &text);

// True for "localhost" and for literal loopback addresses (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString &host);

// True when this build was configured as a developer build.
bool isDeveloperBuild();

// False for a plain "http" URL whose host is not a loopback address, unless
// developerBuild is set. Other schemes are not this rule's business.
bool plainHttpAllowed(const QUrl &url, bool developerBuild = isDeveloperBuild());

// The failure text of a request that plainHttpAllowed refused (the URL
// redacted).
QString plainHttpRefusal(const QUrl &url);

// "scheme://host:port" (the port spelt out even when it is the scheme's
// default); nothing of the path, query or user information.
QString originOf(const QUrl &url);

// True when a redirect of the request would take something of the user's
// along: a body (POST, PUT and custom methods), a sensitive header
// (authorisation, cookie, token...), a sensitive query item or a password
// in the URL.
bool carriesCredential(const QNetworkRequest &request, bool hasBody);

// Which requests a redirect may not take to another origin.
enum class OriginRule
{
    // Those that carriesCredential.
    Credentials,
    // Every one: for clients whose requests are secret by what they ask,
    // not by how the names read (an OAuth state, a one-time code).
    Every,
};

// Holds every redirect of the reply to these rules: plain HTTP only where
// plainHttpAllowed lets it, never down from HTTPS to HTTP, and, for a
// request the origin rule names, never to another origin (scheme, host,
// port). The reply must have been sent with the user-verified redirect
// policy. A refused redirect is logged (both origins for a change of
// origin), recorded on the reply and aborts it.
void guardRedirects(QNetworkReply *reply, OriginRule rule = OriginRule::Credentials);

// What guardRedirects recorded on a reply it ended: the failure text and
// the HTTP status of the refused redirect. An empty text when it did not.
struct RedirectRefusal
{
    QString message;
    int httpStatus = 0;
};
RedirectRefusal redirectRefusal(const QNetworkReply *reply);

// The text for QUrlQuery::addQueryItem so that it reaches the server as
// given: QUrlQuery reads '%' as the start of an escape and servers read '+'
// as a space.
QString literalQueryText(QString text);

} // namespace vx::http
