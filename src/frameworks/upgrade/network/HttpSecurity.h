#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

// Rules every HTTP request of the program follows: what may be written to the
// log, and where plain (unencrypted) HTTP may go.
namespace vx::http {

// True for names whose values are credentials: tokens, passwords, secrets,
// keys, authorisation headers, cookies, signatures and the like.
bool isSensitiveName(QStringView name);

// The text with the values of sensitive names replaced by "***": JSON members,
// "name=value" pairs of URLs and forms, "Name: value" header lines, and the
// password of a URL's user information. Anything that may reach a log passes
// through here.
QString redactText(const QString &text);
QString redactUrl(const QUrl &url);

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

// The text for QUrlQuery::addQueryItem so that it reaches the server as
// given: QUrlQuery reads '%' as the start of an escape and servers read '+'
// as a space.
QString literalQueryText(QString text);

} // namespace vx::http
