/*
 * Checks the HTTP helpers in vx::http. redactText must strip every secret from URLs, JSON bodies,
 * headers and query strings and keep the text around them. redactError must keep a failure message
 * word for word apart from its secrets. plainHttpAllowed must accept plain http only toward
 * loopback hosts unless its second argument is true. Each test walks a table, so a new input is
 * one more row.
 */
#include "frameworks/upgrade/network/HttpSecurity.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(HttpSecurity, RedactionMasksSecretValuesAndKeepsTheRest)
{
    struct Case
    {
        QString text;
        QStringList kept;
    };
    // Every secret in these inputs is spelled S plus digits, so one pattern check catches any
    // leak. Each kept string must appear verbatim, which fixes both the mask form and what
    // survives next to it.
    const Case cases[] = {
        // A URL as every log line shows one: user information, what follows
        // the first path segment, query and fragment hidden.
        {"https://user:S1@api.example.com/v1?access_token=S2&page=2#id_token=S3",
         {"https://***@api.example.com/v1?***#***"}},
        {"GET https://api.example.com/v18.0/S12/live?fields=S13 failed",
         {"https://api.example.com/v18.0/***?*** failed"}},
        {R"({"password":"S4","list":[{"refreshToken":"S5"}],"apiKey":12345,"credentials":{"a":"S6"},"name":"n"})",
         {R"("name":"n")", R"("password":"***")"}},
        {"Authorization: Bearer S7\r\nAccept: */*", {"Authorization: ***", "Accept: */*"}},
        {R"(cut {"client_secret": "S8", "scope": "all")", {R"("scope": "all")"}},
        {"code=S9&country_code=cn&sign=S10&client_id=abc", {"country_code=cn", "client_id=abc"}},
        {"Error transferring http://127.0.0.1/x?token=S11 - server replied: Not Found",
         {"http://127.0.0.1/x?*** - server replied: Not Found"}},
        {R"({"url":"https://cdn.example.com/fw/S14/image.bin?sig=S15","md5":"abc"})",
         {R"("url":"https://cdn.example.com/fw/***?***")", R"("md5":"abc")"}},
    };
    for (const Case &c : cases) {
        const QString redacted = vx::http::redactText(c.text);
        // On any failure in this iteration, the redacted text is printed, so the leak or the lost
        // text can be seen.
        SCOPED_TRACE(redacted.toStdString());
        EXPECT_FALSE(redacted.contains(QRegularExpression("S\\d+")));
        for (const QString &kept : c.kept)
            EXPECT_TRUE(redacted.contains(kept)) << kept.toStdString();
    }
}

// A failure text goes to the user too: its words stay, whatever they are.
TEST(HttpSecurity, FailureTextsKeepTheirWordsAndLoseTheirSecrets)
{
    const struct
    {
        QString text;
        QString redacted;
    } cases[] = {
        {"Failed to fetch stream key: Error transferring http://h/v18.0/S1?access_token=S2 - server replied: Bad "
         "Request",
         "Failed to fetch stream key: Error transferring http://h/v18.0/***?*** - server replied: Bad Request"},
        {"Token refresh failed: refresh_token=S3&code=S4 refused",
         "Token refresh failed: refresh_token=***&code=*** refused"},
        {R"(Refused: {"access_token": "S5"})", R"(Refused: {"access_token": "***"})"},
        {"Host requires authentication", "Host requires authentication"},
    };
    // Whole strings are compared, so a word changed outside the secrets fails as surely as a
    // leaked secret. The last row has no secret and must come back unchanged.
    for (const auto &c : cases)
        EXPECT_EQ(vx::http::redactError(c.text), c.redacted);
}

TEST(HttpSecurity, PlainHttpOnlyToLoopbackOutsideDeveloperBuilds)
{
    struct Case
    {
        const char *url;
        bool allowed;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/x", true},
        {"http://127.10.0.3/x", true},
        {"http://localhost/x", true},
        {"http://[::1]:81/x", true},
        {"http://192.168.1.20/x", false},
        {"http://example.com/x", false},
        {"http://127.0.0.1.example.com/x", false},
        {"https://example.com/x", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(vx::http::plainHttpAllowed(QUrl(QString::fromLatin1(c.url)), false), c.allowed);
        // With the second argument true, every row passes, including the LAN and public hosts.
        EXPECT_TRUE(vx::http::plainHttpAllowed(QUrl(QString::fromLatin1(c.url)), true));
    }
}
