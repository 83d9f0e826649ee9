import QtQuick
import Theme
import VXSingleton

// A 16 x 16 check box drawn from `select` (0 none, 1 half, 2 full). It does
// not change `select`: the click lets its owner decide.
Item {
    id: root

    property int select: 0

    signal clicked()

    readonly property string stateName_: select === 2 ? "full" : select === 1 ? "half" : "none"
    // Disabled pictures are shared by both themes; so is the hover outline,
    // which only the empty box shows.
    readonly property url picture_: {
        if (!enabled)
            return VXFwRes["image_icon_check_box_" + stateName_ + "_disabled_svg"]
        if (select === 0 && mouseArea.containsMouse)
            return VXFwRes.image_icon_check_box_none_hover_svg
        return ThemeAsset.pick("image_icon_check_box_" + stateName_, "svg", VXFwRes)
    }

    implicitWidth: 16
    implicitHeight: 16

    Accessible.role: Accessible.CheckBox
    Accessible.name: objectName
    Accessible.checkable: true
    Accessible.checked: select === 2

    VXIcon {
        id: picture
        inputIconSize: 16
        source: root.picture_
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: containsMouse ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.clicked()
    }
}
