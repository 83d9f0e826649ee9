.pragma library

// Rules over the controlled device's module tree that more than one place
// of the device page needs.

// Whether the tree has the group with the child module.
function hasModule(modules, group, child) {
    const groups = modules || []
    for (let i = 0; i < groups.length; ++i) {
        const g = groups[i]
        if (!g || g.value !== group)
            continue
        const children = g.children || []
        for (let j = 0; j < children.length; ++j) {
            if (children[j] && children[j].value === child)
                return true
        }
    }
    return false
}

// The component file that shows a module, or "" for a module without one
// here.
const componentFiles = {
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
    "hdmiOutput": "HdmiOutputOrientation.qml"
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
