import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Ui

// The signed-in account on a page of its own, as the settings show it.
PageScaffold {
    id: page
    objectName: "accountScreen"
    property QtObject account
    property var pages: ({})
    title: L10n.t.account

    Flickable {
        anchors.fill: parent
        contentHeight: rows.implicitHeight + 24
        clip: true
        AccountSection {
            id: rows
            width: Math.min(parent.width, 820)
            x: (parent.width - width) / 2
            account: page.account
            onSignIn: if ("signIn" in page.pages) page.navigator.push("signIn", {})
        }
    }
}
