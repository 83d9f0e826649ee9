import QtQuick.Controls.Basic

// A plain label.
Label {
}
