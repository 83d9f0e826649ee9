#pragma once

// Real peers of the push tests, each run as a child process of the test on a
// free loopback port: nginx with its RTMP module (recording every published
// stream to an FLV file), and a TLS listener with a self-signed certificate
// (openssl s_server) for certificate checks.

#include <chrono>
#include <string>
#include <sys/types.h>

namespace tavro::test {

class RtmpServer
{
public:
    // Starts the server and waits until it accepts connections.
    RtmpServer();
    ~RtmpServer();
    RtmpServer(const RtmpServer &) = delete;
    RtmpServer &operator=(const RtmpServer &) = delete;

    bool running() const { return pid_ > 0; }
    // Why it did not start.
    const std::string &error() const { return error_; }
    int port() const { return port_; }
    // rtmp://127.0.0.1:<port>/live/<key>
    std::string url(const std::string &key) const;
    // The FLV file the server records the stream with this key into.
    std::string recordPath(const std::string &key) const;
    // Waits until the server's log holds the text.
    bool waitForLog(const std::string &text, std::chrono::milliseconds timeout) const;
    std::string log() const;
    // Ends the server at once (connections drop with it).
    void kill();

private:
    std::string dir_;
    std::string error_;
    pid_t pid_ = -1;
    int port_ = 0;
};

class TlsServer
{
public:
    TlsServer();
    ~TlsServer();
    TlsServer(const TlsServer &) = delete;
    TlsServer &operator=(const TlsServer &) = delete;

    bool running() const { return pid_ > 0; }
    const std::string &error() const { return error_; }
    int port() const { return port_; }

private:
    std::string dir_;
    std::string error_;
    pid_t pid_ = -1;
    int port_ = 0;
    int stdinWriter_ = -1;
};

// A new private folder below the temporary folder; removed by removeTree.
std::string makeTempDir(const std::string &prefix);
void removeTree(const std::string &dir);

} // namespace tavro::test
