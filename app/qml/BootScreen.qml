import QtQuick

// The splash: the icon, a 32-pixel gap, and the spinner or the error view; below them,
// once the system's secret store has kept start-up waiting, a line that says so.
Rectangle {
    id: boot
    objectName: "splash"
    color: "#141824"
    property bool failed: false
    property bool waitingForSecrets: false
    // The ten-foot interface: the error view is driven by remote keys.
    property bool tv: false
    signal retry()

    readonly property color dim: Qt.rgba(1, 1, 1, 0.7)
    property bool slow: false
    property bool errorMade: false
    onFailedChanged: if (failed) errorMade = true
    Component.onCompleted: if (failed) errorMade = true

    Timer {
        interval: 800
        running: boot.visible && !boot.failed && !boot.slow
        onTriggered: boot.slow = true
    }

    Column {
        id: content
        anchors.centerIn: parent
        spacing: 32

        Image {
            objectName: "splashIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 120
            // The application icon as drawn at this size (its @2x and @3x copies on dense
            // screens), decoded at the size it is drawn: no scaling, and no mipmaps to make
            // for the first frame.
            source: "qrc:/Oskelu/App/assets/branding/oskelu_icon_120.png"
            sourceSize.width: width * Screen.devicePixelRatio
            sourceSize.height: height * Screen.devicePixelRatio
            fillMode: Image.PreserveAspectFit
            smooth: true
        }

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(spinner.width, errorView.width)
            height: boot.failed ? errorView.height : spinner.height

            // An open arc turning, stroke 4. It shows only once start-up takes long enough
            // to notice: until then the splash is one still frame, and no redraw takes time
            // from the start-up work.
            Loader {
                id: spinner
                anchors.horizontalCenter: parent.horizontalCenter
                width: 36
                height: 36
                // Gone with the splash: a turning arc behind the home would redraw forever.
                active: boot.visible && boot.slow && !boot.failed
                sourceComponent: Canvas {
                    objectName: "bootSpinner"
                    onPaint: {
                        const ctx = getContext("2d");
                        ctx.reset();
                        ctx.strokeStyle = boot.dim;
                        ctx.lineWidth = 4;
                        ctx.lineCap = "round";
                        ctx.beginPath();
                        ctx.arc(width / 2, height / 2, width / 2 - 2, 0, Math.PI * 1.5);
                        ctx.stroke();
                    }
                    RotationAnimator on rotation {
                        from: 0; to: 360; duration: 1000
                        loops: Animation.Infinite
                        running: true
                    }
                }
            }

            // Made the first time start-up fails, by its address, and kept from then on: the
            // splash then needs neither the controls nor a font.
            Loader {
                id: errorView
                anchors.horizontalCenter: parent.horizontalCenter
                active: boot.errorMade
                visible: boot.failed
                onActiveChanged: if (active) setSource("qrc:/Oskelu/App/qml/BootError.qml", { dim: boot.dim, tv: boot.tv })
                onLoaded: item.retry.connect(boot.retry)
            }
        }
    }

    // Below the centred column, so that icon and spinner stay where they were. Made the
    // first time start-up waits, by its address, as the error view is.
    property bool waitMade: false
    onWaitingForSecretsChanged: if (waitingForSecrets) waitMade = true
    Loader {
        id: secretsWait
        anchors.top: content.bottom
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(boot.width - 48, 480)
        active: boot.waitMade
        visible: boot.waitingForSecrets && !boot.failed
        onActiveChanged: if (active) setSource("qrc:/Oskelu/App/qml/BootSecretsWait.qml",
                                               { dim: boot.dim, width: Qt.binding(() => secretsWait.width) })
    }
}
