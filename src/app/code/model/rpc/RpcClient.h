#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The one way to call a method of the maker's cloud RPC service: the
// protobuf request travels Base64-encoded in a JSON envelope, posted to the
// API host; the reply envelope carries the protobuf reply the same way.
class RpcClient
{
public:
    using SuccessCallback = std::function<void(const QByteArray &reply)>;
    // code: the HTTP status of a failed answer (404, 502, ...); Qt's
    // network error number for a failure without an answer (a refused
    // connection, a time-out); -1 for a request that was never sent or a
    // reply that is not a JSON object; otherwise the service's error code
    // (-1 when the reply has none).
    using ErrorCallback = std::function<void(int code, const QString &message)>;

    // Returns at once; later, on the calling thread (which needs an event
    // loop), exactly one of the callbacks runs once. Empty callbacks are
    // skipped. An empty user id is sent as "0".
    static void call(const QString &apiHost,
                     const QString &method,
                     const QString &userId,
                     const QString &userToken,
                     const QByteArray &requestBody,
                     SuccessCallback onSuccess,
                     ErrorCallback onError);

    // What every cloud request says of this client: the application version
    // as the application object reports it, and the host name (the
    // system's product name and version when there is none).
    static QString clientVersion();
    static QString deviceName();
};

// The translation key of an account service error code ("AccountErr..."),
// or an empty text for a code without one.
QString accountErrorKey(int code);
