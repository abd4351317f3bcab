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
}
