import QtQuick
import Theme

// The theme's true-colour gradient, left to right.
Gradient {
    readonly property var stops_: Color.neutral.fill.varloColorGradientStops || []

    function stop_(i) {
        return i < stops_.length ? stops_[i] : { position: 1, color: "transparent" }
    }

    orientation: Gradient.Horizontal
    GradientStop { position: stop_(0).position; color: stop_(0).color }
    GradientStop { position: stop_(1).position; color: stop_(1).color }
    GradientStop { position: stop_(2).position; color: stop_(2).color }
    GradientStop { position: stop_(3).position; color: stop_(3).color }
    GradientStop { position: stop_(4).position; color: stop_(4).color }
}
