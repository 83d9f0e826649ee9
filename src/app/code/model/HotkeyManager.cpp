#include "HotkeyManager.h"

HotkeyManager *HotkeyManager::getInstance()
{
    static HotkeyManager instance;
    return &instance;
}
