/*
 * Singleton front for the colour-grading serial link. It re-emits the controller's open result and
 * HSL replies as its own signals and passes each send call straight to the controller. It also
 * holds an upgrade flag that refuses opens while it is set.
 */
#include "app/code/model/device/Lut3dCdcManage.h"

#include <QDebug>

Lut3dCdcManage *Lut3dCdcManage::getInstance()
{
    static Lut3dCdcManage instance;
    return &instance;
}

Lut3dCdcManage::Lut3dCdcManage()
{
    connect(&ctrl_, &UsbLut3dCdcCtrl::sigOpenResult, this, &Lut3dCdcManage::sigOpenResult);
    connect(&ctrl_, &UsbLut3dCdcCtrl::sigSimpleHslRecv, this, &Lut3dCdcManage::sigSimpleHslRecv);
}

void Lut3dCdcManage::open(const VXUsbDevice &device)
{
    // While an upgrade runs the controller is never asked, but the caller still gets a false
    // result so it does not wait.
    if (isUpgrading_) {
        qWarning().noquote() << "[Lut3dCdcManage] open rejected: firmware upgrade in progress";
        emit sigOpenResult(false);
        return;
    }
    ctrl_.open(device);
}

void Lut3dCdcManage::close()
{
    ctrl_.close();
}

bool Lut3dCdcManage::isOpen() const
{
    return ctrl_.isOpen();
}

int Lut3dCdcManage::sendCubeSet(const QByteArray &cube)
{
    return ctrl_.sendCubeSet(cube);
}

int Lut3dCdcManage::sendSimpleHslSet(const QByteArray &hsl)
{
    return ctrl_.sendSimpleHslSet(hsl);
}

int Lut3dCdcManage::sendSimpleHslGet()
{
    return ctrl_.sendSimpleHslGet();
}

int Lut3dCdcManage::sendLutModeSet(uchar mode)
{
    return ctrl_.sendLutSwitch(mode);
}

void Lut3dCdcManage::onUpgradeStartOrDone(bool isStart)
{
    // The flag is set before closing so any open in between is refused; the upgrade's end only
    // clears the flag and does not reopen the channel.
    isUpgrading_ = isStart;
    if (!isStart)
        return;
    qInfo().noquote() << "[Lut3dCdcManage] upgrade started, release cdc for firmware upgrade";
    ctrl_.close();
}
