import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n

// Start-up kept a damaged settings file aside and began with defaults: where it is, until
// the user has read it.
Rectangle {
    id: notice
    objectName: "settingsResetNotice"
    property QtObject shell
    readonly property string file: shell ? shell.setAsideSettingsFile : ""
    signal dismissed()
    height: noticeColumn.implicitHeight + 32
    radius: 12
    color: shell && shell.theme ? shell.theme.errorContainer : "#5c1a1a"
    readonly property color textColor: shell && shell.theme ? shell.theme.onErrorContainer : "white"
    Component.onCompleted: noticeButton.forceActiveFocus()
    Column {
        id: noticeColumn
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8
        Text {
            horizontalAlignment: Text.AlignLeft
            width: parent.width
            text: L10n.t.dataLossWarningTitle
            font.bold: true
            color: notice.textColor
        }
        Text {
            objectName: "settingsResetText"
            width: parent.width
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            text: L10n.t.settingsResetNotice(notice.file)
            color: notice.textColor
        }
        Button {
            id: noticeButton
            objectName: "settingsResetDismiss"
            text: L10n.t.understood
            onClicked: {
                notice.shell.dismissSettingsNotice();
                notice.dismissed();
            }
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
        }
    }
}
