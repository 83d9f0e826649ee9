/*
 * Google sign-in: the loopback browser flow with Google's provider settings.
 */
#pragma once

#include "LoopbackOAuthHandler.h"

class GoogleOAuthHandler : public LoopbackOAuthHandler
{
    Q_OBJECT
public:
    explicit GoogleOAuthHandler(QObject *parent = nullptr);
};
