import QtQuick
import QtQuick.Controls.impl

// A picture whose texture has mipmap levels only when it is decoded larger
// than its item. Drawn at its decoded size, a mipmapped texture is sampled
// from its first level alone, exactly as a plain one, yet its levels must be
// made and its sampler is a shader variant of its own: on a software
// renderer the page's first frame paid some 0.4 s of its render thread for
// them. Decided from the sizes asked for, never from the loaded picture: a
// change of `mipmap` loads the picture anew, which would decide again.
//
// A `color` other than transparent recolours the picture where it is not
// transparent, once, as it is loaded: a colour effect instead would draw it
// again into a layer of its own every frame, with a shader and a pass that
// the software renderer compiles before its first frame.
ColorImage {
    // Pixels per unit of the window this picture is drawn in.
    property real devicePixelRatio: 1
    // The size in pixels the picture is decoded at (its source size).
    property size pictureSize: Qt.size(-1, -1)

    sourceSize: pictureSize
    mipmap: pictureSize.width > Math.ceil(width * devicePixelRatio)
            || pictureSize.height > Math.ceil(height * devicePixelRatio)
}
