/*
 * Sets up the loopback browser sign-in for Google. It uses Google's authorize page, the client ID
 * read from cloud settings and the Google callback path. It asks for an ID token alone with the
 * scope "openid email profile".
 */
#include "GoogleOAuthHandler.h"

#include "app/code/model/CloudSettings.h"

GoogleOAuthHandler::GoogleOAuthHandler(QObject *parent)
    : LoopbackOAuthHandler(Provider{AuthMethod::Google,
                                    QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"),
                                    CloudSettings::value(CloudSetting::GoogleClientId),
                                    QStringLiteral("/api/v1/login/callback/google"),
                                    QStringLiteral("id_token"),
                                    QStringLiteral("openid email profile"),
                                    QStringLiteral("[GoogleOAuth]"),
                                    QStringLiteral("No credential in callback"),
                                    false},
                           parent)
{
}
