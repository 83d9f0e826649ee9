import QtQuick
import QtQuick.Layouts
import Singleton
import VXBasicComponents
import VXCombinationComponents

// How to pair the remote control, with a button that starts the pairing.
VXDialog {
    id: root
    objectName: "dialog_union_remote"

    signal pairingClicked()

    width: 480
    anchors.centerIn: parent
    inputTitle: qsTranslate(tr_, "PairingTitle")
    inputIsShowConfirm: false
    inputIsShowCancel: false
    inputDlgDetailPaddingH: 24
    inputDlgDetailPaddingVB: 24
    inputContent: Component {
        ColumnLayout {
            spacing: 16

            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 432
                Layout.preferredHeight: 216
                source: VXAppRes2.image_picture_union_remote_pairing_svg
                sourceSize: Qt.size(432, 216)
                fillMode: Image.PreserveAspectFit
            }

            VXUnorderedList {
                Layout.fillWidth: true
                listType: 2
                inputOptions: [
                    { key: qsTranslate(root.tr_, "Step1"), label: qsTranslate(root.tr_, "Step1Content") },
                    { key: qsTranslate(root.tr_, "Step2"), label: qsTranslate(root.tr_, "Step2Content") }
                ]
            }

            VXButton {
                objectName: "btn_union_remote_dlg_pairing"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: 36
                leftPadding: 24
                rightPadding: 24
                inputType: "primary"
                inputTextType: "Body"
                inputText: qsTranslate(root.tr_, "UnionRemote")
                onClicked: {
                    root.pairingClicked()
                    root.close()
                }
            }
        }
    }
}
