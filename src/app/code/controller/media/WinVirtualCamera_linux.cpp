// Where the virtual-camera filter library lies on Linux: the 64-bit build
// beside the program, the 32-bit one (never built here) below it.
#include "app/code/controller/media/WinVirtualCamera.h"

#include <QCoreApplication>
#include <QDir>

QString virtualCameraExpectedPath64()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/tavro_virtual_camera_x64.so"));
}

QString virtualCameraExpectedPath32()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/vcam/x86/tavro_virtual_camera_x86.so"));
}
