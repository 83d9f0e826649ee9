#pragma once

#include <QThreadPool>

#include <chrono>

// The pool of the program's tasks that wait on a device, a sound server or
// the network. Not Qt's global pool, which the application object waits for
// without a bound when it goes: a task that never returns must not hold the
// program's exit. Never deleted.
QThreadPool &blockingTaskPool();
// At exit: waits until the pool is idle or the deadline passes; false, with
// a log line of the tasks left behind, at the deadline.
bool waitForBlockingTasks(std::chrono::milliseconds deadline);
// Whether the exit wait gave up and a task it left behind still runs.
bool blockingTasksLeftBehind();
