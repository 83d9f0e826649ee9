import QtQuick
import Theme
import VXCombinationComponents
import VXBasicComponents

// The password of the chosen Wi-Fi. "Next" starts the set-up and leaves the
// dialog open: the device page closes it when the outcome arrives. The
// password lives in the field and in passwordValue only.
VXDialog {
    id: root
    objectName: "dialog_wireless_connect_password"

    property string deviceId: ""
    property string wifiName: ""
    property string macAddress: ""
    property string passwordValue: ""
    property color customBorderColorStr: Color.neutral.border.c4
    property bool isComputerWifi: false
    property bool isEncrypted: false

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    function next_() {
        wirelessDeviceModel.connectedNetwork(deviceId, wifiName, macAddress, passwordValue, isEncrypted, false)
    }

    width: 440
    height: 212
    inputDlgDetailPaddingVT: 14
    inputDlgDetailPaddingVB: 24
    inputDlgDetailPaddingH: 24
    inputDlgTitlePaddingH: 24
    inputTitleAlignment: "Left"
    dim: true
    inputIsShowBack: false
    inputIsShowConfirm: false
    inputIsShowCancel: false

    Component {
        id: passwordField

        VXCustomInput {
            objectName: "input_wireless_password"
            width: 392
            height: 40
            isPassword: true
            customBorderColor: root.customBorderColorStr
            textValue: root.passwordValue
            onTextChanged: root.passwordValue = text
        }
    }

    inputContent: Component {
        VXCustomForm {
            objectName: "form_wireless_connect_password"
            buttonLayout: "horizontal"
            topMargin: 0
            middleSpacing: 24
            contentData: [passwordField]
            buttonModel: [{
                text: qsTranslate(root.trContext_, "Next"),
                action: "next",
                width: 80,
                height: 36,
                inputType: "black",
                inputTextType: "Body"
            }]
            onButtonClicked: action => {
                if (action === "next")
                    root.next_()
            }
        }
    }
}
