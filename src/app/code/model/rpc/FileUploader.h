#pragma once

#include <QString>

#include <functional>

// Sends one local file to the maker's cloud as a signed multipart form and
// reports the address under which the cloud keeps it. No object: each
// upload owns what it needs until it has reported.
class FileUploader
{
public:
    using SuccessCallback = std::function<void(const QString &url)>;
    using FailureCallback = std::function<void(const QString &message)>;

    FileUploader() = delete;

    // Returns at once; later exactly one callback runs once, on the calling
    // thread (which needs an event loop). A file that cannot be opened, and
    // an address this program may not send a token to, fail before this
    // returns. timeoutMs: the longest time without any data moving; the
    // whole upload is given up timeoutMs plus a margin after it started.
    static void upload(const QString &apiHost,
                       const QString &method,
                       int userId,
                       const QString &userToken,
                       const QString &filePath,
                       SuccessCallback onSuccess,
                       FailureCallback onFailure,
                       int timeoutMs);

    // The signature of the form's five text values under the upload signing
    // key, in standard Base64.
    static QString signature(const QString &clientVersion, int clientType, const QString &deviceName,
                             qint64 timestamp, const QString &userToken);

    // Tests: what the hard time-out adds to timeoutMs (5000 ms); a negative
    // value restores it.
    static void setHardTimeoutMarginForTesting(int ms);
};
