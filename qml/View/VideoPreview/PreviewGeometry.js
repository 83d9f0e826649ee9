.pragma library

// The arithmetic of the preview's tiles, overlays and virtual-PTZ views:
// picture orientation and size, moving and resizing a tile, the crop window
// of the virtual PTZ between the camera's frame and the shown picture, the
// metering square, the crop-area points and the zoom tracks. Plain numbers
// in and out, so that it is tested without a window.

// --- picture

// A rotation in degrees as 0 <= r < 360.
function normalRotation(rotation) {
    return ((rotation % 360) + 360) % 360
}

// Whether the shown picture is landscape: a camera that delivers portrait
// natively (direction 1) turns landscape by a quarter turn, and the other
// way round.
function pictureIsLandscape(cameraDirection, rotation) {
    return (cameraDirection !== 1) !== (normalRotation(rotation) % 180 !== 0)
}

// The canvas aspect (width / height).
function canvasAspect(canvasIsLandscape) {
    return canvasIsLandscape ? 16 / 9 : 9 / 16
}

// The size of the picture inside a host of w x h: as high as the host on a
// landscape canvas, as wide as the host on a portrait one.
function pictureSize(hostWidth, hostHeight, canvasIsLandscape, pictureLandscape) {
    if (canvasIsLandscape)
        return { width: hostHeight * (pictureLandscape ? 16 / 9 : 9 / 16), height: hostHeight }
    return { width: hostWidth, height: hostWidth * (pictureLandscape ? 9 / 16 : 16 / 9) }
}

// Whether a camera's picture is covered by a mask: taken by another
// program or link, or in privacy mode.
function pictureMasked(info) {
    return !!info && (info.is3rdUsed || (info.isNetDevice && info.isUVCUsed)
                      || (!info.isNetDevice && info.isRistUsed) || info.isPrivacy)
}

// Whether the occupied mask covers the picture, and its text key.
function occupied(info) {
    return !!info && info.isConnected && (info.is3rdUsed || (info.isNetDevice && info.isUVCUsed)
                                          || (!info.isNetDevice && info.isRistUsed) || info.isStreamStartFailed)
}
function occupiedTextKey(info) {
    if (!info)
        return ""
    if (info.is3rdUsed)
        return "Is3rdUsed"
    if (info.isNetDevice && info.isUVCUsed)
        return "IsUVCUsed"
    return "IsRistUsed"
}

// --- tile

function clamp(value, low, high) {
    return Math.max(low, Math.min(high, value))
}

// A tile's new corner while it is moved: the mouse in the parent minus the
// press offset, kept inside the parent.
function moveTile(mouseX, mouseY, pressX, pressY, parentWidth, parentHeight, tileWidth, tileHeight) {
    return {
        x: clamp(mouseX - pressX, 0, Math.max(0, parentWidth - tileWidth)),
        y: clamp(mouseY - pressY, 0, Math.max(0, parentHeight - tileHeight))
    }
}

// The smallest width a resize leaves, so that the handles stay apart and
// the tile can be grabbed again.
const minTileWidth = 32

// A resize by one of the four edge handles: the tile's new width and, for
// the top and left handles, its new corner, so that the opposite edge stays
// put. `mouse` is the position in the handle, `offset` the handle's
// position in the tile.
function resizeTile(edge, tile, mouse, offset, aspect) {
    let width = tile.width
    switch (edge) {
    case "top": width = (tile.height - mouse.y) * aspect; break
    case "bottom": width = (mouse.y + offset.y) * aspect; break
    case "left": width = tile.width - mouse.x; break
    case "right": width = mouse.x + offset.x; break
    }
    width = Math.max(minTileWidth, width)
    const result = { width: width, x: tile.x, y: tile.y }
    if (edge === "top")
        result.y = tile.y + tile.height - width / aspect
    else if (edge === "left")
        result.x = tile.x + tile.width - width
    return result
}

// --- virtual PTZ crop window

// The crop window (fractions of the camera's frame) as shown over the
// picture after the flips and the rotation.
function cropIndicator(ptzX, ptzY, ptzW, ptzH, rotation, hFlip, vFlip) {
    const fx = hFlip ? 1 - ptzX - ptzW : ptzX
    const fy = vFlip ? 1 - ptzY - ptzH : ptzY
    switch (normalRotation(rotation)) {
    case 90: return { x: 1 - fy - ptzH, y: fx, width: ptzH, height: ptzW }
    case 180: return { x: 1 - fx - ptzW, y: 1 - fy - ptzH, width: ptzW, height: ptzH }
    case 270: return { x: fy, y: 1 - fx - ptzW, width: ptzH, height: ptzW }
    default: return { x: fx, y: fy, width: ptzW, height: ptzH }
    }
}

// A move on the shown picture (fractions of its width and height) as a move
// in the camera's frame: back through the rotation, then the flips.
function sourceDelta(dx, dy, rotation, hFlip, vFlip) {
    let sx = dx
    let sy = dy
    switch (normalRotation(rotation)) {
    case 90: sx = dy; sy = -dx; break
    case 180: sx = -dx; sy = -dy; break
    case 270: sx = -dy; sy = dx; break
    }
    return [hFlip ? -sx : sx, vFlip ? -sy : sy]
}

// The window's corner moved by a move in the frame, kept inside the frame.
// Returns [x, y].
function moveCropWindow(ptzX, ptzY, ptzW, ptzH, sx, sy) {
    return [clamp(ptzX + sx, 0, Math.max(0, 1 - ptzW)), clamp(ptzY + sy, 0, Math.max(0, 1 - ptzH))]
}

// The shown-picture move of one joystick event: full deflection (30) moves
// by 0.01 of the picture; the stick reports right as negative and up as
// positive.
const ptzStep = 0.01
function stickDelta(hSpeed, vSpeed) {
    return [-hSpeed * ptzStep / 30, -vSpeed * ptzStep / 30]
}

// The shown-picture move of a direction button: 0 up, 1 down, 2 left,
// 3 right.
function buttonDelta(direction) {
    switch (direction) {
    case 0: return [0, -ptzStep]
    case 1: return [0, ptzStep]
    case 2: return [-ptzStep, 0]
    case 3: return [ptzStep, 0]
    default: return [0, 0]
    }
}

// The software zoom after a wheel step over the picture-in-picture.
function wheelZoom(softZoom, stepUp) {
    return clamp(Math.round((softZoom + (stepUp ? 0.1 : -0.1)) * 10) / 10, 1, 4)
}

// --- zoom tracks

// The software zoom at a fraction of its track (1x at the left, 4x at the
// right, in tenths), and the knob's fraction for a zoom.
function softZoomAt(fraction) {
    return Math.round((1 + 3 * clamp(fraction, 0, 1)) * 10) / 10
}
function softZoomFraction(softZoom) {
    return clamp((softZoom - 1) / 3, 0, 1)
}

// The hardware zoom knob's fraction of its track.
function deviceZoomFraction(val, min, max) {
    return max > min ? clamp((val - min) / (max - min), 0, 1) : 0
}

// Whether the wide lens counts as chosen: the value at least as close to
// the minimum as to the maximum.
function wideLensChosen(val, min, max) {
    return val - min <= max - val
}

// --- object tracking

// The box spanned by two points, in either drag direction.
function spannedBox(x0, y0, x1, y1) {
    return { x: Math.min(x0, x1), y: Math.min(y0, y1), width: Math.abs(x1 - x0), height: Math.abs(y1 - y0) }
}

// A drawn box narrower or lower than this counts as a click.
const clickBoxLimit = 20
function boxIsClick(box) {
    return box.width < clickBoxLimit || box.height < clickBoxLimit
}

// --- spot metering

// The metering square of `side` pixels centred on a click, as fractions of
// the overlay, kept inside it.
function spotSquare(cx, cy, width, height, side) {
    const nw = side / width
    const nh = side / height
    return {
        nx: clamp((cx - side / 2) / width, 0, 1 - nw),
        ny: clamp((cy - side / 2) / height, 0, 1 - nh),
        nw: nw,
        nh: nh
    }
}

// --- crop area

// The points in the order the selector numbers them: 0 left top, 1 left
// bottom, 2 right top, 3 right bottom.
function initialCropPoints() {
    return [Qt.point(0.2, 0.2), Qt.point(0.2, 0.8), Qt.point(0.8, 0.2), Qt.point(0.8, 0.8)]
}

// The index of the point nearest to (x, y), the first one on a tie.
function nearestPoint(points, x, y) {
    let best = 0
    let bestDistance = Infinity
    for (let i = 0; i < points.length; ++i) {
        const dx = points[i].x - x
        const dy = points[i].y - y
        const distance = dx * dx + dy * dy
        if (distance < bestDistance) {
            best = i
            bestDistance = distance
        }
    }
    return best
}

// Where the confirm box sits for the last moved point (pixels): right-
// aligned with a right-hand point, left-aligned with a left-hand one, `gap`
// below a bottom point and above a top one, kept inside the area.
function confirmBoxPosition(index, px, py, boxWidth, boxHeight, areaWidth, areaHeight, gap) {
    const right = index === 2 || index === 3
    const bottom = index === 1 || index === 3
    const x = right ? px - boxWidth : px
    const y = bottom ? py + gap : py - gap - boxHeight
    return {
        x: clamp(x, 0, Math.max(0, areaWidth - boxWidth)),
        y: clamp(y, 0, Math.max(0, areaHeight - boxHeight))
    }
}

// --- preview layout

// A box of the aspect (width / height) centred in a host of w x h: as high as
// the host when the host is wider than the aspect, else as wide.
function fitAspect(hostWidth, hostHeight, aspect) {
    if (hostWidth <= 0 || hostHeight <= 0)
        return { x: 0, y: 0, width: 0, height: 0 }
    let width = hostWidth
    let height = hostWidth / aspect
    if (hostWidth / hostHeight > aspect) {
        height = hostHeight
        width = hostHeight * aspect
    }
    return { x: (hostWidth - width) / 2, y: (hostHeight - height) / 2, width: width, height: height }
}

// The quarter turn after a rotation, in 0..270.
function nextRotation(rotation) {
    return normalRotation(rotation + 90)
}

// Which landscape bar fits a canvas of the width: "narrow" (the round more
// button alone) when the three groups with their margins do not fit,
// otherwise the user's choice, "collapsed" or "expanded".
function landscapeBarMode(canvasWidth, leftWidth, centreWidth, rightWidth, collapsed) {
    if (16 + leftWidth + 8 + centreWidth + 8 + rightWidth + 16 > canvasWidth)
        return "narrow"
    return collapsed ? "collapsed" : "expanded"
}

// A panel's left edge above its control: centred on it, then moved left so
// that its right edge stays `margin` inside the area, never past the area's
// left edge.
function panelX(controlX, controlWidth, panelWidth, areaWidth, margin) {
    const centred = controlX + (controlWidth - panelWidth) / 2
    return Math.max(0, Math.min(centred, areaWidth - margin - panelWidth))
}

// A tile's box on the main canvas scaled into another container: s is the
// container's width over the main canvas's (1 while that is unknown).
function scaledTile(previewX, previewY, previewWidth, aspect, containerWidth, canvasWidth) {
    const s = canvasWidth > 0 ? containerWidth / canvasWidth : 1
    return { x: previewX * s, y: previewY * s, width: previewWidth * s, height: previewWidth / aspect * s }
}
