import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n

// The TV home screen: the active playlist's channels in the ten-foot layout.
Rectangle {
    id: home
    objectName: "tvHomeScreen"
    property QtObject state
    property QtObject theme
    color: theme ? theme.scaffoldBackground : "#141824"
    Behavior on color { ColorAnimation { duration: 200 } }

    ListView {
        id: list
        objectName: "channelList"
        anchors.fill: parent
        anchors.margins: home.state && home.state.tv ? 48 : 16
        clip: true
        model: home.state ? home.state.channelTitles : []
        delegate: Text {
            required property string modelData
            width: ListView.view.width
            height: home.state && home.state.tv ? 56 : 40
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: modelData
            color: home.theme ? home.theme.textColor : "white"
            font: home.theme ? (home.state && home.state.tv ? home.theme.titleLarge : home.theme.bodyLarge) : Qt.font({})
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: home.state ? home.state.loading && list.count === 0 : false
        visible: running
    }

    // Shown once after start-up recreated a box whose key was lost.
    Rectangle {
        id: dataLoss
        objectName: "dataLossWarning"
        readonly property var boxes: home.state ? home.state.dataLossBoxes : []
        visible: boxes.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(parent.width - 32, 560)
        height: warning.implicitHeight + 32
        radius: 12
        color: home.theme ? home.theme.errorContainer : "#5c1a1a"
        Column {
            id: warning
            anchors.fill: parent
            anchors.margins: 16
            spacing: 8
            Text {
                width: parent.width
                text: L10n.t.dataLossWarningTitle
                font.bold: true
                color: home.theme ? home.theme.onErrorContainer : "white"
            }
            Text {
                objectName: "dataLossText"
                width: parent.width
                wrapMode: Text.Wrap
                text: dataLoss.boxes.indexOf("playlists") >= 0 ? L10n.t.dataLossWarningPlaylists
                                                              : L10n.t.dataLossWarningChannelsOnly
                color: home.theme ? home.theme.onErrorContainer : "white"
            }
            Button {
                text: L10n.t.closeLabel
                onClicked: home.state.dismissDataLoss()
            }
        }
    }

    // A programme reminder that has just fired waits in a dialog until closed.
    Rectangle {
        id: reminderBox
        objectName: "reminderMessage"
        readonly property QtObject reminder: home.state ? home.state.reminder : null
        readonly property bool tv: home.state ? home.state.tv : false
        visible: reminder ? reminder.shown : false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: tv ? undefined : parent.bottom
        anchors.verticalCenter: tv ? parent.verticalCenter : undefined
        anchors.bottomMargin: 24
        width: Math.min(parent.width - 32, tv ? 720 : 560)
        height: reminderContent.implicitHeight + 32
        radius: 12
        color: home.theme ? home.theme.surfaceContainerHigh : "#2a2f3d"
        onVisibleChanged: if (visible && tv) watchButton.forceActiveFocus()
        Column {
            id: reminderContent
            anchors.fill: parent
            anchors.margins: 16
            spacing: 8
            Text {
                visible: reminderBox.tv
                text: L10n.t.programStarting
                font.bold: true
                color: home.theme ? home.theme.textColor : "white"
            }
            Text {
                objectName: "reminderText"
                width: parent.width
                wrapMode: Text.Wrap
                text: !reminderBox.reminder ? ""
                      : reminderBox.tv ? reminderBox.reminder.title + "\n" + reminderBox.reminder.channelName
                                       : L10n.t.reminderStartingNow(reminderBox.reminder.title,
                                                                    reminderBox.reminder.channelName)
                color: home.theme ? home.theme.textColor : "white"
            }
            Row {
                spacing: 8
                Button {
                    visible: reminderBox.tv
                    text: L10n.t.closeLabel
                    onClicked: reminderBox.reminder.dismiss()
                    KeyNavigation.right: watchButton
                }
                Button {
                    id: watchButton
                    text: L10n.t.watch
                    onClicked: reminderBox.reminder.watch()
                }
            }
        }
    }
}
