#pragma once

// A channel through which another part of the program can ask the device
// view controller to put one image parameter of the controlled camera back
// to its stored value, or to read one parameter of a camera again. It only
// relays: the controller's hook-up connects it.

#include "FilterParam.h"

#include <QObject>

class MediatorController : public QObject
{
    Q_OBJECT
public:
    // Made on the first call, from any thread; lives until the process exits.
    static MediatorController *getInstance();

signals:
    void sigResetUVCParam(const FilterParamKey &key);
    // Index 0 is the controlled camera.
    void sigRegetUVCParam(const FilterParamKey &key, uint deviceIndex = 0);

private:
    MediatorController() = default;
};
