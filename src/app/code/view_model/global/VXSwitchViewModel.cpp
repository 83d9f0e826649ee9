/*
 * Each setter returns early on the current value, so writing the same state back from QML emits no
 * signal.
 */
#include "VXSwitchViewModel.h"

VXSwitchViewModel::VXSwitchViewModel(QObject *parent)
    : QObject(parent)
{
}

void VXSwitchViewModel::setIsAutoMode(bool value)
{
    if (isAutoMode_ == value)
        return;
    isAutoMode_ = value;
    emit sigIsAutoModeChanged();
}

void VXSwitchViewModel::setIsDarkMode(bool value)
{
    if (isDarkMode_ == value)
        return;
    isDarkMode_ = value;
    emit sigIsDarkModeChanged();
}
