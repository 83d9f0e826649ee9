#pragma once

// Real peers of the push tests, each run as a child process of the test on a
// free loopback port: nginx with its RTMP module (recording every published
// stream to an FLV file), and a TLS listener with a self-signed certificate
// (openssl s_server) for certificate checks. And a server that accepts and
// never answers, run by the test itself.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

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
    // Stops the server where it stands: connections stay open, nothing is
    // read from them any more.
    void stall();
    // Starts a killed server again on the same port with the same folders;
    // false when it does not accept connections.
    bool restart();

private:
    // Runs nginx on the written configuration and waits until it accepts.
    bool spawn();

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

// A loopback listener that accepts connections and never answers: every
// accepted socket is kept open and neither read nor written.
class SilentServer
{
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    // rtmp://127.0.0.1:<port>/live/<key>
    std::string url(const std::string &key) const;
    // Waits until that many connections have been accepted.
    bool waitForConnections(int count, std::chrono::milliseconds timeout) const;

private:
    void run();

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable accepted_;
    std::vector<int> connections_;
    std::thread thread_;
};

// A new private folder below the temporary folder; removed by removeTree.
std::string makeTempDir(const std::string &prefix);
void removeTree(const std::string &dir);

} // namespace tavro::test
