pragma Singleton
import QtQuick

// Whether the display composites the windows: only then do the see-through
// pixels of a window show what lies under it. Without a compositor they
// show black, so windows that would have a shadow margin or rounded corners
// on a see-through ground draw an opaque ground instead. The program sets
// "displayCompositor"; without it (a component on its own) the display is
// taken to composite.
QtObject {
    readonly property bool composited: typeof displayCompositor === "undefined" || !displayCompositor
                                       || displayCompositor.composited
}
