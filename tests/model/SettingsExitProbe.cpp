// A process that changes a setting with saving and returns from main before
// the delayed write would have run, leaving the manager to the statics'
// destructors. "posted": the request has not reached the debouncer yet;
// "pending": the debouncer holds it. (The program itself ends without
// destructors; its quit's write is tested with every other store's.)

#include "app/code/model/setting/GlobalSettingManage.h"

#include <QCoreApplication>
#include <QString>

int main(int argc, char *argv[])
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    {
        QCoreApplication app(argc, argv);
        GlobalSettingManage::getInstance()->updateRecordFps(VideoFps::Fps60, true);
        if (mode == QStringLiteral("pending"))
            QCoreApplication::sendPostedEvents();
    }
    // The manager goes with the process's statics, after the application.
    return 0;
}
