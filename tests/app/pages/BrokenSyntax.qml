import QtQuick

Window {
    width: 100
    height: : 100
}
