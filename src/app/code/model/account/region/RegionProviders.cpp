/*
 * Two stateless region implementations: each method returns a constant or builds its answer from a
 * CloudSettings value read on every call, so a changed setting shows on the next call. The
 * domestic one offers phone sign-in only; the global one offers e-mail and Google, with e-mail as
 * the default.
 */
#include "RegionProviders.h"

#include "app/code/model/CloudSettings.h"

bool DomesticRegionProvider::isGlobal() const
{
    return false;
}

QString DomesticRegionProvider::defaultApiHost() const
{
    return CloudSettings::value(CloudSetting::DomesticApiHost);
}

QList<AuthMethod> DomesticRegionProvider::supportedAuthMethods() const
{
    // A single method, so the default below is also the only choice.
    return {AuthMethod::Phone};
}

AuthMethod DomesticRegionProvider::defaultAuthMethod() const
{
    return AuthMethod::Phone;
}

QString DomesticRegionProvider::loginPageUrl() const
{
    return QStringLiteral("qrc:/qml/View/Account/LoginDlgCn.qml");
}

QString DomesticRegionProvider::registerPageUrl() const
{
    return QStringLiteral("qrc:/qml/View/Account/RegisterDlgCn.qml");
}

AgreementUrls DomesticRegionProvider::agreementUrls() const
{
    // Page paths are appended as they are, so the site setting needs no trailing slash for the
    // result to contain a single slash.
    const QString site = CloudSettings::value(CloudSetting::DomesticWebSite);
    return {site + QStringLiteral("/pages/tavrostudio-privacy-cn"),
            site + QStringLiteral("/pages/tavrostudio-user-agreement-cn")};
}

bool GlobalRegionProvider::isGlobal() const
{
    return true;
}

QString GlobalRegionProvider::defaultApiHost() const
{
    return CloudSettings::value(CloudSetting::GlobalApiHost);
}

QList<AuthMethod> GlobalRegionProvider::supportedAuthMethods() const
{
    // Apple is left out: the global login page hides its button.
    return {AuthMethod::Email, AuthMethod::Google};
}

AuthMethod GlobalRegionProvider::defaultAuthMethod() const
{
    return AuthMethod::Email;
}

QString GlobalRegionProvider::loginPageUrl() const
{
    return QStringLiteral("qrc:/qml/View/Account/LoginDlgGlobal.qml");
}

QString GlobalRegionProvider::registerPageUrl() const
{
    return QStringLiteral("qrc:/qml/View/Account/RegisterDlgGlobal.qml");
}

AgreementUrls GlobalRegionProvider::agreementUrls() const
{
    const QString site = CloudSettings::value(CloudSetting::GlobalWebSite);
    return {site + QStringLiteral("/pages/tavrostudio-privacy"), site + QStringLiteral("/pages/tavrostudio-terms")};
}
