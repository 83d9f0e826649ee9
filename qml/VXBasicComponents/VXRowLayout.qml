import QtQuick.Layouts

RowLayout {
    spacing: 0
}
