import QtQuick
import QtQuick.Layouts
import Theme
import VXBasicComponents
import VXCombinationComponents

// A light's settings: a title with an optional switch, the device's
// picture, colour cards with an optional switch, and an optional brightness
// slider. It calls no view model; its owner does on its signals.
ColumnLayout {
    id: root

    property string inputTitle: ""
    property bool inputShowTitleSwitch: true
    property bool inputTitleSwitchChecked: false
    // The picture while the title switch is off, and the one that replaces
    // the selected card's while given.
    property string inputDefaultImg: ""
    property string inputAmbientImg: ""

    property string inputColorLabel: ""
    property bool inputShowColorSwitch: false
    property string inputColorSwitchLabel: ""
    property bool inputColorSwitchChecked: false
    // Options {value | buttonKey | key, label, icon, selIcon, imgUrl,
    // enabled}; the selected one by the same identity.
    property var inputOptions: []
    property var inputSelectedValue
    // Cards wrap onto rows of four; otherwise they scroll in one row.
    property bool inputWrap: false

    property bool inputShowBrightness: true
    property int inputBrightnessMin: 0
    property int inputBrightnessMax: 100
    property int inputBrightness: 0
    property bool inputBrightnessEnabled: true
    property string inputBrightnessHint: ""

    // Whether the light's own sections can be used (the light is on).
    property bool inputSectionsEnabled: true

    // Content shown under the cards (the owner's swatches or palette).
    default property alias extraContent: extras.data
    readonly property real cardWidth: 72
    readonly property real cardHeight: 72
    readonly property real cardSpacing: 8

    signal sigTitleSwitchToggled(bool checked)
    signal sigColorSwitchToggled(bool checked)
    signal sigColorSelected(var value, var item)
    signal sigBrightnessChanged(int value)

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property real sectionOpacity_: inputSectionsEnabled ? 1 : 0.5

    function identity(option) {
        if (!option)
            return undefined
        if (option.value !== undefined && option.value !== null)
            return option.value
        if (option.buttonKey !== undefined && option.buttonKey !== null)
            return option.buttonKey
        return option.key
    }

    function isSelected(option) {
        const id = identity(option)
        return id !== undefined && inputSelectedValue !== undefined && inputSelectedValue !== null
               && String(id) === String(inputSelectedValue)
    }

    // The picture of the selected option, "" without one.
    readonly property string selectedImg_: {
        const options = inputOptions || []
        for (let i = 0; i < options.length; ++i) {
            if (isSelected(options[i]))
                return options[i].imgUrl ? options[i].imgUrl : ""
        }
        return ""
    }
    readonly property string picture: !inputTitleSwitchChecked ? inputDefaultImg
                                      : (inputAmbientImg !== "" ? inputAmbientImg : selectedImg_)

    // Where a card sits in the cards' area, for pointers at it.
    function cardCentreX(index) {
        const column = inputWrap ? index % 4 : index
        return column * (cardWidth + cardSpacing) + cardWidth / 2 - (inputWrap ? 0 : cardScroll.contentX)
    }
    function cardBottom(index) {
        const row = inputWrap ? Math.floor(index / 4) : 0
        return cards.y + row * (cardHeight + cardSpacing) + cardHeight
    }

    spacing: 12

    RowLayout {
        Layout.fillWidth: true

        VXText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            inputStyleType: "Title3"
            text: root.inputTitle
        }
        VXSwitch {
            objectName: root.objectName !== "" ? root.objectName + "_title_switch" : ""
            visible: root.inputShowTitleSwitch
            type: "toggle"
            checked: root.inputTitleSwitchChecked
            onToggled: function (checked) { root.sigTitleSwitchToggled(checked) }
        }
    }

    Image {
        objectName: root.objectName !== "" ? root.objectName + "_picture" : ""
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 240
        Layout.preferredHeight: 180
        fillMode: Image.PreserveAspectFit
        source: root.picture
    }

    RowLayout {
        Layout.fillWidth: true
        enabled: root.inputSectionsEnabled
        opacity: root.sectionOpacity_

        VXText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: root.inputColorLabel
        }
        VXText {
            visible: root.inputShowColorSwitch
            text: root.inputColorSwitchLabel
        }
        VXSwitch {
            objectName: root.objectName !== "" ? root.objectName + "_color_switch" : ""
            visible: root.inputShowColorSwitch
            type: "toggle"
            checked: root.inputColorSwitchChecked
            onToggled: function (checked) { root.sigColorSwitchToggled(checked) }
        }
    }

    Item {
        id: cards
        Layout.fillWidth: true
        Layout.preferredHeight: root.inputWrap ? grid.implicitHeight : root.cardHeight
        enabled: root.inputSectionsEnabled
        opacity: root.sectionOpacity_

        Component {
            id: cardComponent

            Rectangle {
                id: card
                required property var modelData
                required property int index
                readonly property bool selected_: root.isSelected(modelData)

                objectName: root.objectName !== "" ? root.objectName + "_card_" + index : ""
                width: root.cardWidth
                height: root.cardHeight
                radius: 8
                enabled: modelData.enabled !== false
                opacity: enabled ? 1 : 0.5
                color: Color.neutral.fill.c9
                // The one mark of the selected card: at 3:1 against the
                // card and the ground around it.
                border.width: selected_ ? 2 : 0
                border.color: Color.brand.text

                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 8
                    width: 32
                    height: 32
                    fillMode: Image.PreserveAspectFit
                    source: card.selected_ && card.modelData.selIcon ? card.modelData.selIcon
                            : (card.modelData.icon ? card.modelData.icon : "")
                }
                VXText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 46
                    width: parent.width - 8
                    inputStyleType: "Helper"
                    elide: Text.ElideRight
                    text: card.modelData.label ? card.modelData.label : ""
                }
                TapHandler {
                    onTapped: root.sigColorSelected(root.identity(card.modelData), card.modelData)
                }
            }
        }

        Grid {
            id: grid
            visible: root.inputWrap
            columns: 4
            spacing: root.cardSpacing
            Repeater {
                model: root.inputWrap ? root.inputOptions : []
                delegate: cardComponent
            }
        }

        Flickable {
            id: cardScroll
            visible: !root.inputWrap
            anchors.fill: parent
            clip: true
            contentWidth: cardRow.implicitWidth
            contentHeight: root.cardHeight
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            Row {
                id: cardRow
                spacing: root.cardSpacing
                Repeater {
                    model: root.inputWrap ? [] : root.inputOptions
                    delegate: cardComponent
                }
            }
        }
    }

    ColumnLayout {
        id: extras
        Layout.fillWidth: true
        spacing: 12
    }

    ColumnLayout {
        visible: root.inputShowBrightness
        Layout.fillWidth: true
        enabled: root.inputSectionsEnabled && root.inputBrightnessEnabled
        opacity: enabled ? 1 : 0.5
        spacing: 8

        VXText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: qsTranslate(root.trContext_, "Brightness")
        }
        VXSlider {
            objectName: root.objectName !== "" ? root.objectName + "_brightness" : ""
            Layout.fillWidth: true
            fromValue: root.inputBrightnessMin
            toValue: root.inputBrightnessMax
            currentValue: Math.max(root.inputBrightnessMin, Math.min(root.inputBrightnessMax, root.inputBrightness))
            onValueChanged: function (newValue) { root.sigBrightnessChanged(Math.round(newValue)) }
        }
        VXText {
            visible: root.inputBrightnessHint !== ""
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            inputStyleType: "Helper"
            wrapMode: Text.WordWrap
            text: root.inputBrightnessHint
        }
    }
}
