#pragma once

#include <QList>
#include <QObject>
#include <QRecursiveMutex>

#include <atomic>
#include <functional>

// Base of the long-lived objects that must do their work in order on their
// own thread: any thread may add a task; tasks run one per event-loop turn,
// first in first out, on the thread the object lives in.
class LineTaskObjet : public QObject
{
    Q_OBJECT
public:
    explicit LineTaskObjet(QObject *parent = nullptr);
    ~LineTaskObjet() override;

    // Queues a task. Returns false, dropping the task, once the object has
    // begun to be destroyed or when the run request could not be posted.
    bool addTask(std::function<void()> task);

private slots:
    void processTasks();

private:
    bool postProcessTasks();

    QRecursiveMutex m_taskMutex;
    QList<std::function<void()>> m_tasks;
    std::atomic<bool> m_running{true};
};
