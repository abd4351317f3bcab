import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// Asks for the parental PIN on the keypad: true once the right four digits are typed,
// false on "✕" or Back. A wrong PIN empties the dots and says so in red until the next
// key on the pad.
TvDialog {
    id: dialog
    objectName: "tvPinDialog"
    cancelValue: false
    width: 400

    TvPinDialogState {
        id: pin
        services: dialog.services
        onFinished: (answer) => dialog.finish(answer)
    }
    onOpened: catcher.forceActiveFocus()

    contentItem: TvKeyCatcher {
        id: catcher
        focus: true
        handler: pin
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight

        Column {
            id: column
            width: parent.width
            spacing: 14
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "lock"
                size: 40
                color: Theme.seedColor
            }
            TvText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.t.adultContent
                color: "white"
                font.pixelSize: 22
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            TvText {
                objectName: "pinMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: pin.wrongPin ? L10n.t.wrongPasswordTryAgain : L10n.t.enterParentalPassword
                color: pin.wrongPin ? TvLook.alertColor : TvLook.alpha("white", 0.7)
                font.pixelSize: 15
                wrapMode: Text.Wrap
            }
            TvPinDots {
                anchors.horizontalCenter: parent.horizontalCenter
                count: pin.enteredCount
                error: pin.wrongPin
            }
            Item { width: 1; height: 4 }
            TvPinPad {
                anchors.horizontalCenter: parent.horizontalCenter
                state: pin
            }
        }
    }
}
