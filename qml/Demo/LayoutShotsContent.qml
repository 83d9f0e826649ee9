import QtQuick
import Theme
import VXBasicComponents

// A stand-in page of the main layout's stack, for the screenshots.
Rectangle {
    property string comPath: ""
    property string value: ""

    color: Color.neutral.fill.c10

    VXText {
        anchors.centerIn: parent
        inputStyleType: "Title2"
        text: parent.value
    }
}
