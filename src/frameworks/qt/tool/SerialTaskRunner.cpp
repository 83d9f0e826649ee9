#include "SerialTaskRunner.h"

#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/tool/thread/ThreadUtils.h"

#include <QDebug>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

SerialTaskRunner::SerialTaskRunner()
{
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &SerialTaskRunner::runNextTask);
}

SerialTaskRunner::~SerialTaskRunner()
{
    // A running task finishes in the pool on its own; waiting ones are dropped.
    m_watcher.disconnect(this);
    m_tasks.clear();
}

void SerialTaskRunner::addTask(std::function<void()> task)
{
    m_tasks.append(std::move(task));
    if (!m_watcher.future().isRunning())
        runNextTask();
}

void SerialTaskRunner::runNextTask()
{
    if (m_tasks.isEmpty()) {
        qDebug() << "所有任务完成";
        return;
    }
    std::function<void()> task = m_tasks.takeFirst();
    qDebug() << "开始执行任务";
    // An empty task still takes its turn, so the queue keeps moving.
    m_watcher.setFuture(
        QtConcurrent::run(&blockingTaskPool(), withThreadSignalStack([task = std::move(task)] {
                              if (task)
                                  task();
                          })));
}
