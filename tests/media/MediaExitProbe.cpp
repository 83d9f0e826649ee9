// A process that makes the media controller and leaves it to the process's
// statics, which stop it after the application object has gone.

#include "app/code/controller/media/VXMediaController.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    {
        QCoreApplication app(argc, argv);
        VXMediaController::getInstance();
    }
    return 0;
}
