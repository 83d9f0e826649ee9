import QtQuick.Layouts

ColumnLayout {
    spacing: 0
}
