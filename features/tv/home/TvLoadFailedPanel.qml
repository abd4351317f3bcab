import QtQuick
import QtQuick.Layouts
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The live section while the active playlist has no channels because its load failed:
// it says so, and its "Try again" holds the focus for as long as that lasts (a snack bar
// only offers it for a few seconds). Left and Back on it go on to the home.
FocusScope {
    id: panel
    objectName: "tvLoadFailed"
    property QtObject home
    property color ink

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 96, 560)
        spacing: 18
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "cloud_off"
            size: 72
            color: TvLook.alpha(panel.ink, 0.35)
        }
        TvText {
            objectName: "tvLoadFailedText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: L10n.t.loadListError
            color: panel.ink
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        TvButton {
            objectName: "tvRetryLoad"
            Layout.alignment: Qt.AlignHCenter
            text: L10n.t.tryAgain
            busy: panel.home ? panel.home.loading : false
            onActivated: panel.home.retryLoad()
        }
    }
}
