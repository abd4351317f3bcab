import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Oskelu.L10n
import Oskelu.Ui

// Sign-in and registration with e-mail and password, the reset e-mail, and Google in the
// browser. Closes itself once signed in.
PageScaffold {
    id: page
    objectName: "signInScreen"
    property QtObject state
    readonly property bool busy: page.state && page.state.loading
    readonly property bool login: !page.state || page.state.isLogin
    title: login ? L10n.t.login : L10n.t.register_

    Connections {
        target: page.state
        function onClosed() { page.navigator.remove(page.routeKey) }
    }
    onActiveFocusChanged: if (activeFocus) email.field.forceActiveFocus()

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: form.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form
            width: Math.min(flick.width - 48, 420)
            x: (flick.width - width) / 2
            y: 24
            spacing: 16

            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: "account_circle"
                size: 80
                color: Theme.primary
            }
            AppButton {
                objectName: "googleButton"
                Layout.fillWidth: true
                kind: "outlined"
                accent: Theme.onSurface
                enabled: !page.busy
                text: L10n.t.continueWithGoogle
                onClicked: page.state.loginWithGoogle()
                // The "G" mark in place of an icon.
                contentItem: Item {
                    implicitHeight: 24
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        Text {
                            horizontalAlignment: Text.AlignLeft
                            text: "G"
                            font.pixelSize: 18
                            font.bold: true
                            color: "#4285F4"
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            horizontalAlignment: Text.AlignLeft
                            text: L10n.t.continueWithGoogle
                            font: Theme.labelLarge
                            color: Theme.onSurface
                            opacity: page.busy ? 0.5 : 1
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.outlineVariant }
                Text { horizontalAlignment: Text.AlignLeft; text: L10n.t.orSeparator; font: Theme.bodyMedium; color: Theme.outline }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.outlineVariant }
            }
            AppTextField {
                id: email
                objectName: "emailField"
                Layout.fillWidth: true
                label: L10n.t.email
                leadingIcon: "email"
                inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                errorText: page.state ? page.state.emailError : ""
                text: page.state ? page.state.email : ""
                onTextChanged: if (page.state) page.state.email = text
                onAccepted: password.field.forceActiveFocus()
            }
            Item {
                Layout.fillWidth: true
                implicitHeight: password.implicitHeight
                AppTextField {
                    id: password
                    objectName: "passwordField"
                    width: parent.width
                    label: L10n.t.password
                    leadingIcon: "lock"
                    endSpace: 36
                    obscured: !page.state || page.state.obscurePassword
                    errorText: page.state ? page.state.passwordError : ""
                    text: page.state ? page.state.password : ""
                    onTextChanged: if (page.state) page.state.password = text
                    onAccepted: page.login ? page.state.submit() : confirm.field.forceActiveFocus()
                }
                IconButton {
                    objectName: "obscureButton"
                    // Beside the field's text, at its end.
                    y: password.field.y + (password.field.height - height) / 2
                    x: parent.width - width - 4
                    width: 36; height: 36
                    iconSize: 20
                    iconName: page.state && page.state.obscurePassword ? "visibility_off" : "visibility"
                    onClicked: page.state.toggleObscure()
                }
            }
            AppTextField {
                id: confirm
                objectName: "confirmField"
                visible: !page.login
                Layout.fillWidth: true
                label: L10n.t.confirmPassword
                leadingIcon: "lock"
                obscured: true
                errorText: page.state ? page.state.confirmationError : ""
                text: page.state ? page.state.confirmation : ""
                onTextChanged: if (page.state) page.state.confirmation = text
                onAccepted: page.state.submit()
            }
            AppButton {
                objectName: "submitButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                text: page.login ? L10n.t.login : L10n.t.register_
                busy: page.busy
                enabled: !page.busy
                onClicked: page.state.submit()
            }
            AppButton {
                objectName: "forgotPasswordButton"
                visible: page.login
                Layout.alignment: Qt.AlignHCenter
                kind: "text"
                enabled: !page.busy
                text: L10n.t.forgotPassword
                onClicked: page.state.resetPassword()
            }
            AppButton {
                objectName: "switchModeButton"
                Layout.alignment: Qt.AlignHCenter
                kind: "text"
                enabled: !page.busy
                text: page.login ? L10n.t.register_ : L10n.t.login
                onClicked: page.state.switchMode()
            }
        }
    }
}
