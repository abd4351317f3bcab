import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n

// The splash's error view: a circled exclamation mark, a 16-pixel gap and "Try again".
// On a TV the button holds the remote's focus, drawn as such, and OK presses it; no other
// key goes anywhere from here.
Column {
    id: view
    objectName: "bootError"
    spacing: 16
    signal retry()
    property color dim
    property bool tv: false

    // Shown again for each failure: the button takes the keys back, wherever they went.
    function takeFocus() { if (view.tv) tryAgain.forceActiveFocus() }
    onVisibleChanged: if (visible) takeFocus()
    Component.onCompleted: takeFocus()

    // A circled exclamation mark, 40 px.
    Canvas {
        objectName: "bootErrorIcon"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40
        height: 40
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            ctx.fillStyle = view.dim;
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
            color: view.dim
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        readonly property bool lit: view.tv && tryAgain.activeFocus
        background: Rectangle {
            objectName: "tryAgainFocus"
            radius: 20
            color: tryAgain.down ? Qt.rgba(1, 1, 1, 0.12)
                 : tryAgain.lit ? Qt.rgba(1, 1, 1, 0.16)
                 : tryAgain.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
            border.width: tryAgain.lit ? 2 : 0
            border.color: "white"
        }
        scale: lit ? 1.05 : 1
        Behavior on scale { NumberAnimation { duration: 130 } }
        onClicked: view.retry()
        // OK, Enter or Select: a remote's OK. Taken on its key-down, once.
        Keys.enabled: view.tv
        Keys.onPressed: (e) => {
            e.accepted = true
            if (!e.isAutoRepeat && (e.key === Qt.Key_Return || e.key === Qt.Key_Enter || e.key === Qt.Key_Select))
                view.retry()
        }
        Keys.onReleased: (e) => e.accepted = true
    }
}
