import QtQuick
import Theme
import VXBasicComponents
import MiniMode
import VideoPreview

// The caption buttons of the title-bar windows for the page pictures, each
// on a strip coloured like a caption: the main window's page as it shows,
// and the software-drawn fallback strip that stands in for a caption window
// without pixels (drawn by the screenshot tool's "captionstrip" images) for
// the main window, plain, hovered and at 150 %, and for the mini-mode bar
// and the separate preview window. The icons and colours are those the
// windows hand to their strips; the two windows are made, never shown.
Rectangle {
    id: root

    color: Color.neutral.fill.c6

    function stripSource_(source, scale, hover) {
        if (!source)
            return ""
        const request = { width: source.width, height: source.height, scale: scale, hover: hover,
                          icons: source.fallbackIcons, color: String(source.fallbackIconColor) }
        return "image://captionstrip/" + encodeURIComponent(JSON.stringify(request))
    }

    component Caption: Rectangle {
        id: caption
        property string title: ""
        default property alias content: slot_.data

        width: 480
        height: Math.max(32, slot_.childrenRect.height + 8)
        color: Color.neutral.fill.c10

        VXText {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: caption.title
            inputStyleType: "Caption"
            color: Color.neutral.text.c1
            wrapMode: Text.NoWrap
        }

        Item {
            id: slot_
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }

    Column {
        x: 16
        y: 16
        spacing: 12

        Caption {
            title: "Main window"
            Loader {
                id: titleExpend_
                source: "qrc:/qml/Page/TitleExpend.qml"
            }
        }
        Caption {
            title: "Main window, fallback strip"
            Image { source: root.stripSource_(titleExpend_.item, 1, -1) }
        }
        Caption {
            title: "Main window, fallback strip, hovered"
            Image { source: root.stripSource_(titleExpend_.item, 1, 2) }
        }
        Caption {
            title: "Main window, fallback strip at 150 %"
            Image { source: root.stripSource_(titleExpend_.item, 1.5, -1) }
        }
        Caption {
            title: "Mini-mode bar, fallback strip"
            Image { source: root.stripSource_(miniMode_.titleOverlay, 1, -1) }
        }
        Caption {
            title: "Preview window, fallback strip"
            Image { source: root.stripSource_(canvasWindow_.retractOverlay, 1, -1) }
        }
    }

    MiniModeWindow {
        id: miniMode_
    }
    PreviewCanvasWindow {
        id: canvasWindow_
    }
}
