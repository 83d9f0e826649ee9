#include <QGuiApplication>
#include <QQuickWindow>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("TAVRO STUDIO"));

    QQuickWindow window;
    window.setTitle(QStringLiteral("TAVRO STUDIO"));
    window.setMinimumSize(QSize(1124, 580));
    window.resize(1440, 760);
    window.show();

    return QGuiApplication::exec();
}
