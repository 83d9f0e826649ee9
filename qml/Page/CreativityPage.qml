import QtQuick
import QtQuick.Controls as QQC
import Qt5Compat.GraphicalEffects
import Theme
import Singleton
import VXBasicComponents

// The "Creativity" menu page: the script assistant's card, which opens the
// assistant on the page stack this page lives in, and a card of what is to
// come.
Item {
    id: root

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    function openAssistant() {
        const stack = QQC.StackView.view
        if (stack)
            stack.push(Qt.resolvedUrl("InspirationPage.qml"))
    }

    objectName: "page_creativity"

    // Room above the cards: a margin of 24, the title (44) and its gap of 72.
    readonly property int titleRoom_: 24 + 44 + 72

    component Picture: Image {
        readonly property real devicePixelRatio_: typeof VXGlobalSignalSlot !== "undefined" && VXGlobalSignalSlot
                                                  ? VXGlobalSignalSlot.devicePixelRatio : 1
        fillMode: Image.PreserveAspectCrop
        sourceSize: Qt.size(width * devicePixelRatio_, height * devicePixelRatio_)
    }

    // The card's picture area: rounded at the top, square at the bottom.
    component CardPicture: Item {
        id: cardPicture_
        property url background: ""
        property url illustration: ""
        width: 320

        Item {
            id: pictureMask_
            anchors.fill: parent
            visible: false
            Rectangle { anchors.fill: parent; radius: 20 }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 20 }
        }

        Picture {
            id: pictureBg_
            anchors.fill: parent
            source: cardPicture_.background
            visible: false
        }

        OpacityMask {
            anchors.fill: parent
            source: pictureBg_
            maskSource: pictureMask_
        }

        Picture {
            anchors.centerIn: parent
            width: 142
            height: 160
            fillMode: Image.PreserveAspectFit
            source: cardPicture_.illustration
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 8
        radius: 12
        color: Qt.rgba(Color.neutral.fill.c10.r, Color.neutral.fill.c10.g, Color.neutral.fill.c10.b,
                       Color.neutral.fill.c10.a * 0.5)

        // -- the title above the cards
        Row {
            anchors.bottom: cards_.top
            anchors.bottomMargin: 72
            anchors.horizontalCenter: cards_.horizontalCenter
            spacing: 12

            Picture {
                anchors.bottom: parent.bottom
                width: 16
                height: 16
                source: VXAppRes2.image_picture_creativity_mainpage_creativity_sparkle_png
            }

            Item {
                id: title_
                objectName: "text_creativity_title"
                width: titleText_.implicitWidth
                height: 44

                Text {
                    id: titleText_
                    anchors.fill: parent
                    visible: false
                    text: qsTranslate(root.tr_, "Creativity")
                    color: "#FFFFFF"
                    font.family: DesignTokens.fontFamily
                    font.pixelSize: 36
                    font.weight: Font.Medium
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 44
                    verticalAlignment: Text.AlignVCenter
                }

                LinearGradient {
                    anchors.fill: parent
                    source: titleText_
                    start: Qt.point(0, 0)
                    end: Qt.point(width, height)
                    gradient: Gradient {
                        GradientStop { position: 0.00; color: Color.neutral.fill.c11GradientTextStops[0].color }
                        GradientStop { position: 0.26; color: Color.neutral.fill.c11GradientTextStops[1].color }
                        GradientStop { position: 0.47; color: Color.neutral.fill.c11GradientTextStops[2].color }
                        GradientStop { position: 0.55; color: Color.neutral.fill.c11GradientTextStops[3].color }
                        GradientStop { position: 0.63; color: Color.neutral.fill.c11GradientTextStops[4].color }
                        GradientStop { position: 0.75; color: Color.neutral.fill.c11GradientTextStops[5].color }
                        GradientStop { position: 1.00; color: Color.neutral.fill.c11GradientTextStops[5].color }
                    }
                }
            }

            Picture {
                anchors.top: parent.top
                width: 10
                height: 10
                source: VXAppRes2.image_picture_creativity_mainpage_creativity_star_png
            }
        }

        // Centred, but never so high that the title above them leaves the
        // page: at the smallest window it would.
        Row {
            id: cards_
            objectName: "row_creativity_cards"
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(Math.round((parent.height - height) / 2), root.titleRoom_)
            spacing: 40

            // -- the assistant
            Item {
                width: 320
                height: 358

                Rectangle {
                    anchors.fill: parent
                    radius: 20
                    color: Color.neutral.fill.c10
                    layer.enabled: true
                    layer.effect: DropShadow {
                        verticalOffset: 2
                        radius: 12
                        samples: 25
                        color: Color.ext.creativityCard1Shadow
                        transparentBorder: true
                    }
                }

                CardPicture {
                    id: picture1_
                    height: 180
                    background: VXAppRes2.image_picture_creativity_mainpage_script_gen_bg_png
                    illustration: VXAppRes2.image_picture_creativity_mainpage_script_gen_illus_png
                }

                Row {
                    id: title1_
                    x: 16
                    anchors.top: picture1_.bottom
                    anchors.topMargin: 16
                    spacing: 8

                    VXText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTranslate(root.tr_, "FlashOfInspiration")
                        inputStyleType: "Title3"
                        color: Color.neutral.text.c2
                        wrapMode: Text.NoWrap
                    }

                    Item {
                        width: 42
                        height: 24
                        VXBetaBadge {
                            anchors.centerIn: parent
                            isGradient: true
                        }
                    }
                }

                VXText {
                    x: 16
                    anchors.top: title1_.bottom
                    anchors.topMargin: 8
                    width: 288
                    text: qsTranslate(root.tr_, "TapSceneGetScript")
                    inputStyleType: "SubCaption"
                    color: Color.neutral.text.c4
                    horizontalAlignment: Text.AlignLeft
                }

                Rectangle {
                    id: tryButton_
                    objectName: "btn_creativity_try"
                    x: 16
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 16
                    width: tryContent_.implicitWidth + 32
                    height: 32
                    radius: 16
                    color: tryMouse_.containsMouse ? Color.neutral.text.c1 : "transparent"
                    border.width: 1
                    border.color: Color.neutral.text.c1

                    Behavior on color {
                        ColorAnimation { duration: 150 }
                    }

                    Accessible.role: Accessible.Button
                    Accessible.name: objectName

                    Row {
                        id: tryContent_
                        anchors.centerIn: parent
                        spacing: 16

                        VXText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTranslate(root.tr_, "Try")
                            inputStyleType: "Caption"
                            color: tryMouse_.containsMouse ? Color.neutral.text.c8 : Color.neutral.text.c1
                            wrapMode: Text.NoWrap
                        }

                        VXIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            inputIconSize: 16
                            source: VXAppRes2.image_icon_creativity_mainpage_enter_icon_svg
                            svgColor: tryMouse_.containsMouse ? Color.neutral.text.c8 : Color.neutral.text.c1
                        }
                    }

                    MouseArea {
                        id: tryMouse_
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.openAssistant()
                    }
                }
            }

            // -- what is to come
            Rectangle {
                width: 320
                height: 358
                radius: 20
                color: Color.neutral.fill.c10

                CardPicture {
                    id: picture2_
                    height: 184
                    background: VXAppRes2.image_picture_creativity_mainpage_script_gen_bg_alt_png
                    illustration: VXAppRes2.image_picture_creativity_mainpage_script_gen_illus_alt_png
                }

                VXText {
                    id: title2_
                    x: 16
                    anchors.top: picture2_.bottom
                    anchors.topMargin: 16
                    text: qsTranslate(root.tr_, "NewComing")
                    inputStyleType: "Title3"
                    color: Color.neutral.text.c2
                    wrapMode: Text.NoWrap
                }

                VXText {
                    x: 16
                    anchors.top: title2_.bottom
                    anchors.topMargin: 8
                    width: 288
                    text: qsTranslate(root.tr_, "DevInProgressTip")
                    inputStyleType: "SubCaption"
                    color: Color.neutral.text.c4
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignLeft
                }

                VXButton {
                    objectName: "btn_creativity_new_coming"
                    x: 16
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 16
                    height: 32
                    width: implicitContentWidth + 32
                    enabled: false
                    inputType: "default"
                    inputRadius: 16
                    inputBorderColor: Color.neutral.border.c7
                    inputTextColor: Color.neutral.text.c5
                    inputTextType: "Caption"
                    inputEnabledOpacity: 1.0
                    inputText: qsTranslate(root.tr_, "NewComing")
                }
            }
        }

        VXText {
            objectName: "text_creativity_beta_footer"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTranslate(root.tr_, "CreativeFeaturesBetaTesting")
            inputStyleType: "Helper"
            color: Color.neutral.text.c4
            wrapMode: Text.NoWrap
        }
    }
}
