import QtQuick
import Oskelu.L10n

// The splash's line about a stalled secret store.
Text {
    objectName: "bootSecretsWait"
    property color dim
    text: L10n.t.waitingForSecretStore
    color: dim
    font.pixelSize: 16
    wrapMode: Text.Wrap
    horizontalAlignment: Text.AlignHCenter
}
