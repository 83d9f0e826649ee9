import QtQuick

// A picture that can be clicked; rounded, it is cropped to fill the square
// and cut to a circle.
Item {
    id: root

    property int inputIconSize: 48
    property url source: ""
    property bool inputIsRounded: false

    signal outputClicked()

    readonly property real devicePixelRatio_: typeof VXGlobalSignalSlot !== "undefined" && VXGlobalSignalSlot
                                              ? VXGlobalSignalSlot.devicePixelRatio : 1

    // Also its implicit size, so that layouts do not collapse it.
    width: inputIconSize
    height: inputIconSize
    implicitWidth: inputIconSize
    implicitHeight: inputIconSize

    Accessible.role: Accessible.Button
    Accessible.name: objectName

    VXIcon {
        visible: !root.inputIsRounded && !unresolved_
        inputIconSize: root.inputIconSize
        source: root.inputIsRounded ? "" : root.source
    }

    VXPicture {
        id: rounded
        visible: false
        anchors.fill: parent
        source: root.inputIsRounded ? root.source : ""
        fillMode: Image.PreserveAspectCrop
        pictureSize: Qt.size(root.inputIconSize * root.devicePixelRatio_, root.inputIconSize * root.devicePixelRatio_)
        devicePixelRatio: root.devicePixelRatio_
    }

    // The picture item is itself the texture: no copy of it is drawn.
    ShaderEffect {
        visible: root.inputIsRounded
        anchors.fill: parent

        property variant picture: rounded
        property size itemSize: Qt.size(width, height)

        fragmentShader: "qrc:/shaders/round_picture.frag.qsb"
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.outputClicked()
    }
}
