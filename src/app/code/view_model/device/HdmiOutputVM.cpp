/*
 * Exposes the HDMI orientation enum to QML and sends an orientation choice to the controlled
 * camera through HidConfigManage. orientationList gives the views each value with its untranslated
 * label key.
 */
#include "HdmiOutputVM.h"

#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/VideoDeviceManage.h"

#include <QDebug>
#include <QMetaEnum>
#include <QQmlEngine>
#include <QVariantMap>

#include <mutex>

HdmiOutputVM::HdmiOutputVM(QObject *parent)
    : QObject(parent)
{
}

void HdmiOutputVM::registerQmlType()
{
    static std::once_flag registered;
    // call_once makes repeated calls register the type only once, even from several threads.
    std::call_once(registered, [] {
        qmlRegisterUncreatableType<HdmiOutputVM>("HdmiOutput", 1, 0, "HdmiOutputVM",
                                                 QStringLiteral("HdmiOutputVM enum access only"));
    });
}

QVariantList HdmiOutputVM::orientationList() const
{
    const struct
    {
        Orientation orientation;
        const char *labelKey;
    } rows[] = {
        {Auto, QT_TRANSLATE_NOOP("TAVROSTUDIO", "HdmiOrientationAuto")},
        {Rotate0, QT_TRANSLATE_NOOP("TAVROSTUDIO", "HdmiOrientationRotate0")},
        {Rotate90, QT_TRANSLATE_NOOP("TAVROSTUDIO", "HdmiOrientationRotate90")},
        {Rotate180, QT_TRANSLATE_NOOP("TAVROSTUDIO", "HdmiOrientationRotate180")},
        {Rotate270, QT_TRANSLATE_NOOP("TAVROSTUDIO", "HdmiOrientationRotate270")},
    };
    QVariantList list;
    for (const auto &row : rows)
        list.append(QVariantMap{{QStringLiteral("key"), int(row.orientation)},
                                {QStringLiteral("labelKey"), QString::fromLatin1(row.labelKey)}});
    return list;
}

void HdmiOutputVM::setOrientation(HdmiOutputVM::Orientation orientation)
{
    const QString deviceKey = VideoDeviceManage::getInstance()->getControlledDeviceKey();
    // Without a controlled device nothing is sent, and only a warning is logged.
    if (deviceKey.isEmpty()) {
        qWarning().noquote() << "[HdmiOutputVM] setOrientation: no controlled device";
        return;
    }
    qInfo().noquote() << "[HdmiOutputVM] setOrientation:"
                      << QMetaEnum::fromType<Orientation>().valueToKey(orientation);
    // The values 0 to 4 fit the byte unchanged.
    HidConfigManage::getInstance()->sendSetHdmiVideoDir(deviceKey, static_cast<uchar>(orientation));
}
