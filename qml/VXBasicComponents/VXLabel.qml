import QtQuick
import QtQuick.Controls.Basic

// A plain label: markup in its text shows as written.
Label {
    textFormat: Text.PlainText
}
