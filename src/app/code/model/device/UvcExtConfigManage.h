#pragma once

// The settings that cameras built on the Sonix chip keep in the chip rather
// than in UVC controls: the exposure, white-balance and focus locks, the
// power-line frequency, the serial numbers and the firmware version. A
// camera is reached by its USB device index; every call blocks its thread
// for the chip's control transfers. Out-parameters are written only on
// success.

#include <QObject>
#include <QString>

#include <memory>
#include <string>

class SonixCameraCtrl;

class UvcExtConfigManage : public QObject
{
    Q_OBJECT

public:
    static UvcExtConfigManage *getInstance();

    bool getAllLockStatus(unsigned int deviceIndex, bool &exposureLock, bool &whiteBalanceLock, bool &focusLock);
    bool setExposureLock(unsigned int deviceIndex, bool locked);
    bool setWhiteBalanceLock(unsigned int deviceIndex, bool locked);
    bool setFocusLock(unsigned int deviceIndex, bool locked);
    bool getPowerLineFrequency(unsigned int deviceIndex, bool &is60Hz);
    // True only when the chip runs at the requested frequency afterwards.
    bool setPowerLineFrequency(unsigned int deviceIndex, bool is60Hz);
    bool getDeviceSn(unsigned int deviceIndex, QString &sn);
    bool getPcbaCode(unsigned int deviceIndex, QString &pcba);
    bool getDeviceVersion(unsigned int deviceIndex, QString &version);

    // The chip control of the camera, held for one operation; empty when the
    // index names no USB device or the device has no Sonix chip.
    std::shared_ptr<SonixCameraCtrl> getSonixCtrl(unsigned int deviceIndex);
    bool hasSonixCtrl(unsigned int deviceIndex);

signals:
    void exposureLockChanged(unsigned int deviceIndex, bool locked);
    void whiteBalanceLockChanged(unsigned int deviceIndex, bool locked);
    void focusLockChanged(unsigned int deviceIndex, bool locked);
    void powerLineFrequencyChanged(unsigned int deviceIndex, bool is60Hz);

private:
    UvcExtConfigManage() = default;

    bool setLock(const char *operation, unsigned int deviceIndex, bool locked,
                 int (SonixCameraCtrl::*write)(bool), void (UvcExtConfigManage::*changed)(unsigned int, bool));
    bool readText(const char *operation, unsigned int deviceIndex, QString &out,
                  int (SonixCameraCtrl::*read)(std::string &));
};
