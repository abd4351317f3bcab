import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n

// The splash: the icon, a 32-pixel gap, and the spinner or the error view; below them,
// once the system's secret store has kept start-up waiting, a line that says so.
Rectangle {
    id: boot
    objectName: "splash"
    color: "#141824"
    property bool failed: false
    property bool waitingForSecrets: false
    signal retry()

    readonly property color dim: Qt.rgba(1, 1, 1, 0.7)
    property bool slow: false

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
            source: "qrc:/Oskelu/App/assets/branding/oskelu_icon.png"
            // Decoded at the size it is drawn: no scaling, so no mipmaps to make for the
            // first frame.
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

            Column {
                id: errorView
                objectName: "bootError"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: boot.failed
                spacing: 16

                // A circled exclamation mark, 40 px.
                Canvas {
                    objectName: "bootErrorIcon"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 40
                    height: 40
                    onPaint: {
                        const ctx = getContext("2d");
                        ctx.reset();
                        ctx.fillStyle = boot.dim;
                        ctx.beginPath();
                        ctx.arc(20, 20, 20, 0, 2 * Math.PI);
                        ctx.fill();
                        ctx.globalCompositeOperation = "destination-out";
                        ctx.fillRect(18, 9, 4, 15);
                        ctx.fillRect(18, 27, 4, 4);
                    }
                }

                Button {
                    id: tryAgain
                    objectName: "tryAgainButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    flat: true
                    text: L10n.t.tryAgain
                    contentItem: Text {
                        text: tryAgain.text
                        font: tryAgain.font
                        color: boot.dim
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: 20
                        color: tryAgain.down ? Qt.rgba(1, 1, 1, 0.12) : tryAgain.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
                    }
                    onClicked: boot.retry()
                }
            }
        }
    }

    // Below the centred column, so that icon and spinner stay where they were.
    Text {
        objectName: "bootSecretsWait"
        anchors.top: content.bottom
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(boot.width - 48, 480)
        visible: boot.waitingForSecrets && !boot.failed
        text: L10n.t.waitingForSecretStore
        color: boot.dim
        font.pixelSize: 16
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
}
