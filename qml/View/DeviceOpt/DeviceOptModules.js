.pragma library

// Rules over the controlled device's module tree that more than one place
// of the device page needs.

// Whether the tree has the group with the child module.
function hasModule(modules, group, child) {
    const g = groupOf(modules, group)
    const children = g && g.children ? g.children : []
    for (let j = 0; j < children.length; ++j) {
        if (children[j] && children[j].value === child)
            return true
    }
    return false
}

// The component file that shows a module, or "" for a module without one
// here.
const componentFiles = {
    "deviceMode": "DeviceModeComp.qml",
    "cloudControl": "CloudControlComp.qml",
    "presetPos": "PresetPosComp.qml",
    "virtualPresetPos": "VirtualPresetPosComp.qml",
    "meter": "MeterWay.qml",
    "focus": "Focus.qml",
    "ledIndicatorBrightness": "LedIndicatorBrightness.qml",
    "deviceLight": "DeviceLight.qml",
    "uvcParamExposure": "UvcParamExposure.qml",
    "uvcAdvanceAntiFlicker": "UvcAdvanceAntiFlicker.qml",
    "uvcParamColor": "UvcParamColor.qml",
    "uvcParam": "UvcParam.qml",
    "uvcFilter": "UvcFilter.qml",
    "detailEnhancement": "DetailEnhancement.qml",
    "hdmiOutput": "HdmiOutputOrientation.qml",
    "uvcAdvanceTitle": "UvcAdvanceTitle.qml",
    "uvcAdvanceHDR": "UvcAdvanceHDR.qml",
    "uvcAdvanceLowLight": "UvcAdvanceLowLight.qml",
    "effectsRestore": "EffectsRestore.qml",
    "colorGradingSimple": "ColorGradingSimpleContent.qml",
    "colorGrading": "ColorGrading.qml",
    "microphoneWired": "MicrophoneWired.qml",
    "microphoneWireless": "MicrophoneWireless.qml",
    "audioMode": "AudioMode.qml",
    "autoPrivacy": "AutoPrivacy.qml",
    "gestureControl": "GestureControl.qml",
    "autoRotate": "AutoRotate.qml",
    "unionRemote": "UnionRemote.qml",
    "cameraDirection": "CameraDirection.qml",
    "sdRecordingQty": "SDRecordingQty.qml",
    "powerOnWhenUsbConnect": "PowerOnWhenUsbConnect.qml",
    "autoPowerOff": "AutoPowerOff.qml",
    "singleClickSetOfPower": "SingleClickSetOfPower.qml",
    "virtualPtz": "VirtualPtzComp.qml",
    "wiredDeviceStatus": "WiredDeviceStatus.qml",
    "deviceInfo": "DeviceInfo.qml",
    "wifiInfo": "WifiInfo.qml",
    "sdInfo": "SDInfo.qml",
    "deviceRemove": "DeviceRemove.qml"
}

// The modules a camera in privacy mode may not use, whatever tab they are
// in (the effects, advanced and assistance tabs are disabled as a whole).
function disabledInPrivacy(module) {
    return module === "cloudControl" || module === "presetPos"
}

// The group of the tree with the value, or null.
function groupOf(modules, group) {
    const groups = modules || []
    for (let i = 0; i < groups.length; ++i) {
        if (groups[i] && groups[i].value === group)
            return groups[i]
    }
    return null
}

function componentFile(module) {
    return componentFiles.hasOwnProperty(module) ? componentFiles[module] : ""
}

// A folded image-effects header takes the anti-flicker row and the colour
// section with it: they are neither shown nor created.
function moduleShown(module, exposureSectionOpen) {
    if (module === "uvcAdvanceAntiFlicker" || module === "uvcParamColor")
        return exposureSectionOpen
    return true
}
