import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The ten-foot introduction: one slide at a time, centred on a dark page. The state
// reads every key (OK or Right: next, Left: back, Back: skip); slides change at once and
// only the dots move.
FocusScope {
    id: page
    objectName: "tvOnboardingScreen"
    property QtObject navigator
    property var routeProps: ({})
    property int routeKey
    property QtObject state
    readonly property var slide: state && state.slides.length > state.index ? state.slides[state.index] : null

    Rectangle {
        anchors.fill: parent
        color: TvLook.pageColor
    }
    TvKeyCatcher {
        id: catcher
        anchors.fill: parent
        focus: true
        handler: page.state
    }
    // Focus now and once more after the first frame, when the page is in the window.
    Component.onCompleted: catcher.forceActiveFocus()
    Timer {
        interval: 0
        running: true
        onTriggered: catcher.forceActiveFocus()
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 96
        anchors.rightMargin: 96
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160
            height: 160
            radius: 80
            color: TvLook.alpha(Theme.seedColor, 0.14)
            Icon {
                anchors.centerIn: parent
                name: page.slide ? page.slide.icon : ""
                size: 80
                color: Theme.seedColor
            }
        }
        Item { width: 1; height: 40 }
        TvText {
            objectName: "tvOnboardingTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.slide ? page.slide.title : ""
            color: "white"
            font.pixelSize: 34
            font.weight: Font.Bold
        }
        Item { width: 1; height: 18 }
        TvText {
            objectName: "tvOnboardingBody"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.slide ? page.slide.body : ""
            color: TvLook.alpha("white", 0.7)
            font.pixelSize: 18
            lineHeight: 1.4
        }
        Item { width: 1; height: 44 }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            Repeater {
                model: 4
                Item {
                    required property int index
                    readonly property bool current: page.state && page.state.index === index
                    width: dot.width + 10
                    height: 10
                    Rectangle {
                        id: dot
                        x: 5
                        width: parent.current ? 26 : 10
                        height: 10
                        radius: 5
                        color: parent.current ? Theme.seedColor : TvLook.alpha("white", 0.24)
                        Behavior on width { NumberAnimation { duration: 250 } }
                        Behavior on color { ColorAnimation { duration: 250 } }
                    }
                }
            }
        }
        Item { width: 1; height: 40 }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: keyLabel.implicitWidth + 40
            height: keyLabel.implicitHeight + 20
            radius: 12
            color: Theme.seedColor
            TvText {
                id: keyLabel
                objectName: "tvOnboardingKeyLabel"
                anchors.centerIn: parent
                text: "OK: " + (page.state && page.state.last ? L10n.t.onboardAddPlaylist : L10n.t.onboardNext)
                color: "white"
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
        }
        Item { width: 1; height: 16 }
        TvText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: L10n.t.tvOnboardHint
            color: TvLook.alpha("white", 0.38)
            font.pixelSize: 13
        }
    }
}
