#pragma once

// The output view models over the real AV device manager and media
// controller. The controller does not act on the output requests here (it
// would record, push and open virtual devices for real): the bed records
// each request the manager sends it, in order, and the test plays the
// controller's reports by emitting its signals.

#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/controller/media/VXMediaController.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTest>

namespace tavro::test {

class OutputRequestBed
{
public:
    OutputRequestBed()
    {
        AvDeviceManager *manager = AvDeviceManager::getInstance();
        VXMediaController *controller = VXMediaController::getInstance();
        QObject::disconnect(manager, &AvDeviceManager::enableRecordingSig, controller, nullptr);
        QObject::disconnect(manager, &AvDeviceManager::enableVirtualDeviceSig, controller, nullptr);
        QObject::disconnect(manager, &AvDeviceManager::enablePusherSig, controller, nullptr);
        QObject::connect(manager, &AvDeviceManager::enableRecordingSig, &m_context, [this](bool enabled, int seconds) {
            requests << QStringLiteral("record:%1:%2").arg(enabled).arg(seconds);
        });
        QObject::connect(manager, &AvDeviceManager::enableVirtualDeviceSig, &m_context,
                         [this](bool enabled) { requests << QStringLiteral("virtual:%1").arg(enabled); });
        QObject::connect(manager, &AvDeviceManager::enablePusherSig, &m_context,
                         [this](const QString &url, bool enabled) {
                             requests << QStringLiteral("push:%1:%2").arg(url).arg(enabled);
                         });
    }

    static AvDeviceManager *manager() { return AvDeviceManager::getInstance(); }
    static VXMediaController *controller() { return VXMediaController::getInstance(); }

    // Runs what the GUI thread has queued (zero-delay calls among it).
    static void settle() { QTest::qWait(50); }

    // The requests in the order the manager sent them: "record:<0|1>:<s>",
    // "virtual:<0|1>", "push:<url>:<0|1>".
    QStringList requests;

private:
    QObject m_context;
};

} // namespace tavro::test
