import QtQuick
import Theme
import VXBasicComponents

// A link text of the account views: brand colour, pointing hand, a click.
VXButton {
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    inputType: "link"
    inputTextType: "Body"
    inputTextColor: Color.brand.text
}
