// The UVC-parameter mediator and the controller's hook-up to it.

#include "app/code/controller/device/MediatorController.h"
#include "app/code/controller/device/VXDeviceViewController.h"

#include <QtCore/private/qobject_p.h>

#include <QMetaMethod>

#include <gtest/gtest.h>

namespace {

// Counts the connections to the given signal of the mediator singleton, looked up by the signal's
// signature in Qt's private object data.
int receiverCount(const QMetaMethod &signal)
{
    return int(QObjectPrivate::get(MediatorController::getInstance())
                   ->receiverList(signal.methodSignature().constData())
                   .size());
}

TEST(MediatorTest, EachHookUpConnectsBothRequestsOnceMore)
{
    MediatorController *mediator = MediatorController::getInstance();
    // A second call gives back the same singleton.
    EXPECT_EQ(MediatorController::getInstance(), mediator);

    const QMetaMethod reset = QMetaMethod::fromSignal(&MediatorController::sigResetUVCParam);
    const QMetaMethod reget = QMetaMethod::fromSignal(&MediatorController::sigRegetUVCParam);
    // Nothing hears a request before the hook-up.
    VXDeviceViewController *controller = VXDeviceViewController::getInstance();
    // Zero holds only while nothing earlier in this process has hooked the controller up.
    EXPECT_EQ(receiverCount(reset), 0);
    EXPECT_EQ(receiverCount(reget), 0);

    controller->initConnectMediator();
    // Connections are not deduplicated: each hook-up adds one more per signal, so two calls give
    // two receivers.
    controller->initConnectMediator();
    EXPECT_EQ(receiverCount(reset), 2);
    EXPECT_EQ(receiverCount(reget), 2);

    // The short form of the re-read request is the same signal.
    const QMetaObject &meta = MediatorController::staticMetaObject;
    const int shortForm = meta.indexOfSignal("sigRegetUVCParam(FilterParamKey)");
    ASSERT_NE(shortForm, -1);
    // The Cloned attribute marks the overload that moc generates for a signal whose trailing
    // parameters have defaults.
    EXPECT_TRUE(meta.method(shortForm).attributes() & QMetaMethod::Cloned);
}

} // namespace
