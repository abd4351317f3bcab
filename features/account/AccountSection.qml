import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Oskelu.L10n
import Oskelu.Ui

// The account rows: a progress bar while the account loads, "Not logged in" when nobody
// is signed in, else who is signed in and what the account offers.
Column {
    id: section
    property QtObject account
    readonly property bool signedIn: account && account.signedIn
    signal signIn()

    SettingsRow {
        objectName: "accountLoadingRow"
        visible: section.account && section.account.loading
        iconName: "account_circle"
        ProgressBar { indeterminate: true; width: 160; visible: parent.visible }
    }
    SettingsRow {
        objectName: "notLoggedInRow"
        visible: section.account && !section.account.loading && !section.signedIn
        iconName: "account_circle"
        title: L10n.t.notLoggedIn
        trailing: "chevron"
        onClicked: section.signIn()
    }
    SettingsRow {
        objectName: "accountEmailRow"
        visible: section.signedIn
        iconName: "account_circle"
        iconColor: Theme.primary
        title: section.account ? section.account.email : ""
    }
    SettingsRow {
        objectName: "confirmEmailRow"
        visible: section.signedIn && !section.account.emailVerified
        iconName: "mark_email_unread"
        iconColor: "#EF6C00"
        title: L10n.t.confirmYourEmail
        subtitle: L10n.t.confirmEmailSubtitle
        subtitleSmall: true
        AppButton {
            objectName: "resendButton"
            kind: "text"
            text: L10n.t.resend
            onClicked: section.account.resendVerification()
        }
        AppButton {
            objectName: "alreadyConfirmedButton"
            kind: "text"
            text: L10n.t.alreadyConfirmed
            onClicked: section.account.confirmVerified()
        }
    }
    SettingsRow {
        objectName: "accountIdRow"
        visible: section.signedIn
        iconName: "badge"
        title: L10n.t.accountId
        subtitle: section.account ? section.account.uid : ""
        subtitleSmall: true
        onClicked: section.account.copyId()
        Icon { name: "content_copy"; size: 20 }
    }
    SettingsRow {
        objectName: "logoutRow"
        visible: section.signedIn
        iconName: "logout"
        title: L10n.t.logout
        onClicked: section.account.logout()
    }
    SettingsRow {
        objectName: "deleteAccountRow"
        visible: section.signedIn
        iconName: "delete_forever"
        iconColor: Theme.error
        title: L10n.t.deleteAccount
        titleColor: Theme.error
        subtitle: L10n.t.deleteAccountSubtitle
        busy: section.account && section.account.deleting
        onClicked: if (!busy) section.account.deleteAccount()
    }
}
