import QtQuick

// The scene card on the result page: shows which scene the script is for;
// not clickable.
InspirationSceneCard {
    id: root

    property bool inputShowSelectedBorder: true

    objectName: "comp_inspiration_result_scene_card"
    inputIsSelected: inputShowSelectedBorder
    inputInteractive: false
}
