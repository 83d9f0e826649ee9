/*
 * Runs the application on the main QML page and hands appMain's result to endProcess.
 */
#include "app/code/AppMain.h"

int main(int argc, char *argv[])
{
    endProcess(appMain(argc, argv, QUrl(kMainPageUrl)));
}
