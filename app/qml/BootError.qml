import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n

// The splash's error view: a circled exclamation mark, a 16-pixel gap and "Try again".
Column {
    id: view
    objectName: "bootError"
    spacing: 16
    signal retry()
    property color dim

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
        background: Rectangle {
            radius: 20
            color: tryAgain.down ? Qt.rgba(1, 1, 1, 0.12) : tryAgain.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
        }
        onClicked: view.retry()
    }
}
