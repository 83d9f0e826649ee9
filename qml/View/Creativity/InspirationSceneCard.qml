import QtQuick
import Qt5Compat.GraphicalEffects
import Theme
import VXBasicComponents

// A scene card: title with its underline, subtitle, description and icon,
// or pulsing bars in place of subtitle and description while its details
// load.
Item {
    id: root

    property string inputCardTitle: ""
    property string inputCardSubtitle: ""
    property string inputCardDesc: ""
    property string inputIconSource: ""
    // Carried for the card's owner; the icon pictures have their own ground.
    property color inputIconColor: "transparent"
    property color inputCardGradientColor: "transparent"
    property color inputTitleUnderlineColor: "transparent"
    property bool inputIsSelected: false
    property bool inputInteractive: true
    property bool showSkeleton: false

    signal outputClicked()

    readonly property real devicePixelRatio_: typeof VXGlobalSignalSlot !== "undefined" && VXGlobalSignalSlot
                                              ? VXGlobalSignalSlot.devicePixelRatio : 1

    objectName: "comp_inspiration_scene_card"
    width: 279
    height: 124
    implicitWidth: 279
    implicitHeight: 124

    Accessible.role: Accessible.Button
    Accessible.name: objectName

    // -- background, clipped to the rounded shape
    Rectangle {
        id: shape_
        anchors.fill: parent
        radius: 12
        color: Color.neutral.fill.c10
        visible: false
    }

    LinearGradient {
        anchors.fill: parent
        source: shape_
        start: Qt.point(0, 0)
        end: Qt.point(root.width * 0.15, root.height * 0.2)
        gradient: Gradient {
            GradientStop {
                position: 0.6
                color: Qt.rgba(root.inputCardGradientColor.r, root.inputCardGradientColor.g,
                               root.inputCardGradientColor.b, Color.ext.sceneCardGradientAlpha)
            }
            GradientStop { position: 1.0; color: Color.neutral.fill.c10 }
        }
    }

    // -- title over its underline
    Item {
        id: titleBlock
        x: 20
        y: 20
        width: title_.width
        height: 24

        Rectangle {
            objectName: root.objectName + "_underline"
            anchors.bottom: parent.bottom
            width: title_.contentWidth
            height: 6
            radius: 3
            opacity: 0.6
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: root.inputTitleUnderlineColor }
                GradientStop { position: 1.0; color: "transparent" }
            }
        }

        VXText {
            id: title_
            objectName: root.objectName + "_title"
            width: Math.min(implicitWidth, 190)
            height: parent.height
            text: root.inputCardTitle
            inputStyleType: "Title3"
            color: Color.neutral.text.c1
            wrapMode: Text.NoWrap
            maximumLineCount: 1
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
    }

    VXText {
        objectName: root.objectName + "_subtitle"
        x: 20
        y: 46
        width: 190
        visible: !root.showSkeleton
        text: root.inputCardSubtitle
        inputStyleType: "Helper"
        color: Color.neutral.text.c4
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
    }

    Image {
        objectName: root.objectName + "_icon"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 20
        anchors.rightMargin: 20
        width: 40
        height: 40
        visible: root.inputIconSource !== ""
        source: root.inputIconSource
        fillMode: Image.PreserveAspectFit
        sourceSize: Qt.size(width * root.devicePixelRatio_, height * root.devicePixelRatio_)
    }

    VXText {
        objectName: root.objectName + "_desc"
        x: 20
        y: 82
        width: 239
        visible: root.inputCardDesc !== "" && !root.showSkeleton
        text: root.inputCardDesc
        inputStyleType: "SubCaption"
        color: Color.neutral.text.c3
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
    }

    // -- skeleton bars in place of subtitle and description
    Item {
        id: skeleton_
        objectName: root.objectName + "_skeleton"
        anchors.fill: parent
        visible: root.showSkeleton

        Rectangle { x: 20; y: 49; width: 70; height: 10; radius: 4; color: Color.neutral.fill.c9 }
        Rectangle { x: 20; y: 85; width: 180; height: 12; radius: 4; color: Color.neutral.fill.c9 }

        SequentialAnimation on opacity {
            running: skeleton_.visible
            loops: Animation.Infinite
            NumberAnimation { from: 0.4; to: 1.0; duration: 600 }
            NumberAnimation { from: 1.0; to: 0.4; duration: 600 }
        }
    }

    // -- border, above the content
    Rectangle {
        anchors.fill: parent
        visible: !root.inputIsSelected
        radius: 12
        color: "transparent"
        border.width: DesignTokens.borderWidthXS
        border.color: Color.neutral.border.c4
    }

    BrandGradientMask {
        objectName: root.objectName + "_selected_border"
        anchors.fill: parent
        visible: root.inputIsSelected

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.width: DesignTokens.borderWidthXS
            border.color: "#FFFFFF"
        }
    }

    MouseArea {
        anchors.fill: parent
        enabled: root.inputInteractive
        cursorShape: Qt.PointingHandCursor
        onClicked: root.outputClicked()
    }
}
