#include "app/code/AppMain.h"

int main(int argc, char *argv[])
{
    return appMain(argc, argv, QUrl(kMainPageUrl));
}
