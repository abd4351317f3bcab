import QtQuick

// The root of the interface: the boot gate, then the home screen in place of the splash.
Item {
    id: root
    objectName: "iptvApp"
    anchors.fill: parent
    property QtObject shell

    // Every route is laid out left to right; screens ask for right to left themselves.
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    readonly property QtObject gate: shell && shell.started ? shell.gate : null
    readonly property bool done: gate !== null && gate.phase === 2

    BootScreen {
        anchors.fill: parent
        visible: !root.done
        failed: root.gate !== null && root.gate.phase === 1
        onRetry: root.gate.retry()
    }

    Loader {
        id: home
        objectName: "homeLoader"
        anchors.fill: parent
        active: root.done
        sourceComponent: root.shell && root.shell.isTV ? tvHome : desktopHome
    }

    Component {
        id: desktopHome
        HomeScreen { state: root.gate.home; theme: root.shell.theme }
    }
    Component {
        id: tvHome
        TvHomeScreen { state: root.gate.home; theme: root.shell.theme }
    }
}
