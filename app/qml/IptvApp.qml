import QtQuick

// The root of the interface: the boot gate, then the desktop or the ten-foot interface
// with the home screen at its root. It imports no more than the splash needs: everything
// else is named by its address and compiles while the splash shows.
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
    readonly property QtObject home: done ? gate.home : null

    BootScreen {
        anchors.fill: parent
        visible: !root.done
        failed: root.gate !== null && root.gate.phase === 1
        waitingForSecrets: root.gate !== null && root.gate.waitingForSecrets
        tv: root.shell !== null && root.shell.started && root.shell.isTV
        onRetry: root.gate.retry()
    }

    Loader {
        id: homeLoader
        objectName: "homeLoader"
        anchors.fill: parent
        active: root.done
        // A start compiles only its own interface, on the QML loader thread while the splash
        // shows (AppShell::compileInterface).
        // The gate's home, not root.home, whose binding may not have caught up yet here.
        onActiveChanged: if (active) setSource(root.shell.interfaceUrl, { home: root.gate.home })
    }

    // Start-up kept a damaged settings file aside and began with defaults. Made only then,
    // by its address: the splash then needs neither the controls nor a font.
    Loader {
        id: settingsNotice
        readonly property string file: root.shell ? root.shell.setAsideSettingsFile : ""
        active: file !== ""
        z: 1
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 24
        width: Math.min(parent.width - 32, 560)
        onActiveChanged: if (active) setSource("qrc:/Oskelu/App/qml/SettingsResetNotice.qml", { shell: root.shell })
        onLoaded: item.dismissed.connect(() => homeLoader.forceActiveFocus())
    }
}
