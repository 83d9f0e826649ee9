.pragma library
.import "../VideoPreview/PreviewGeometry.js" as PreviewGeometry

// How the user's directions turn into the gimbal's when the camera is
// mounted turned (orientation 0 upright, 1 on its right side, 2 upside
// down, 3 on its left side) or its pan is reversed.

const Up = 0
const Down = 1
const Left = 2
const Right = 3

// Joystick speeds [h, v, f] for the gimbal.
function joystickSpeeds(h, v, f, orientation, reverse) {
    if (reverse)
        h = -h
    switch (orientation) {
    case 1: return [-v, -h, f]
    case 2: return [-h, -v, f]
    case 3: return [v, h, f]
    default: return [h, v, f]
    }
}

// An arrow button's direction for the gimbal.
function arrowDirection(direction, orientation, reverse) {
    if (reverse) {
        if (direction === Left)
            direction = Right
        else if (direction === Right)
            direction = Left
    }
    const maps = {
        1: [Right, Left, Down, Up],
        2: [Down, Up, Right, Left],
        3: [Left, Right, Up, Down]
    }
    const map = maps[orientation]
    return map && direction >= 0 && direction < 4 ? map[direction] : direction
}

// A move of the preview's zoom window by (dx, dy) on the screen, turned
// back through the preview's rotation (degrees), and the window's new
// corner kept inside the picture. Returns [x, y].
function zoomWindowMove(ptzX, ptzY, ptzW, ptzH, dx, dy, rotation) {
    const source = PreviewGeometry.sourceDelta(dx, dy, rotation, false, false)
    return PreviewGeometry.moveCropWindow(ptzX, ptzY, ptzW, ptzH, source[0], source[1])
}

// The screen move of a joystick drag and of an arrow click.
function dragDelta(h, v) {
    return PreviewGeometry.stickDelta(h, v)
}
function arrowDelta(direction) {
    return PreviewGeometry.buttonDelta(direction)
}
