import QtQuick
import QtQuick.Layouts
import VXCombinationComponents

// A list of the camera's UVC parameters. A value is sent while the slider
// moves; a Sonix camera persists it only after a switch or when the slider
// is let go, never during a drag.
VXSliderList {
    id: root

    // Whether switches and releases also persist the value.
    property bool persist: true

    Layout.fillWidth: true
    opacity: enabled ? 1 : 0.5

    onSwitchToggled: function (key, val, checked) {
        uvcConfigVM.changeUvcParam(key, val, checked)
        if (root.persist)
            uvcConfigVM.commitSonixParam(key)
    }
    onSliderValueChanged: function (key, newValue, isAuto) {
        uvcConfigVM.changeUvcParam(key, newValue, isAuto)
    }
    onSliderReleased: function (key, finalValue) {
        if (root.persist)
            uvcConfigVM.commitSonixParam(key)
    }
}
