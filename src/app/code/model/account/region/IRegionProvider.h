#pragma once

#include "app/code/model/account/AccountTypes.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

// The account region. The number is what signals carry and region.json
// stores.
enum class RegionType : quint8 {
    Domestic = 0,
    Global = 1,
};
Q_DECLARE_METATYPE(RegionType)

// Absolute HTTPS addresses of the region's legal pages.
struct AgreementUrls
{
    QString privacyPolicyUrl;
    QString termsOfServiceUrl;
};

// What differs between the regions: API host, sign-in methods, account
// pages and legal pages. Stateless.
class IRegionProvider
{
public:
    virtual ~IRegionProvider() = default;
    virtual bool isGlobal() const = 0;
    virtual QString defaultApiHost() const = 0;
    virtual QList<AuthMethod> supportedAuthMethods() const = 0;
    virtual AuthMethod defaultAuthMethod() const = 0;
    virtual QString loginPageUrl() const = 0;
    virtual QString registerPageUrl() const = 0;
    virtual AgreementUrls agreementUrls() const = 0;
};
