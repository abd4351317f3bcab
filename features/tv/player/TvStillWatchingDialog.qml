import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// After three hours without a key: are you still watching? The player's state counts
// the seconds down (props: screen) and stops playback at zero; the button continues.
TvDialog {
    id: dialog
    objectName: "tvStillWatchingDialog"
    readonly property QtObject screen: props.screen || null
    cancelValue: true
    onOpened: button.forceActiveFocus()

    contentItem: TvFocusRoot {
        consumeAll: true
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight
        onBack: dialog.finish(true)
        Column {
            id: column
            width: parent.width
            spacing: 16
            TvText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.t.stillWatchingQuestion
                font.pixelSize: 22
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            TvText {
                objectName: "tvStillWatchingBody"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.t.stillWatchingBody(dialog.screen ? dialog.screen.stillThereCountdown : 60)
                color: TvLook.alpha("white", 0.75)
                wrapMode: Text.Wrap
            }
            TvPillButton {
                id: button
                objectName: "tvStillWatchingContinue"
                width: parent.width
                primary: true
                icon: "play_arrow"
                text: L10n.t.yesContinue
                onActivated: dialog.finish(true)
            }
        }
    }
}
