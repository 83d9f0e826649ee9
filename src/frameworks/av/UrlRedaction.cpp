#include "UrlRedaction.h"

#include <array>
#include <cctype>
#include <cstring>

namespace {

constexpr const char *kHidden = "***";

bool isSchemeChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// A URL ends at white space, quotes and the brackets that log lines put
// around it.
bool endsUrl(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) || c == '\'' || c == '"' || c == '<' || c == '>' || c == '(' ||
           c == ')' || c == '[' || c == ']' || c == '{' || c == '}' || c == ',' || c == ';' || c == '\\';
}

bool isRtmpScheme(const std::string &url, std::size_t schemeEnd)
{
    std::string scheme;
    for (std::size_t i = 0; i < schemeEnd; ++i)
        scheme += char(std::tolower(static_cast<unsigned char>(url[i])));
    return scheme == "rtmp" || scheme == "rtmps";
}

// Redacts one URL that runs from begin to end of text, its scheme ending at
// schemeEnd (the colon). The authority follows "://", or the colon itself in
// a form without the slashes ("rtmp:host/app/KEY"), which FFmpeg reads as the
// same URL.
std::string redactOne(const std::string &url, std::size_t schemeEnd)
{
    const std::size_t authorityBegin = url.compare(schemeEnd, 3, "://") == 0 ? schemeEnd + 3 : schemeEnd + 1;
    std::size_t authorityEnd = url.find_first_of("/?#", authorityBegin);
    if (authorityEnd == std::string::npos)
        authorityEnd = url.size();
    std::string authority = url.substr(authorityBegin, authorityEnd - authorityBegin);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority = std::string(kHidden) + authority.substr(at);

    std::string out = url.substr(0, authorityBegin) + authority;
    std::size_t pos = authorityEnd;
    if (pos < url.size() && url[pos] == '/') {
        // The application: the first path segment.
        std::size_t appEnd = url.find_first_of("/?#", pos + 1);
        if (appEnd == std::string::npos)
            appEnd = url.size();
        // A push URL of one segment ("rtmp://host/KEY") may carry the key
        // there: the segment is hidden like a key.
        const bool loneSegment = appEnd > pos + 1 && (appEnd == url.size() || url[appEnd] != '/');
        out += loneSegment && isRtmpScheme(url, schemeEnd) ? std::string("/") + kHidden
                                                            : url.substr(pos, appEnd - pos);
        pos = appEnd;
        if (pos < url.size() && url[pos] == '/') {
            // An empty remainder ("rtmp://host/app/") hides nothing.
            const std::size_t restEnd = url.find_first_of("?#", pos);
            const bool emptyRest = (restEnd == std::string::npos ? url.size() : restEnd) == pos + 1;
            out += emptyRest ? "/" : std::string("/") + kHidden;
            pos = restEnd == std::string::npos ? url.size() : restEnd;
        }
    }
    if (pos < url.size() && url[pos] == '?') {
        out += std::string("?") + kHidden;
        pos = url.find('#', pos);
        if (pos == std::string::npos)
            pos = url.size();
    }
    if (pos < url.size())
        out += std::string("#") + kHidden;
    return out;
}

std::string redactUrls(const std::string &text)
{
    std::string out;
    std::size_t copied = 0;
    std::size_t search = 0;
    while (true) {
        const std::size_t colon = text.find(':', search);
        if (colon == std::string::npos)
            break;
        search = colon + 1;
        std::size_t begin = colon;
        while (begin > copied && isSchemeChar(text[begin - 1]))
            --begin;
        if (begin == colon || !std::isalpha(static_cast<unsigned char>(text[begin])))
            continue;
        std::size_t end = colon + 1;
        while (end < text.size() && !endsUrl(text[end]))
            ++end;
        // Without the slashes, a scheme of one letter is a drive, and what
        // holds no path ("errCode:-32", "error:0A000086") is no address; a
        // label before an address ("url:rtmp://...", "url:rtmp:host/...")
        // leaves it to the address's own colon. A colon before digits is a
        // port ("rtmp:host:1935/...").
        if (text.compare(colon, 3, "://") != 0) {
            const std::string rest = text.substr(colon + 1, end - colon - 1);
            std::size_t innerColon = 0;
            while (innerColon < rest.size() && isSchemeChar(rest[innerColon]))
                ++innerColon;
            const bool labelsAnAddress =
                innerColon >= 2 && innerColon + 1 < rest.size() && rest[innerColon] == ':'
                && std::isalpha(static_cast<unsigned char>(rest[0]))
                && !std::isdigit(static_cast<unsigned char>(rest[innerColon + 1]));
            if (colon - begin < 2 || rest.find('/') == std::string::npos || rest.find("://") != std::string::npos
                || labelsAnAddress)
                continue;
        }
        out.append(text, copied, begin - copied);
        out += redactOne(text.substr(begin, end - begin), colon - begin);
        copied = end;
        search = end;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// Diagnostics of FFmpeg's RTMP protocol that name the stream without a URL.
std::string redactRtmpFields(const std::string &text)
{
    struct Marker
    {
        const char *text;
        char quote; // the token ends at this character; 0 = white space or ','
    };
    static constexpr std::array<Marker, 5> kMarkers{{
        {"path = ", 0},
        {"fname = ", 0},
        {"playpath = ", 0},
        {"publish command for '", '\''},
        {"play command for '", '\''},
    }};
    std::string out = text;
    for (const Marker &marker : kMarkers) {
        const std::size_t markerLength = std::strlen(marker.text);
        std::size_t pos = 0;
        while ((pos = out.find(marker.text, pos)) != std::string::npos) {
            const std::size_t begin = pos + markerLength;
            std::size_t end = begin;
            while (end < out.size() &&
                   (marker.quote ? out[end] != marker.quote
                                 : !(std::isspace(static_cast<unsigned char>(out[end])) || out[end] == ',')))
                ++end;
            if (end > begin)
                out.replace(begin, end - begin, kHidden);
            pos = begin + (end > begin ? std::strlen(kHidden) : 0);
        }
    }
    return out;
}

} // namespace

std::string redactStreamUrls(const std::string &text)
{
    if (text.find(':') == std::string::npos && text.find(" = ") == std::string::npos &&
        text.find(" command for '") == std::string::npos)
        return text;
    return redactRtmpFields(redactUrls(text));
}

std::string redactStreamAddress(const std::string &address)
{
    std::size_t schemeEnd = 0;
    while (schemeEnd < address.size() && isSchemeChar(address[schemeEnd]))
        ++schemeEnd;
    const bool hasScheme = schemeEnd > 0 && std::isalpha(static_cast<unsigned char>(address[0])) &&
                           address.compare(schemeEnd, 3, "://") == 0;
    if (hasScheme || address.empty())
        return redactStreamUrls(address);
    // Read as the push URL it would be with the scheme in front, as a whole:
    // white space or quotes in it end nothing.
    const std::string prefix = "rtmp://";
    return redactOne(prefix + address, 4).substr(prefix.size());
}
