#pragma once

// Stream keys never reach a log. Every log line that carries an output URL,
// and every line of FFmpeg's own log, passes through redactStreamUrls; so do
// the URLs in the HTTP client's log lines and failure texts (vx::http).

#include <string>

// Replaces the secret parts of every URL in the text: the user information,
// everything after the first path segment (the RTMP application; the rest is
// the stream key) and the query; for rtmp and rtmps also a lone path segment,
// which may be the key itself. Scheme, host, port and application stay, so a
// line still says where it went. A URL is "scheme://..." or, as FFmpeg also
// takes one, a scheme of two characters or more and a colon before a path
// ("rtmp:host/app/KEY"). Also hides the stream name in the RTMP protocol's
// own diagnostics ("path = ", "fname = ", "publish command for '...'").
// Text without such parts comes back unchanged.
std::string redactStreamUrls(const std::string &text);

// One push address as the user typed it: as above, and one without a scheme
// ("host/app/KEY") is redacted as the RTMP URL it would be with one.
std::string redactStreamAddress(const std::string &address);
