import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Ui

// A channel list: group rows that open and close, and channel rows with logo, title,
// the programme on air, the favourite star and play on click. Only the rows on screen
// are built.
ListView {
    id: list
    property QtObject homeState
    clip: true
    reuseItems: true
    cacheBuffer: 320
    boundsBehavior: Flickable.StopAtBounds
    keyNavigationEnabled: true
    activeFocusOnTab: true
    highlightMoveDuration: 0
    ScrollBar.vertical: ScrollBar {}

    function activate(row) {
        const item = list.itemAtIndex(row)
        if (!item) return
        if (item.isGroup) list.homeState.toggleGroup(item.key)
        else list.homeState.play(item.key)
    }
    Keys.onReturnPressed: activate(currentIndex)
    Keys.onEnterPressed: activate(currentIndex)
    Keys.onSpacePressed: activate(currentIndex)

    delegate: ItemDelegate {
        id: row
        required property int index
        required property bool isGroup
        required property string key
        required property string title
        required property string subtitle
        required property string logo
        required property bool favorite
        required property bool playing
        required property bool expanded
        required property string groupIcon
        required property string programTitle
        required property string programDuration
        required property real programProgress
        objectName: (isGroup ? "group_" : "channel_") + key
        width: ListView.view.width
        height: isGroup ? 60 : 68
        focusPolicy: Qt.NoFocus
        highlighted: ListView.isCurrentItem && list.activeFocus
        background: Rectangle {
            color: row.playing && !row.isGroup ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.08)
                 : row.highlighted ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.08)
                 : row.hovered ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.04) : "transparent"
        }
        onClicked: {
            list.currentIndex = index
            if (isGroup) list.homeState.toggleGroup(key)
            else list.homeState.play(key)
        }
        onPressAndHold: if (!isGroup) list.homeState.toggleFavorite(key)

        contentItem: Item {
            // Group row.
            Row {
                visible: row.isGroup
                anchors.fill: parent
                anchors.leftMargin: 8
                spacing: 12
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.groupIcon === "play" ? "play_arrow" : row.groupIcon
                    visible: row.groupIcon.length > 0
                    size: row.groupIcon === "lock" ? 18 : 20
                    color: row.groupIcon === "play" ? Theme.primary : row.groupIcon === "star" ? "#ffc107" : "#ef5350"
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 80
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        width: parent.width
                        text: row.title
                        font.family: Theme.titleMedium.family
                        font.pixelSize: Theme.titleMedium.pixelSize > 0 ? Theme.titleMedium.pixelSize : 16
                        font.bold: true
                        color: row.playing ? Theme.primary : Theme.onSurface
                        elide: Text.ElideRight
                    }
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        text: row.subtitle
                        font: Theme.bodySmall
                        color: Theme.onSurfaceVariant
                    }
                }
            }
            Icon {
                visible: row.isGroup
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: row.expanded ? "expand_less" : "expand_more"
            }

            // Channel row.
            NetImage {
                id: logo
                visible: !row.isGroup
                width: 48; height: 48
                anchors.left: parent.left
                anchors.leftMargin: row.isGroup ? 0 : 8
                anchors.verticalCenter: parent.verticalCenter
                source: row.isGroup ? "" : row.logo
                decodeWidth: 128
            }
            Column {
                visible: !row.isGroup
                anchors.left: logo.right
                anchors.leftMargin: 16
                anchors.right: trailing.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    horizontalAlignment: Text.AlignLeft
                    width: parent.width
                    text: row.title
                    font: Theme.bodyLarge
                    color: Theme.onSurface
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    horizontalAlignment: Text.AlignLeft
                    width: parent.width
                    visible: row.programTitle.length === 0 && row.subtitle.length > 0
                    text: row.subtitle
                    font: Theme.bodySmall
                    color: Theme.onSurfaceVariant
                    elide: Text.ElideRight
                }
                Row {
                    visible: row.programTitle.length > 0
                    width: parent.width
                    spacing: 6
                    Rectangle {
                        width: liveText.implicitWidth + 8; height: liveText.implicitHeight + 2
                        radius: 3
                        color: "#e53935"
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            id: liveText
                            horizontalAlignment: Text.AlignLeft
                            anchors.centerIn: parent
                            text: L10n.t.live
                            color: "white"
                            font.pixelSize: 9
                            font.bold: true
                        }
                    }
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        width: parent.width - 50
                        text: row.programTitle + " · " + row.programDuration
                        font: Theme.bodySmall
                        color: Theme.onSurfaceVariant
                        elide: Text.ElideRight
                    }
                }
                Rectangle {
                    visible: row.programProgress >= 0
                    width: parent.width
                    height: 2
                    color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12)
                    Rectangle {
                        height: parent.height
                        width: parent.width * Math.max(0, row.programProgress)
                        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.65)
                    }
                }
            }
            Row {
                id: trailing
                visible: !row.isGroup
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                Icon {
                    visible: row.playing
                    name: "play_arrow"
                    size: 18
                    color: Theme.primary
                    anchors.verticalCenter: parent.verticalCenter
                }
                IconButton {
                    objectName: "star_" + row.key
                    iconName: row.favorite ? "star" : "star_border"
                    color: row.favorite ? "#ffc107" : Theme.onSurfaceVariant
                    onClicked: list.homeState.toggleFavorite(row.key)
                }
            }
        }
    }
}
