#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <span>
#include <vector>

class GlobalViewModel;
class QQmlEngine;
class RunGuardBase;

// What QML binds to, made known to the engine before the main page loads:
// objects as context properties of the root context, QML types, the
// translator and the import paths.
//
// Objects that appMain() holds for the run are kept here and destroyed with
// the publisher, after the engine, the last one made first. Process-wide
// objects (singletons) are only published.
class QmlPublisher
{
public:
    QmlPublisher(QQmlEngine &engine, RunGuardBase *runGuard);
    ~QmlPublisher();

    QmlPublisher(const QmlPublisher &) = delete;
    QmlPublisher &operator=(const QmlPublisher &) = delete;

    QQmlEngine &engine() const { return m_engine; }
    // The single-instance guard, for the view model that restarts the program.
    RunGuardBase *runGuard() const { return m_runGuard; }

    // Sets the object as a context property of the engine's root context.
    void publish(const QString &name, QObject *object);

    // Keeps an object made for this run.
    template<typename T>
    T *hold(std::unique_ptr<T> object)
    {
        T *raw = object.get();
        m_held.push_back(std::unique_ptr<QObject>(object.release()));
        return raw;
    }

    // The object published under the name; null when none is.
    QObject *published(const QString &name) const;
    template<typename T>
    T *publishedAs(const QString &name) const
    {
        return qobject_cast<T *>(published(name));
    }

    // Context properties set so far, in order.
    const QStringList &publishedNames() const { return m_published; }

private:
    QQmlEngine &m_engine;
    RunGuardBase *m_runGuard;
    QStringList m_published;
    std::vector<std::unique_ptr<QObject>> m_held;
};

// One row of the publication table: the name QML knows the object, type or
// setting by, and the step that makes it known.
struct QmlPublication
{
    const char *name;
    void (*publish)(QmlPublisher &publisher);
};

// Every publication in the order QML's objects come to life: a row may use
// what the rows before it made.
std::span<const QmlPublication> qmlPublications();

// The global view model of the publisher that holds it; null without one.
GlobalViewModel *publishedGlobalViewModel();

// Runs the whole table.
void publishToQml(QmlPublisher &publisher);
