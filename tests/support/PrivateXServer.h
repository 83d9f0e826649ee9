#pragma once

// An X server (Xvfb) of a test's own on a free display number, for tests
// that change what every client of a display sees (a window manager, a
// selection owner) and so must not share the suite's display. Stopped with
// the object.

#include <QProcess>
#include <QSize>
#include <QString>

namespace tavro::test {

class PrivateXServer
{
public:
    explicit PrivateXServer(QSize screen);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    // ":N" once the server runs; empty when it did not start (`error` says
    // why).
    QString name() const { return name_; }
    QString error() const { return error_; }

    // Ends a helper process of the display: asked first, then killed.
    static void stop(QProcess &process);

private:
    QProcess server_;
    QString name_;
    QString error_;
};

} // namespace tavro::test
