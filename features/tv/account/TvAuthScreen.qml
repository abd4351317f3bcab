import QtQuick
import QtQuick.Layouts
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The ten-foot sign-in chooser: Google, or e-mail and password on a page of its own.
// The arrows move between the buttons; the page closes itself once signed in.
TvFormPage {
    id: page
    objectName: "tvAuthScreen"
    property QtObject state

    Component.onCompleted: googleButton.forceActiveFocus()

    Icon {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 24
        name: "account_circle"
        size: 64
        color: TvLook.alpha("white", 0.5)
    }
    TvFormTitle {
        Layout.bottomMargin: 10
        title: L10n.t.signInAccount
    }
    TvPillButton {
        id: googleButton
        objectName: "tvGoogleButton"
        chooser: true
        primary: true
        icon: "login"
        text: L10n.t.continueWithGoogle
        busy: page.state && page.state.busy
        onActivated: page.state.loginWithGoogle()
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: TvLook.alpha("white", 0.15) }
        TvText {
            text: L10n.t.orDividerTv
            color: TvLook.alpha("white", 0.5)
            font.pixelSize: 13
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: TvLook.alpha("white", 0.15) }
    }
    TvPillButton {
        objectName: "tvEmailButton"
        chooser: true
        icon: "mail"
        text: L10n.t.loginOrCreateWithEmail
        hasAction: !(page.state && page.state.busy)
        onActivated: page.state.openEmail()
    }
    TvErrorBox {
        objectName: "tvAuthError"
        text: page.state ? page.state.error : ""
    }
    TvPillButton {
        objectName: "tvAuthBack"
        chooser: true
        icon: "arrow_back"
        text: L10n.t.back
        onActivated: page.navigator.pop()
    }
}
