import QtQuick
import QtQuick.Layouts

// The light view of the controlled camera's type; other types show nothing.
ColumnLayout {
    id: root
    objectName: "comp_device_light"

    readonly property int deviceType_W310Light: 0x00EF
    readonly property int deviceType_Z27T4KDual: 0x00E1
    readonly property int deviceType_Z27T4KDualV2: 0x0137
    readonly property int deviceType_Z36Q4KDual: 0x0111
    readonly property int deviceType_Kelo4KDual: 0x00FD
    readonly property int deviceType_Z27TLight: 0x0125
    readonly property int deviceType_W310QT_0129: 0x0129
    readonly property int deviceType_W310QT_012D: 0x012D

    readonly property int type_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                 && deviceInfoVM.deviceInfo.deviceType !== undefined
                                 ? deviceInfoVM.deviceInfo.deviceType : -1

    Loader {
        Layout.fillWidth: true
        active: root.type_ === root.deviceType_W310Light
        visible: active
        sourceComponent: DeviceFillLight {}
    }
    Loader {
        Layout.fillWidth: true
        active: [root.deviceType_Z27T4KDual, root.deviceType_Z27T4KDualV2, root.deviceType_Z36Q4KDual,
                 root.deviceType_Kelo4KDual].indexOf(root.type_) >= 0
        visible: active
        sourceComponent: DeviceLedLight {}
    }
    Loader {
        Layout.fillWidth: true
        active: root.type_ === root.deviceType_W310QT_0129 || root.type_ === root.deviceType_W310QT_012D
        visible: active
        sourceComponent: DeviceW310QTLight {}
    }
    Loader {
        Layout.fillWidth: true
        active: root.type_ === root.deviceType_Z27TLight
        visible: active
        sourceComponent: DeviceZ27TLight {}
    }
}
