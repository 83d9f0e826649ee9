import QtQuick
import QtQuick.Layouts
import Theme
import Singleton
import VXSingleton
import VXBasicComponents
import VXCombinationComponents

// The firmware upgrade of the locked device. The device is read once when
// it is locked, so that the dialog keeps showing it as it was, whatever
// the page shows meanwhile; plugging the cable in while the dialog is open
// does not change its content.
VXDialog {
    id: root
    objectName: "dialog_firmware_update"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property string lockedDeviceKey: typeof firmwareUpgradeVM !== "undefined" && firmwareUpgradeVM
                                              ? firmwareUpgradeVM.upgradingDeviceKey : ""
    property var lockedInfo: ({})
    readonly property int status_: typeof firmwareUpgradeVM !== "undefined" && firmwareUpgradeVM
                                   ? firmwareUpgradeVM.upgradeStatusNum : 0
    readonly property bool cableInserted_: !!lockedInfo.isUsbInserted
    readonly property string title_: lockedInfo.customDeviceName ? String(lockedInfo.customDeviceName)
                                     : lockedInfo.deviceName ? String(lockedInfo.deviceName) : ""

    function readLocked_() {
        lockedInfo = lockedDeviceKey !== "" && typeof deviceInfoVM !== "undefined" && deviceInfoVM
                     ? deviceInfoVM.getInfoByKey(lockedDeviceKey) : ({})
    }
    function text_(value) {
        return value !== undefined && value !== null ? String(value) : ""
    }

    onLockedDeviceKeyChanged: readLocked_()
    Component.onCompleted: readLocked_()

    width: 480
    title: qsTranslate(trContext_, "FirmwareUpgrade")
    inputDlgDetailPaddingH: 32
    inputDlgDetailPaddingVB: 32
    inputIsShowCancel: false
    inputIsShowConfirm: false
    inputIsShowClose: !(status_ === 1 && cableInserted_)
    // Closing by the close button gives the upgrade up, in any state.
    onOutputCancelled: firmwareUpgradeVM.cancelUpgrade()

    inputContent: Component {
        ColumnLayout {
            spacing: 24

            ColumnLayout {
                objectName: "col_firmware_update_connect_usb"
                Layout.fillWidth: true
                visible: !root.cableInserted_
                spacing: 24

                VXText {
                    objectName: "text_firmware_update_connect_usb"
                    Layout.fillWidth: true
                    inputStyleType: "SubCaption"
                    text: qsTranslate(root.trContext_, "FirmwareUpgradeConnUsbTips")
                }

                Image {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 320
                    Layout.preferredHeight: 160
                    fillMode: Image.PreserveAspectFit
                    source: ThemeAsset.pick("image_picture_firmware_upgrade_usb_cable", "svg", VXAppRes2)
                    sourceSize: Qt.size(640, 320)
                }
            }

            Rectangle {
                objectName: "rect_firmware_update_device"
                Layout.fillWidth: true
                Layout.preferredHeight: deviceColumn_.implicitHeight + 32
                visible: root.cableInserted_
                radius: 8
                color: "transparent"
                border.width: 1
                border.color: Color.neutral.border.c5

                ColumnLayout {
                    id: deviceColumn_
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 16

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 16

                        Image {
                            objectName: "img_firmware_update_device"
                            Layout.preferredWidth: 64
                            Layout.preferredHeight: 64
                            fillMode: Image.PreserveAspectFit
                            source: root.text_(root.lockedInfo.deviceImgUrl)
                            sourceSize: Qt.size(128, 128)
                        }

                        VXDescriptions {
                            objectName: "desc_firmware_update_device_info"
                            Layout.fillWidth: true
                            Layout.preferredHeight: implicitHeight
                            inputMarginH: 0
                            inputMarginV: 0
                            inputTextFormat: Text.PlainText
                            inputTitle: root.title_
                            inputTextHAlignment: Text.AlignLeft
                            inputOptions: [
                                { "key": "packageSn", "label": qsTranslate(root.trContext_, "SerialNumber"),
                                  "children": root.text_(root.lockedInfo.packageSn) },
                                { "key": "newestVersion", "label": qsTranslate(root.trContext_, "NewFirmwareVersion"),
                                  "children": root.text_(root.lockedInfo.newestVersion) }
                            ]
                        }
                    }

                    FirmwareUpdateProgress {
                        Layout.fillWidth: true
                        visible: root.status_ === 1 || root.status_ === 3
                    }

                    ColumnLayout {
                        objectName: "col_firmware_update_release_note"
                        Layout.fillWidth: true
                        visible: root.status_ !== 3
                        spacing: 8

                        VXText {
                            Layout.fillWidth: true
                            inputStyleType: "Caption"
                            horizontalAlignment: Text.AlignLeft
                            text: qsTranslate(root.trContext_, "ReleaseNote")
                        }

                        VXUnorderedList {
                            objectName: "list_firmware_update_release_note"
                            Layout.fillWidth: true
                            inputTextFormat: Text.PlainText
                            inputOptions: {
                                const notes = root.lockedInfo.releaseNotes || []
                                const rows = []
                                for (let i = 0; i < notes.length; ++i)
                                    rows.push({ "key": "", "label": String(notes[i]) })
                                return rows
                            }
                        }
                    }
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                visible: root.cableInserted_ && (root.status_ === 0 || root.status_ === 2)

                VXButton {
                    objectName: "btn_firmware_update_upgrade"
                    visible: root.status_ === 0
                    inputType: "black"
                    inputBgColor: Color.neutral.fill.c1
                    inputTextColor: Color.neutral.text.c8
                    inputTextType: "Body"
                    leftPadding: 24
                    rightPadding: 24
                    inputText: qsTranslate(root.trContext_, "Upgrade")
                    onClicked: firmwareUpgradeVM.startUpgrade(root.lockedDeviceKey)
                }

                VXButton {
                    objectName: "btn_firmware_update_ok"
                    visible: root.status_ === 2
                    inputType: "black"
                    inputBgColor: Color.neutral.fill.c1
                    inputTextColor: Color.neutral.text.c8
                    inputTextType: "Body"
                    leftPadding: 24
                    rightPadding: 24
                    inputText: qsTranslate(root.trContext_, "OK")
                    onClicked: {
                        firmwareUpgradeVM.initUpgradeStatus()
                        root.close()
                    }
                }
            }
        }
    }
}
