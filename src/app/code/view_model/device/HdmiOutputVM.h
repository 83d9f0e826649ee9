#pragma once

// The orientation of the picture on the controlled camera's HDMI output. It
// keeps nothing: the views read the camera's current orientation from its
// settings record, which the camera's answer updates.

#include <QObject>
#include <QVariantList>

class HdmiOutputVM : public QObject
{
    Q_OBJECT

public:
    // Also the direction byte the camera receives.
    enum Orientation {
        Auto = 0,
        Rotate0 = 1,
        Rotate90 = 2,
        Rotate180 = 3,
        Rotate270 = 4,
    };
    Q_ENUM(Orientation)

    explicit HdmiOutputVM(QObject *parent = nullptr);

    // Makes the type known to QML for its enum only, once per process.
    static void registerQmlType();

    // Every orientation in order, {"key": value, "labelKey": translation
    // key}; the views translate the keys themselves.
    Q_INVOKABLE QVariantList orientationList() const;
    Q_INVOKABLE void setOrientation(HdmiOutputVM::Orientation orientation);
};
