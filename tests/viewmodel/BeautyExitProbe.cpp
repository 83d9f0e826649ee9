// A process that changes a beauty parameter and exits before the delayed
// write would have run: the pending write must still reach the file.

#include "app/code/view_model/output/BeautyFilter/BeautyFilter.h"
#include "app/code/view_model/output/BeautyFilter/BeautyFilterManager.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    {
        QCoreApplication app(argc, argv);
        BeautyFilterManager::getInstance()->beautyFilter()->setBeautySmooth(12);
    }
    // The manager goes with the process's statics, after the application.
    return 0;
}
