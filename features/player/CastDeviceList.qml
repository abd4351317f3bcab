import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Ui

// The cast device sheet's content: a heading, then connecting, searching, the
// receivers found, or none found.
Column {
    id: list
    objectName: "castDeviceList"
    property QtObject state
    PlayerSheetHeading { iconName: "cast"; text: L10n.t.castTo }
    Row {
        objectName: "castProgress"
        visible: list.state !== null && (list.state.connecting || list.state.scanning)
        padding: 24
        spacing: 16
        BusyIndicator { running: parent.visible; width: 32; height: 32 }
        Text {
            objectName: "castProgressText"
            horizontalAlignment: Text.AlignLeft
            text: list.state && list.state.connecting ? L10n.t.connecting : L10n.t.searchingDevices
            color: "white"
            font: Theme.bodyLarge
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Repeater {
        model: list.state !== null && !list.state.connecting && !list.state.scanning ? list.state.devices : []
        PlayerSheetRow {
            required property string modelData
            required property int index
            objectName: "castDevice_" + index
            width: list.width
            iconName: "cast"
            text: modelData
            onClicked: list.state.connectTo(index)
        }
    }
    Column {
        objectName: "castNoneFound"
        visible: list.state !== null && !list.state.connecting && !list.state.scanning && list.state.devices.length === 0
        width: list.width
        padding: 24
        spacing: 12
        Icon { name: "cast"; size: 64; color: Qt.rgba(1, 1, 1, 0.38); anchors.horizontalCenter: parent.horizontalCenter }
        Text {
            width: parent.width - 48
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: L10n.t.noChromecastFound
            color: Qt.rgba(1, 1, 1, 0.7)
            font: Theme.bodyLarge
        }
    }
}
