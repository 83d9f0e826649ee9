// A process that changes a setting with saving and exits before the delayed
// write would have run. "posted": the request has not reached the debouncer
// yet; "pending": the debouncer holds it. With "_quit" it ends as the
// program does: its quit steps, then no destructors.

#include "app/code/LifecycleSteps.h"
#include "app/code/model/setting/GlobalSettingManage.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    {
        QCoreApplication app(argc, argv);
        GlobalSettingManage::getInstance()->updateRecordFps(VideoFps::Fps60, true);
        if (mode.startsWith(QStringLiteral("pending")))
            QCoreApplication::sendPostedEvents();
        if (mode.endsWith(QStringLiteral("_quit"))) {
            lifecycle::flushGlobalSettings();
            std::fflush(nullptr);
            std::_Exit(0);
        }
    }
    // The manager goes with the process's statics, after the application.
    return 0;
}
