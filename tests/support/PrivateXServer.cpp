#include "PrivateXServer.h"

#include <QElapsedTimer>
#include <QStringList>

namespace tavro::test {

namespace {

constexpr int kStartMs = 20000;

} // namespace

PrivateXServer::PrivateXServer(QSize screen)
{
    // The server picks a free display number and writes it to its output.
    // It must not reset when its last client leaves, as an X server does by
    // default: the reset drops what the next client has just set up on it,
    // and refuses connections while it runs.
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QString number;
    QElapsedTimer clock;
    clock.start();
    while (!number.endsWith(QLatin1Char('\n')) && server_.state() != QProcess::NotRunning
           && clock.elapsed() < kStartMs) {
        server_.waitForReadyRead(100);
        number += QString::fromLatin1(server_.readAllStandardOutput());
    }
    if (!number.endsWith(QLatin1Char('\n'))) {
        error_ = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(server_.readAllStandardError());
        return;
    }
    name_ = QLatin1Char(':') + number.trimmed();
}

PrivateXServer::~PrivateXServer()
{
    stop(server_);
}

void PrivateXServer::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace tavro::test
