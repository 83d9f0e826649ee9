#pragma once

#include <QFutureWatcher>
#include <QList>
#include <QObject>

#include <functional>

// Runs blocking work on Qt's global thread pool strictly one task at a time,
// in the order added. Used from one thread (the runner's own).
class SerialTaskRunner : public QObject
{
    Q_OBJECT
public:
    SerialTaskRunner();
    ~SerialTaskRunner() override;

    // Starts the task at once when the runner is idle, otherwise queues it.
    void addTask(std::function<void()> task);

private slots:
    void runNextTask();

private:
    QList<std::function<void()>> m_tasks;
    QFutureWatcher<void> m_watcher;
};
