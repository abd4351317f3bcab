import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Ui

// The cast page: what plays on the receiver, its volume, play and pause, and stop.
Rectangle {
    id: page
    objectName: "castPage"
    property QtObject navigator
    property var routeProps
    property int routeKey
    property QtObject home
    property QtObject screen: null
    color: "black"
    focus: true

    Component.onCompleted: {
        if (!home) return
        screen = home.newCastScreen(page, routeKey, routeProps || ({}))
        Qt.callLater(screen.start)  // status asked after the first frame
    }
    Keys.onEscapePressed: screen.back()

    Item {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        IconButton {
            objectName: "castPageBack"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            iconName: "arrow_back"
            color: "white"
            tip: L10n.t.back
            onClicked: page.screen.back()
        }
        Text {
            horizontalAlignment: Text.AlignLeft
            anchors.centerIn: parent
            text: L10n.t.casting
            color: "white"
            font: Theme.titleLarge
        }
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 16
        Item {
            width: 120
            height: 120
            anchors.horizontalCenter: parent.horizontalCenter
            NetImage {
                id: logo
                objectName: "castLogo"
                anchors.fill: parent
                visible: page.screen !== null && page.screen.logo !== "" && !failed
                source: page.screen ? page.screen.logo : ""
                radius: 12
                decodeWidth: 240
            }
            Icon {
                objectName: "castLogoIcon"
                anchors.centerIn: parent
                visible: !logo.visible
                name: "cast"
                size: 96
                color: "white"
            }
        }
        Text {
            objectName: "castTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: page.screen ? page.screen.title : ""
            color: "white"
            font: Theme.headlineSmall
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: text !== ""
            text: page.screen ? page.screen.group : ""
            color: Qt.rgba(1, 1, 1, 0.7)
            font: Theme.bodyMedium
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Icon { name: "volume_down"; color: "white"; anchors.verticalCenter: parent.verticalCenter }
            Slider {
                objectName: "castVolume"
                width: 280
                from: 0
                to: 1
                value: page.screen ? page.screen.volume : 0.8
                onMoved: page.screen.setVolume(value)
            }
            Icon { name: "volume_up"; color: "white"; anchors.verticalCenter: parent.verticalCenter }
        }
        IconButton {
            objectName: "castPlayPause"
            anchors.horizontalCenter: parent.horizontalCenter
            implicitWidth: 88
            implicitHeight: 88
            iconSize: 64
            iconName: page.screen && page.screen.playing ? "pause" : "play_arrow"
            color: "white"
            onClicked: page.screen.togglePlayPause()
        }
        AppButton {
            objectName: "castStop"
            anchors.horizontalCenter: parent.horizontalCenter
            kind: "outlined"
            accent: "white"
            iconName: "cast"
            text: L10n.t.stopCasting
            onClicked: page.screen.stopCasting()
        }
    }
}
