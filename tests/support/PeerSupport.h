#pragma once

// Helpers of the tests that run real peers: child processes started with
// their output in a file, ended and reaped by the test, and free loopback
// ports for them.

#include <string>
#include <sys/types.h>
#include <vector>

namespace tavro::test {

// Starts the program with its output sent to a file; -1 on failure. With
// stdinWriter, its standard input is a pipe whose writing end the caller
// keeps open (a program that reads commands there would end at end of file).
pid_t spawnProcess(const std::vector<std::string> &arguments, const std::string &outputFile,
                   int *stdinWriter = nullptr);
// True once the child has exited (it is reaped then).
bool processExited(pid_t pid);
// Sends the signal, waits for the child and sets pid to -1.
void endProcess(pid_t &pid, int signal);
std::string readTextFile(const std::string &path);
// A port of the loopback address that is free now for the socket type
// (SOCK_STREAM or SOCK_DGRAM); 0 when none could be found.
int freeLoopbackPort(int socketType);

} // namespace tavro::test
