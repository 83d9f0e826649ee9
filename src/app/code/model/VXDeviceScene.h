#pragma once

#include "app/code/model/VXDeviceSetting.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

// One scene of the model manager: up to four cameras, each on a numbered
// button, and four lock flags. A plain value record, carried by signals.
struct VXDeviceScene
{
    QString sceneName;
    // The scene's own number as stored in its file; not its key in the
    // scenes map.
    int order = 0;
    // Each record's `order` is its button, its `lock` its lock value.
    QList<VXDeviceSetting> deviceList;
    // Lock flags 1 to 4.
    QMap<int, bool> locks;
};

Q_DECLARE_METATYPE(VXDeviceScene)
