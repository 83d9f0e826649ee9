/*
 * Apple sign-in: the loopback browser flow with Apple's provider settings.
 */
#pragma once

#include "LoopbackOAuthHandler.h"

class AppleOAuthHandler : public LoopbackOAuthHandler
{
    Q_OBJECT
public:
    explicit AppleOAuthHandler(QObject *parent = nullptr);
};
