#pragma once

#include "app/code/model/device/AvDeviceInfo.h"

#include <QObject>
#include <QVariantList>

// A preview tile as the device options read it: only its camera's stream
// record.
class PreviewItemStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *avDeviceInfo MEMBER info CONSTANT)

public:
    QObject *info = nullptr;
};

// "previewVM" for views that follow the preview's frame rate: its tiles,
// each over a stream record of its own.
class PreviewStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList previewItemList MEMBER items NOTIFY changed)

public:
    // One more tile over a stream of the frame rate.
    AvDeviceInfo &addItem(float fps)
    {
        auto *info = new AvDeviceInfo();
        info->setParent(this);
        info->setFps(fps);
        auto *item = new PreviewItemStandIn();
        item->setParent(this);
        item->info = info;
        items.append(QVariant::fromValue<QObject *>(item));
        emit changed();
        return *info;
    }

    // No tile at all.
    void clear()
    {
        for (const QVariant &item : std::as_const(items))
            item.value<QObject *>()->deleteLater();
        items.clear();
        emit changed();
    }

    QVariantList items;

signals:
    void changed();
};
