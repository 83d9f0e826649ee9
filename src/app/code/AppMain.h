#pragma once

#include <QString>
#include <QUrl>

class QQmlEngine;
class QQuickWindow;

// The whole run of the program, from the single-instance guard to the last
// log line: start-up in its fixed order, the main page from mainPageUrl as
// the main window, the event loop and the shutdown. Returns -1 when another
// copy runs or the page cannot be loaded or created as a window, otherwise
// the event loop's result.
int appMain(int argc, char *argv[], const QUrl &mainPageUrl);

// Ends the process with `result` at once: the quit's deadline stops, and the
// libraries' exit handlers and the static destructors are skipped. A thread
// that a quit step left behind may still run then, and the exit handlers
// (the GL driver's among them) would tear their state down under it. The
// one end of the program: after appMain has returned, or from the quit when
// a step left something behind. No destructor writes anything then: every
// change the program keeps was written by the quit's first step (and again
// as the application object went, on an orderly end), outputs were finished
// at the window's close and the log writer has stopped.
[[noreturn]] void endProcess(int result);

// Where the program's main page lives among its resources.
inline const QString kMainPageUrl = QStringLiteral("qrc:/qml/Page/Main.qml");

// The main window's title: the product name, followed by the version when
// the configuration is not in release mode.
QString mainWindowTitle();

// Title, minimum and initial size (fitted to the screen the window opens
// on), the window's placement for the page ("placement"), and its ties to
// the signal bus: its geometry is mirrored there, and width-change requests
// resize it.
void dressMainWindow(QQuickWindow &window);

// Registers the application fonts and makes the last one the program's font.
void loadAPPFont();

// Makes the application's font, which every text that names no family of
// its own is set in, the family the design tokens set the interface in.
void useDesignFontFamily(QQmlEngine &engine);
