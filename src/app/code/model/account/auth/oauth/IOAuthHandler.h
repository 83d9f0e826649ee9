#pragma once

#include "app/code/model/account/AccountTypes.h"

#include <QObject>
#include <QString>

// One browser sign-in: opens the provider's page, waits for the browser to
// come back and reports the outcome as exactly one signal per attempt.
class IOAuthHandler : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual AuthMethod authMethod() const = 0;
    virtual void startAuthorization() = 0;
    // Always emits authorizationCancelled, also when idle.
    virtual void cancel() = 0;
    virtual bool isInProgress() const = 0;

signals:
    void authorizationSucceeded(const QString &authCode);
    void authorizationFailed(const QString &errorMessage);
    void authorizationCancelled();
};
