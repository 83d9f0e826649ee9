import QtQuick

// A placeholder for tips under the camera grid; no view shows it.
Column {
    objectName: "comp_camera_tips_content"
}
