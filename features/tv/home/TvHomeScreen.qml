import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The ten-foot home: the sidebar, the middle panel of the active section's groups and the
// content column (the preview bar while a channel is loaded, then the section's content),
// or, while the full player is open, the player in place of the columns. Each focus node
// hands the keys its views leave to the home's state, which moves the focus areas.
FocusScope {
    id: screen
    objectName: "tvHomeScreen"
    property QtObject navigator
    property var routeProps: ({})
    property int routeKey
    property QtObject state
    readonly property bool tv: state ? state.tv : false
    readonly property bool leaving: state ? state.leaving : false
    readonly property bool fullPlayer: state ? state.fullPlayerShown : false
    readonly property color ink: Theme.dark ? "white" : Theme.onSurface
    readonly property color divider: TvLook.alpha(ink, 0.08)

    TvHomeHost { state: screen.state }

    Rectangle {
        anchors.fill: parent
        color: Theme.dark ? TvLook.pageColor : Theme.scaffoldBackground
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    function keyOn(node, e, press) {
        e.accepted = screen.state ? screen.state.key(node, e.key, press, e.isAutoRepeat) : false
    }
    Component.onCompleted: if (state) state.start()

    Loader {
        id: columns
        objectName: "tvHomeColumns"
        anchors.fill: parent
        anchors.leftMargin: screen.state ? screen.state.insetH : 0
        anchors.rightMargin: screen.state ? screen.state.insetH : 0
        anchors.topMargin: screen.state ? screen.state.insetV : 0
        anchors.bottomMargin: screen.state ? screen.state.insetV : 0
        active: !screen.fullPlayer
        focus: active
        sourceComponent: TvHomeColumns { home: screen.state; ink: screen.ink; divider: screen.divider }
    }
    Loader {
        anchors.fill: parent
        active: screen.fullPlayer
        focus: active
        sourceComponent: TvPlayerScreen { services: screen.state ? screen.state.services : null }
        onLoaded: item.forceActiveFocus()
    }
}
