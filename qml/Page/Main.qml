import QtQuick

// The main window; appMain() gives it its title and sizes and shows it.
Window {
    color: "#1f2126"

    Text {
        anchors.centerIn: parent
        text: "TAVRO STUDIO"
        color: "#f2f3f5"
        font.pixelSize: 32
        font.bold: true
    }
}
