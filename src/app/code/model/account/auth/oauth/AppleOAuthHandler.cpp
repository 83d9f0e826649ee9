/*
 * Sets up the loopback browser sign-in for Apple. It uses Apple's authorize page, the services ID
 * read from cloud settings and the Apple callback path. It asks for "code id_token" with the scope
 * "name email".
 */
#include "AppleOAuthHandler.h"

#include "app/code/model/CloudSettings.h"

AppleOAuthHandler::AppleOAuthHandler(QObject *parent)
    : LoopbackOAuthHandler(Provider{AuthMethod::Apple,
                                    QStringLiteral("https://appleid.apple.com/auth/authorize"),
                                    CloudSettings::value(CloudSetting::AppleServicesId),
                                    QStringLiteral("/api/v1/login/callback/apple"),
                                    QStringLiteral("code id_token"),
                                    QStringLiteral("name email"),
                                    QStringLiteral("[AppleOAuth]"),
                                    QStringLiteral("No credential in Apple callback"),
                                    true},
                           parent)
{
}
