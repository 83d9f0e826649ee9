#pragma once

#include "frameworks/upgrade/network/HttpClient.h"

namespace tavro::test {

// The time-out of the requests made while it lives, the one before it back
// afterwards. Tests shorten it only for a case that waits out a server's
// silence: a case that needs the server's answer keeps the long one, as a
// busy machine can take longer than a short time-out to answer.
class ReplyTimeout
{
public:
    explicit ReplyTimeout(int timeoutMs)
        : m_saved(HttpClient::replyTimeoutMs())
    {
        HttpClient::setReplyTimeoutMs(timeoutMs);
    }
    ~ReplyTimeout() { HttpClient::setReplyTimeoutMs(m_saved); }
    ReplyTimeout(const ReplyTimeout &) = delete;
    ReplyTimeout &operator=(const ReplyTimeout &) = delete;

private:
    int m_saved;
};

} // namespace tavro::test
