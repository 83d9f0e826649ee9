import QtQuick
import Theme
import Singleton

// The brand gradient picture, stretched to a square of its parent's
// diagonal and centred on it, so that it covers the parent whole.
Image {
    id: root

    readonly property real side_: parent ? Math.ceil(Math.sqrt(parent.width * parent.width
                                                               + parent.height * parent.height)) : 0
    readonly property real devicePixelRatio_: typeof VXGlobalSignalSlot !== "undefined" && VXGlobalSignalSlot
                                              ? VXGlobalSignalSlot.devicePixelRatio : 1

    objectName: "comp_inspiration_brand_gradient"
    width: side_
    height: side_
    anchors.centerIn: parent
    // The dark theme's twin is lighter, so that gradient text reads on the
    // dark pages.
    source: ThemeAsset.pick("image_icon_device_page_video_output_ColorfulGradientColors", "png")
    fillMode: Image.Stretch
    smooth: true
    sourceSize: Qt.size(Math.max(1, side_ * devicePixelRatio_), Math.max(1, side_ * devicePixelRatio_))
}
