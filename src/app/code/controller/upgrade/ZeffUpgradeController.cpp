#include "ZeffUpgradeController.h"

ZeffUpgradeController::ZeffUpgradeController(QObject *parent, int snFlashOffset, int variant)
    : BaseDeviceUpgradeController(parent)
    , snFlashOffset_(snFlashOffset)
    , variant_(variant)
{
}

ZeffUpgradeController::~ZeffUpgradeController() = default;
