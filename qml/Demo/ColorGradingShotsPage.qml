import QtQuick
import QtQuick.Layouts
import Theme
import DeviceOpt

// The colour-grading views for the page pictures: the simple module with
// the given favourites and look, the tabbed view, or its pro tab alone.
Rectangle {
    id: root

    property string view: "simple"
    property var favorites: []
    property int filter: 0

    color: Color.neutral.fill.c10

    Component.onCompleted: {
        colorGradingVM.clearAllFavorites()
        for (const colour of favorites)
            colorGradingVM.addFavoriteColor(colour)
        colorGradingVM.applyFilter(filter)
    }

    Loader {
        x: DesignTokens.spacingL
        y: DesignTokens.spacingL
        width: root.width - 2 * DesignTokens.spacingL
        sourceComponent: root.view === "simple" ? simple : root.view === "pro" ? pro : tabbed
    }

    Component {
        id: simple
        ColorGradingSimpleContent {}
    }

    Component {
        id: tabbed
        ColorGrading {}
    }

    Component {
        id: pro
        ColorGradingProfessionalContent {}
    }
}
