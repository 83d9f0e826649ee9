/*
 * Holds the single relay in a function-local static, built on first use.
 */
#include "MediatorController.h"

MediatorController *MediatorController::getInstance()
{
    static MediatorController instance;
    return &instance;
}
