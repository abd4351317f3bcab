import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Oskelu.L10n
import Oskelu.Ui

// The introduction at the first use: four slides swiped or stepped through; "Add
// playlist" on the last one opens the playlist manager, "Skip" closes it.
Rectangle {
    id: page
    objectName: "onboardingScreen"
    property QtObject state
    property QtObject navigator
    property var routeProps
    property int routeKey
    color: Theme.scaffoldBackground
    readonly property bool last: page.state && page.state.last
    // Back navigation closes it without an answer.
    Keys.onEscapePressed: page.navigator.remove(page.routeKey)
    Keys.onRightPressed: if (page.state && !page.last) page.state.next()
    Keys.onLeftPressed: if (page.state) page.state.index = page.state.index - 1

    AppButton {
        objectName: "onboardingSkip"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        kind: "text"
        text: L10n.t.onboardSkip
        enabled: !page.last
        opacity: page.last ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: 200 } }
        onClicked: page.state.skip()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 72
        spacing: 0

        ListView {
            id: slides
            objectName: "onboardingSlides"
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: ListView.Horizontal
            snapMode: ListView.SnapOneItem
            highlightRangeMode: ListView.StrictlyEnforceRange
            highlightMoveDuration: 300
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            model: page.state ? page.state.slides : []
            currentIndex: page.state ? page.state.index : 0
            onCurrentIndexChanged: if (page.state) page.state.index = currentIndex
            delegate: Item {
                required property var modelData
                required property int index
                width: slides.width
                height: slides.height
                Column {
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 64, 560)
                    spacing: 0
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 132; height: 132; radius: 66
                        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12)
                        Icon { anchors.centerIn: parent; name: modelData.icon; size: 64; color: Theme.primary }
                    }
                    Item { width: 1; height: 36 }
                    Text {
                        objectName: "onboardingTitle_" + index
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData.title
                        font.family: Theme.bodyLarge.family
                        font.pixelSize: 24
                        font.bold: true
                        color: Theme.onSurface
                        wrapMode: Text.Wrap
                    }
                    Item { width: 1; height: 14 }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData.body
                        font.family: Theme.bodyLarge.family
                        font.pixelSize: 15
                        lineHeight: 1.4
                        color: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.7)
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
        Row {
            objectName: "onboardingDots"
            Layout.alignment: Qt.AlignHCenter
            Repeater {
                model: 4
                Rectangle {
                    required property int index
                    readonly property bool current: page.state && page.state.index === index
                    width: current ? 22 : 8
                    height: 8
                    radius: 4
                    x: 4
                    color: current ? Theme.primary : Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 77 / 255)
                    Behavior on width { NumberAnimation { duration: 250 } }
                    Behavior on color { ColorAnimation { duration: 250 } }
                }
            }
            spacing: 8
        }
        AppButton {
            objectName: "onboardingNext"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 24
            Layout.bottomMargin: 28
            Layout.preferredHeight: 52
            text: page.last ? L10n.t.onboardAddPlaylist : L10n.t.onboardNext
            onClicked: page.state.next()
        }
    }
}
