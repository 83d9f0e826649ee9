import QtQuick
import Theme
import VXBasicComponents

// The settings dialog: the menu of pages and the chosen page. It opens on
// the page that cppGlobalViewModel.activeSettingMenu names.
VXDialog {
    id: root
    objectName: "dialog_global_setting"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var menuOptions: [
        { label: "AspectRatioSetting", value: "AspectRatio", compPath: "../GlobalSetting/AspectRatioSetting.qml",
          componentName: "AspectRatioSetting" },
        { label: "RecordingSetting", value: "Recording", compPath: "../GlobalSetting/RecordingSetting.qml",
          componentName: "RecordingSetting" },
        { label: "LiveStreamingSetting", value: "LiveStreaming",
          compPath: "../GlobalSetting/LiveStreamingSetting.qml", componentName: "LiveStreamingSetting" },
        { label: "Remote", value: "RemoteControl", compPath: "../GlobalSetting/RemoteControlSetting.qml",
          componentName: "RemoteControlSetting" },
        { label: "Language", value: "Language", compPath: "../GlobalSetting/LanguageSetting.qml",
          componentName: "LanguageSetting" },
        { label: "LogAndFeedback", value: "Feedback", compPath: "../GlobalSetting/FeedbackSetting.qml",
          componentName: "FeedbackSetting" },
        { label: "Display", value: "Display", compPath: "../GlobalSetting/DisplaySetting.qml",
          componentName: "DisplaySetting" },
        { label: "AboutSetting", value: "About", compPath: "../GlobalSetting/AboutSetting.qml",
          componentName: "AboutSetting" }
    ]

    anchors.centerIn: parent
    dim: true
    inputTitle: qsTranslate(trContext_, "GlobalSetting")
    inputIsShowBack: false
    inputIsShowConfirm: false
    inputIsShowCancel: false
    inputDlgRadius: 12
    inputDlgDetailPaddingH: 0
    inputDlgDetailPaddingVT: 10
    inputDlgDetailPaddingVB: 24
    inputDlgTitlePaddingVB: 16
    inputContent: Component {
        Rectangle {
            implicitWidth: 600
            implicitHeight: 466
            color: Color.neutral.fill.c10

            GlobalSettingLayout {
                anchors.fill: parent
                inputMenuOptions: root.menuOptions
                inputInitialPage: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.activeSettingMenu : undefined
                inputSliderWidth: 160
                // The dialog's own surface, on which the chosen item stands out.
                inputLayoutBgColor: Color.neutral.fill.c10
                inputSliderBgColor: Color.neutral.fill.c10
            }
        }
    }

    Connections {
        target: typeof cppGlobalViewModel !== "undefined" ? cppGlobalViewModel : null
        function onGlobalSettingOpen() { root.open() }
    }
}
