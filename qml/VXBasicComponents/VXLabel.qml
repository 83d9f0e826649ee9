import QtQuick
import QtQuick.Controls.Basic
import Theme

// A plain label: markup in its text shows as written. In the theme's text
// colour: the style's own is black in either theme.
Label {
    textFormat: Text.PlainText
    color: Color.neutral.text.c1
}
