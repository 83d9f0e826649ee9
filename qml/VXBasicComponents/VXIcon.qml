import QtQuick

// A picture. An unresolved resource property (an empty source, "qrc", or a
// path ending in "/qrc") hides the icon and loads nothing.
Item {
    id: root

    property url source: ""
    property int inputIconSize: 16
    // Recolours the picture; transparent keeps its own colours.
    property color svgColor: "transparent"
    // Disabled by default; a caller that enables it gets a pointing hand and
    // an accessible button.
    property alias mouseItem: mouseArea
    property alias image: image
    property alias status: image.status
    property alias fillMode: image.fillMode
    property alias sourceSize: image.pictureSize

    readonly property bool unresolved_: {
        const text = source.toString()
        return text === "" || text === "qrc" || text.endsWith("/qrc")
    }

    // Decoded at the screen's scale, so that pictures stay sharp.
    readonly property real devicePixelRatio_: typeof VXGlobalSignalSlot !== "undefined" && VXGlobalSignalSlot
                                              ? VXGlobalSignalSlot.devicePixelRatio : 1

    width: inputIconSize
    height: inputIconSize
    implicitWidth: inputIconSize
    implicitHeight: inputIconSize
    visible: !unresolved_

    Accessible.role: mouseArea.enabled ? Accessible.Button : Accessible.Graphic
    Accessible.name: objectName

    VXPicture {
        id: image
        anchors.fill: parent
        source: root.unresolved_ ? "" : root.source
        fillMode: Image.PreserveAspectFit
        devicePixelRatio: root.devicePixelRatio_
        pictureSize: Qt.size(root.width * root.devicePixelRatio_, root.height * root.devicePixelRatio_)
        color: root.svgColor
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        enabled: false
        hoverEnabled: enabled
        cursorShape: Qt.PointingHandCursor
    }
}
