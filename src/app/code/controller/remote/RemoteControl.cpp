#include "RemoteControl.h"

RemoteControl *RemoteControl::getInstance()
{
    static RemoteControl instance;
    return &instance;
}
