/*
 * Starts, polls and ends child processes for tests, reads their output files and finds free
 * loopback ports; a pid from spawnProcess goes to processExited or endProcess, which reap it.
 */
#include "PeerSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace tavro::test {

pid_t spawnProcess(const std::vector<std::string> &arguments, const std::string &outputFile, int *stdinWriter)
{
    int pipeFds[2] = {-1, -1};
    if (stdinWriter && ::pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid != 0) {
        if (stdinWriter) {
            ::close(pipeFds[0]);
            *stdinWriter = pipeFds[1];
        }
        return pid;
    }
    // In the child, the output file is truncated and shared by stdout and stderr; if it cannot be
    // opened, the child keeps the parent's streams.
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = stdinWriter ? pipeFds[0] : ::open("/dev/null", O_RDONLY);
    if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
    }
    if (in >= 0)
        ::dup2(in, STDIN_FILENO);
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

bool processExited(pid_t pid)
{
    int status = 0;
    // Only an exited child returns its pid here; a running one gives 0.
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

void endProcess(pid_t &pid, int signal)
{
    // Because pid is set to -1 afterwards, a repeat call does nothing.
    if (pid <= 0)
        return;
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

std::string readTextFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int freeLoopbackPort(int socketType)
{
    const int fd = ::socket(AF_INET, socketType, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    // Port 0 in the address lets the kernel pick; the socket is closed afterwards, so another
    // process may take the port before the caller binds it.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

} // namespace tavro::test
