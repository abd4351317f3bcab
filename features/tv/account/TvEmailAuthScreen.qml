import QtQuick
import QtQuick.Layouts
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The ten-foot e-mail sign-in: sign in, create an account or ask for a reset e-mail.
// Fields open the on-screen keyboard; Done there clears a shown error. The page has no
// Back button: Back closes it.
TvFormPage {
    id: page
    objectName: "tvEmailAuthScreen"
    property QtObject state
    readonly property bool login: !state || state.isLogin
    readonly property bool busy: state && state.busy

    Component.onCompleted: emailField.forceActiveFocus()

    TvFormTitle {
        title: page.login ? L10n.t.signInWithEmail : L10n.t.createAccount
        subtitle: L10n.t.selectFieldOkToType
    }
    TvEditField {
        id: emailField
        objectName: "tvEmailField"
        Layout.fillWidth: true
        services: page.state ? page.state.services : null
        holder: page.state ? page.state.email : null
        label: L10n.t.email
        hint: L10n.t.emailCaptionHint
        icon: "mail"
        keyboardType: TvKeyboardState.Email
        onEdited: page.state.clearError()
    }
    TvEditField {
        objectName: "tvPasswordField"
        Layout.fillWidth: true
        services: page.state ? page.state.services : null
        holder: page.state ? page.state.password : null
        label: L10n.t.password
        hint: L10n.t.passwordMinHint
        icon: "lock"
        obscure: true
        onEdited: page.state.clearError()
    }
    TvEditField {
        objectName: "tvConfirmField"
        visible: !page.login
        Layout.fillWidth: true
        services: page.state ? page.state.services : null
        holder: page.state ? page.state.confirmation : null
        label: L10n.t.confirmPassword
        hint: L10n.t.repeatPasswordHint
        icon: "lock"
        obscure: true
        onEdited: page.state.clearError()
    }
    TvErrorBox {
        objectName: "tvEmailAuthError"
        text: page.state ? page.state.error : ""
    }
    TvPillButton {
        objectName: "tvSubmitButton"
        Layout.topMargin: 6
        primary: true
        text: page.login ? L10n.t.login : L10n.t.createAccount
        busy: page.busy
        onActivated: page.state.submit()
    }
    TvPillButton {
        objectName: "tvForgotButton"
        visible: page.login
        text: L10n.t.forgotPassword
        hasAction: !page.busy
        onActivated: page.state.resetPassword()
    }
    TvPillButton {
        objectName: "tvSwitchModeButton"
        text: page.login ? L10n.t.noAccountCreateOne : L10n.t.alreadyHaveAccountSignIn
        hasAction: !page.busy
        onActivated: page.state.switchMode()
    }
}
