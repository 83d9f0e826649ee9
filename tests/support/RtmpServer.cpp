/*
 * Runs the real peers of the push tests, plus one peer inside the test process. RtmpServer and
 * TlsServer write their files into a private temporary folder, spawn a child on a port found free,
 * and poll with TCP connects until it accepts, trying three times at most. SilentServer binds its
 * own listener and runs a thread that keeps every accepted connection until a byte on its wake
 * pipe stops it.
 */
#include "RtmpServer.h"

#include "PeerSupport.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace tavro::test {
namespace {

using namespace std::chrono_literals;

// True when a loopback TCP connect succeeds; the probe connection is closed at once, so the server
// sees one connection open and end.
bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

// Waits until the child accepts on the port; false when it exited first.
bool waitUntilAccepting(pid_t pid, int port)
{
    // Polls every 10 ms for up to 10 s; the exit is checked before the connect, so a child that
    // died on start gives false at once.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (processExited(pid))
            return false;
        if (accepts(port))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The RTMP module of the installed nginx, found where Debian puts modules.
std::string rtmpModulePath()
{
    // The first .so whose name holds "rtmp" wins; the error_code form turns a missing folder into
    // an empty loop, and an empty result means none was found.
    for (const char *dir : {"/usr/lib/nginx/modules", "/usr/share/nginx/modules"}) {
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(dir, error)) {
            const std::string name = entry.path().filename().string();
            if (name.find("rtmp") != std::string::npos && entry.path().extension() == ".so")
                return entry.path().string();
        }
    }
    return {};
}

} // namespace

std::string makeTempDir(const std::string &prefix)
{
    const char *base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; prefix "tavro-rtmp-" gives "/tmp/tavro-rtmp-XXXXXX", which
    // mkdtemp fills in this writable copy, and its failure gives an empty string.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return ::mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

void removeTree(const std::string &dir)
{
    if (dir.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}

RtmpServer::RtmpServer()
{
    const std::string module = rtmpModulePath();
    if (module.empty()) {
        error_ = "no nginx RTMP module installed";
        return;
    }
    dir_ = makeTempDir("tavro-rtmp-");
    std::filesystem::create_directories(dir_ + "/logs");
    std::filesystem::create_directories(dir_ + "/rec");
    // A port found free can be taken before nginx binds it, so each attempt picks a new port and
    // rewrites the configuration. Daemon and master off keep nginx itself as the spawned child,
    // and record_unique off records each stream to <key>.flv.
    for (int attempt = 0; attempt < 3 && pid_ <= 0; ++attempt) {
        port_ = freeLoopbackPort(SOCK_STREAM);
        std::ofstream conf(dir_ + "/nginx.conf", std::ios::trunc);
        conf << "load_module " << module << ";\n"
             << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
             << "error_log " << dir_ << "/err.log info;\n"
             << "pid " << dir_ << "/nginx.pid;\n"
             << "events { worker_connections 64; }\n"
             << "rtmp {\n  server {\n    listen 127.0.0.1:" << port_ << ";\n"
             << "    application live {\n      live on;\n      record all;\n"
             << "      record_path " << dir_ << "/rec;\n      record_unique off;\n    }\n  }\n}\n";
        conf.close();
        spawn();
    }
}

bool RtmpServer::spawn()
{
    // With -p the private folder is nginx's prefix; a child that never accepts is killed, and
    // error_ gets the error log followed by the output log.
    pid_ = spawnProcess({"nginx", "-p", dir_, "-c", dir_ + "/nginx.conf", "-e", dir_ + "/err.log"}, dir_ + "/out.log");
    if (pid_ > 0 && !waitUntilAccepting(pid_, port_)) {
        endProcess(pid_, SIGKILL);
        error_ = readTextFile(dir_ + "/err.log") + readTextFile(dir_ + "/out.log");
    }
    return pid_ > 0;
}

RtmpServer::~RtmpServer()
{
    // A stalled server would keep the end request pending.
    if (pid_ > 0)
        ::kill(pid_, SIGCONT);
    endProcess(pid_, SIGTERM);
    // The folder, with recordings and logs, goes only once the process has been ended.
    removeTree(dir_);
}

void RtmpServer::kill()
{
    // SIGKILL gives nginx no chance to close its connections, so peers see them drop.
    endProcess(pid_, SIGKILL);
}

bool RtmpServer::restart()
{
    // No folder means the constructor stopped before writing a configuration; otherwise spawn
    // reuses the old one, so the port stays the same.
    if (dir_.empty())
        return false;
    endProcess(pid_, SIGKILL);
    return spawn();
}

void RtmpServer::stall()
{
    // SIGSTOP freezes the process with its sockets open; the destructor's SIGCONT lets it end.
    if (pid_ > 0)
        ::kill(pid_, SIGSTOP);
}

std::string RtmpServer::url(const std::string &key) const
{
    return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/" + key;
}

std::string RtmpServer::recordPath(const std::string &key) const
{
    return dir_ + "/rec/" + key + ".flv";
}

std::string RtmpServer::log() const
{
    return readTextFile(dir_ + "/err.log");
}

bool RtmpServer::waitForLog(const std::string &text, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The whole log is read again every 20 ms; the text is sought before the deadline is checked,
    // so a zero timeout still reads once.
    while (true) {
        if (log().find(text) != std::string::npos)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
}

TlsServer::TlsServer()
{
    dir_ = makeTempDir("tavro-tls-");
    const std::string key = dir_ + "/key.pem";
    const std::string cert = dir_ + "/cert.pem";
    // The certificate is self-signed, lasts one day and names 127.0.0.1. With -nodes the key is
    // left unencrypted so s_server loads it without a passphrase; success needs exit status 0.
    const pid_t maker = spawnProcess({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                               "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"},
                              dir_ + "/req.log");
    int status = 0;
    if (maker <= 0 || ::waitpid(maker, &status, 0) != maker || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error_ = "openssl could not make a certificate: " + readTextFile(dir_ + "/req.log");
        return;
    }
    for (int attempt = 0; attempt < 3 && pid_ <= 0; ++attempt) {
        port_ = freeLoopbackPort(SOCK_STREAM);
        if (stdinWriter_ >= 0)
            ::close(stdinWriter_);
        pid_ = spawnProcess({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port_), "-cert", cert, "-key",
                      key},
                     dir_ + "/server.log", &stdinWriter_);
        if (pid_ > 0 && !waitUntilAccepting(pid_, port_)) {
            endProcess(pid_, SIGKILL);
            error_ = readTextFile(dir_ + "/server.log");
        }
    }
}

TlsServer::~TlsServer()
{
    endProcess(pid_, SIGTERM);
    if (stdinWriter_ >= 0)
        ::close(stdinWriter_);
    removeTree(dir_);
}

SilentServer::SilentServer()
{
    // If this or any later step fails, the constructor returns with port_ still 0, so running() is
    // false and no thread starts.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname reads
    // back.
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

SilentServer::~SilentServer()
{
    // One byte on the wake pipe makes run return. Joining before the close keeps the thread off
    // closed descriptors; peers see their sockets end only here.
    if (thread_.joinable()) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t written = ::write(wake_[1], &stop, 1);
        thread_.join();
    }
    for (const int fd : connections_)
        ::close(fd);
    for (const int fd : {listener_, wake_[0], wake_[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::string SilentServer::url(const std::string &key) const
{
    return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/" + key;
}

bool SilentServer::waitForConnections(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // Counts every connection accepted since start, as none are ever removed; it returns at once
    // when enough are in, and false on timeout.
    return accepted_.wait_for(lock, timeout, [&] { return static_cast<int>(connections_.size()) >= count; });
}

void SilentServer::run()
{
    while (true) {
        // Blocks without a timeout; a failed poll is retried. The wake pipe is checked first, so a
        // stop wins over a pending connection.
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(mutex_);
        connections_.push_back(fd);
        accepted_.notify_all();
    }
}

} // namespace tavro::test
