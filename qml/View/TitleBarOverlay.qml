import QtQuick
import QtQuick.Window

// Custom caption buttons of a host window, at the top right of its content.
// Where the system caption can carry a window of its own, the buttons live in
// a borderless overlay window over that caption (TitleBarOverlayWindow).
// Elsewhere (X11 window managers draw their own frames, Wayland lets no
// window sit on another's) they are items of the host window itself, so that
// they move, hide, stack and scale with it under any window manager.
Item {
    id: overlay

    required property Window hostWindow
    property int rightMargin: 12
    // Distance from the host's top edge while the buttons are items of it.
    property int topMargin: 8
    // One icon per button of the software-drawn stand-in, in index order;
    // empty means there is no stand-in.
    property var fallbackIcons: []
    property color fallbackIconColor: "transparent"
    default property alias content: contentItem_.data

    signal outputFallbackClicked(int index)

    property bool captionHostsWindows_: Qt.platform.os === "windows"
    // The overlay window where the caption hosts one; null otherwise.
    readonly property Window captionWindow: captionLoader_.item

    // Also where the buttons have a window of their own: that window then
    // takes its host for its transient parent.
    parent: hostWindow ? hostWindow.contentItem : null
    visible: !captionHostsWindows_
    width: 28
    height: 28
    x: parent ? parent.width - width - rightMargin : 0
    y: topMargin
    // Above whatever the host draws, as a caption is.
    z: 10000

    Item {
        id: contentItem_
        objectName: "item_title_bar_overlay_content"
        anchors.fill: parent
    }

    Loader {
        id: captionLoader_
        active: overlay.captionHostsWindows_ && !!overlay.hostWindow
        sourceComponent: TitleBarOverlayWindow {
            hostWindow: overlay.hostWindow
            isWindows_: overlay.captionHostsWindows_
            rightMargin: overlay.rightMargin
            fallbackIcons: overlay.fallbackIcons
            fallbackIconColor: overlay.fallbackIconColor
            onOutputFallbackClicked: index => overlay.outputFallbackClicked(index)
        }
        onLoaded: contentItem_.parent = item.contentItem
    }
}
