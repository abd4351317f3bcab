import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// Sets a new parental PIN on the keypad: typed, then typed again; answers it, or nothing
// when cancelled ("✕" on the first step, or Back).
TvDialog {
    id: dialog
    objectName: "tvPinSetupDialog"
    width: 420

    TvPinSetupDialogState {
        id: setup
        onFinished: (answer) => dialog.finish(answer)
    }
    onOpened: catcher.forceActiveFocus()

    contentItem: TvKeyCatcher {
        id: catcher
        focus: true
        handler: setup
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight

        Column {
            id: column
            width: parent.width
            spacing: 14
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "shield"
                size: 40
                color: Theme.seedColor
            }
            TvText {
                objectName: "pinSetupTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: setup.step === 0 ? L10n.t.parentalControl : L10n.t.confirmPassword
                color: "white"
                font.pixelSize: 22
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            TvText {
                objectName: "pinMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: setup.mismatch ? L10n.t.passwordsDontMatchTryAgain
                    : setup.step === 1 ? L10n.t.enterPasswordAgain : L10n.t.adultContentSetPassword
                color: setup.mismatch ? TvLook.alertColor : TvLook.alpha("white", 0.7)
                font.pixelSize: 15
                wrapMode: Text.Wrap
            }
            TvPinDots {
                anchors.horizontalCenter: parent.horizontalCenter
                count: setup.enteredCount
                error: setup.mismatch
            }
            Item { width: 1; height: 4 }
            TvPinPad {
                anchors.horizontalCenter: parent.horizontalCenter
                state: setup
            }
            TvText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: setup.step === 1 ? L10n.t.pressXToGoBack : L10n.t.pressXToCancel
                color: TvLook.alpha("white", 0.45)
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
    }
}
