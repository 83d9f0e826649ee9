import QtQuick
import QtQuick.Layouts
import Theme
import Singleton
import VXBasicComponents

// The guide shown before crop-area selection: an animation of choosing the
// area and a line of text. The host opens the selection on confirmation.
VXDialog {
    id: root
    objectName: "dialog_clip_area_descrip"

    width: 600
    anchors.centerIn: parent
    inputBtnWidth: 80
    inputBtnHeight: 36
    inputDlgDetailPaddingH: 52
    inputDlgContentMarginVB: 24

    inputContent: Component {
        ColumnLayout {
            spacing: 16

            AnimatedImage {
                objectName: "comp_clip_area_guide"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 496
                Layout.preferredHeight: 220
                source: VXAppRes2.image_picture_preview_crop_guide_gif
                // Plays only while the dialog shows it.
                playing: root.visible
                paused: !root.visible
            }
            VXText {
                objectName: "text_clip_area_descrip"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTranslate(root.tr_, "SelectAreaText")
            }
        }
    }
}
