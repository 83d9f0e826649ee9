#pragma once

#include "IRegionProvider.h"

// Accounts keyed by phone number; pages with the suffix "Cn".
class DomesticRegionProvider : public IRegionProvider
{
public:
    bool isGlobal() const override;
    QString defaultApiHost() const override;
    QList<AuthMethod> supportedAuthMethods() const override;
    AuthMethod defaultAuthMethod() const override;
    QString loginPageUrl() const override;
    QString registerPageUrl() const override;
    AgreementUrls agreementUrls() const override;
};

// Accounts keyed by e-mail address, with Google sign-in.
class GlobalRegionProvider : public IRegionProvider
{
public:
    bool isGlobal() const override;
    QString defaultApiHost() const override;
    QList<AuthMethod> supportedAuthMethods() const override;
    AuthMethod defaultAuthMethod() const override;
    QString loginPageUrl() const override;
    QString registerPageUrl() const override;
    AgreementUrls agreementUrls() const override;
};
