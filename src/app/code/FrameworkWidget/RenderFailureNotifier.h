#pragma once

#include <QObject>
#include <QStringList>

// Turns the warning Qt logs when it cannot give a window pixels into a
// signal the caption windows listen to. Its message handler sits in front of
// the handlers installed before it, so the warning still reaches the log.
class RenderFailureNotifier : public QObject
{
    Q_OBJECT

public:
    static RenderFailureNotifier *getInstance();

    // Installs the handler in front of the current one.
    void install();

    // Warnings that start with one of these mean a window got no pixels: the
    // swap-chain failure, and what Qt's OpenGL scene graph logs when it
    // cannot make its rendering interface for a window.
    static const QStringList &failurePhrases();

signals:
    // Emitted on the notifier's (the GUI) thread, whichever thread logged.
    void sigSwapchainCreateFailed();

private:
    RenderFailureNotifier() = default;
};
