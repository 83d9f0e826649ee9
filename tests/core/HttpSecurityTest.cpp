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
    const Case cases[] = {
        {"https://user:S1@api.example.com/v1?access_token=S2&page=2#id_token=S3", {"user:***@", "page=2"}},
        {R"({"password":"S4","list":[{"refreshToken":"S5"}],"apiKey":12345,"credentials":{"a":"S6"},"name":"n"})",
         {R"("name":"n")", R"("password":"***")"}},
        {"Authorization: Bearer S7\r\nAccept: */*", {"Authorization: ***", "Accept: */*"}},
        {R"(cut {"client_secret": "S8", "scope": "all")", {R"("scope": "all")"}},
        {"code=S9&country_code=cn&sign=S10&client_id=abc", {"country_code=cn", "client_id=abc"}},
        {"Error transferring http://127.0.0.1/x?token=S11 - server replied: Not Found", {"server replied: Not Found"}},
    };
    for (const Case &c : cases) {
        const QString redacted = vx::http::redactText(c.text);
        SCOPED_TRACE(redacted.toStdString());
        EXPECT_FALSE(redacted.contains(QRegularExpression("S\\d+")));
        for (const QString &kept : c.kept)
            EXPECT_TRUE(redacted.contains(kept)) << kept.toStdString();
    }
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
        EXPECT_TRUE(vx::http::plainHttpAllowed(QUrl(QString::fromLatin1(c.url)), true));
    }
}
