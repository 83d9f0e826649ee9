import QtQuick

// A rounded outline drawn dashed: filled first, then stroked.
Canvas {
    id: root

    property real dashLength: 5
    property real gapLength: 3
    property color fillColor: "transparent"
    property real borderWidth: 2
    property color borderColor: "black"
    property real radius: 0
    property real topLeftRadius: radius
    property real topRightRadius: radius
    property real bottomRightRadius: radius
    property real bottomLeftRadius: radius

    // A corner radius never exceeds half the width or half the height.
    function clampRadius_(r) {
        return Math.max(0, Math.min(r, width / 2, height / 2))
    }

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const inset = borderWidth / 2
        const left = inset, top = inset
        const right = width - inset, bottom = height - inset
        const tl = clampRadius_(topLeftRadius), tr = clampRadius_(topRightRadius)
        const br = clampRadius_(bottomRightRadius), bl = clampRadius_(bottomLeftRadius)

        ctx.beginPath()
        ctx.moveTo(left + tl, top)
        ctx.lineTo(right - tr, top)
        ctx.arcTo(right, top, right, top + tr, tr)
        ctx.lineTo(right, bottom - br)
        ctx.arcTo(right, bottom, right - br, bottom, br)
        ctx.lineTo(left + bl, bottom)
        ctx.arcTo(left, bottom, left, bottom - bl, bl)
        ctx.lineTo(left, top + tl)
        ctx.arcTo(left, top, left + tl, top, tl)
        ctx.closePath()

        ctx.fillStyle = fillColor
        ctx.fill()
        if (borderWidth > 0) {
            ctx.lineWidth = borderWidth
            ctx.strokeStyle = borderColor
            ctx.setLineDash([dashLength / borderWidth, gapLength / borderWidth])
            ctx.stroke()
        }
    }

    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onDashLengthChanged: requestPaint()
    onGapLengthChanged: requestPaint()
    onFillColorChanged: requestPaint()
    onBorderWidthChanged: requestPaint()
    onBorderColorChanged: requestPaint()
    onTopLeftRadiusChanged: requestPaint()
    onTopRightRadiusChanged: requestPaint()
    onBottomRightRadiusChanged: requestPaint()
    onBottomLeftRadiusChanged: requestPaint()
}
