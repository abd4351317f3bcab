import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Ui

// The guide of one channel: now, next and, with an archive, what can still be replayed.
PageScaffold {
    id: page
    objectName: "channelGuideScreen"
    property QtObject state
    overline: L10n.t.programGuide
    title: state ? state.channelTitle : ""
    actions: IconButton {
        objectName: "openGuideGrid"
        iconName: "grid_view"
        color: Theme.appBarForeground
        tip: L10n.t.allChannelsGrid
        onClicked: page.state.openGrid()
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 8
        visible: page.state !== null && page.state.noData
        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "schedule"; size: 64; color: Theme.onSurfaceVariant }
        Text {
            objectName: "noEpgData"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.t.noEpgData
            font: Theme.titleMedium
            color: Theme.onSurface
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.t.noEpgConfigured
            font: Theme.bodySmall
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
        }
    }

    ListView {
        id: list
        objectName: "channelGuideList"
        anchors.fill: parent
        visible: page.state !== null && !page.state.noData
        clip: true
        model: page.state ? page.state.rows : null
        keyNavigationEnabled: true
        focus: true
        ScrollBar.vertical: ScrollBar { }
        delegate: ItemDelegate {
            id: tile
            required property int index
            required property string startText
            required property string title
            required property string description
            required property string timesText
            required property bool live
            required property real progress
            required property string button
            required property bool reminderSet
            objectName: "guideRow_" + index
            width: ListView.view.width
            height: Math.max(64, content.implicitHeight + 20)
            onClicked: page.state.activate(index)
            Keys.onReturnPressed: page.state.activate(index)
            background: Rectangle {
                color: tile.live ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.10)
                     : (tile.hovered || tile.visualFocus) ? Theme.surfaceContainerHigh : "transparent"
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.dividerColor }
            }
            contentItem: Item {
                Column {
                    id: timeColumn
                    width: 50
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        text: tile.startText
                        font.family: Theme.bodySmall.family
                        font.pixelSize: 13
                        font.bold: tile.live
                        color: tile.live ? Theme.primary : Theme.onSurface
                    }
                    Rectangle {
                        visible: tile.live
                        width: liveText.implicitWidth + 8
                        height: liveText.implicitHeight + 2
                        radius: 4
                        color: "#e53935"
                        Text { horizontalAlignment: Text.AlignLeft; id: liveText; anchors.centerIn: parent; text: L10n.t.live; color: "white"; font.pixelSize: 8; font.bold: true }
                    }
                }
                Column {
                    id: content
                    anchors.left: timeColumn.right
                    anchors.leftMargin: 8
                    anchors.right: trailing.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        width: parent.width
                        text: tile.title
                        font.family: Theme.bodySmall.family
                        font.pixelSize: 15
                        font.bold: tile.live
                        color: Theme.onSurface
                        elide: Text.ElideRight
                    }
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        width: parent.width
                        visible: tile.description.length > 0
                        text: tile.description
                        font: Theme.bodySmall
                        color: Theme.onSurfaceVariant
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        width: parent.width
                        text: tile.timesText
                        font: Theme.labelSmall
                        color: Theme.onSurfaceVariant
                    }
                    Rectangle {
                        visible: tile.live
                        width: parent.width
                        height: 3
                        color: Qt.rgba(Theme.onSurfaceVariant.r, Theme.onSurfaceVariant.g, Theme.onSurfaceVariant.b, 0.3)
                        Rectangle { width: parent.width * tile.progress; height: parent.height; color: Theme.primary }
                    }
                }
                IconButton {
                    id: trailing
                    objectName: "guideAction_" + tile.index
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: tile.button.length > 0
                    width: visible ? 40 : 0
                    iconName: tile.button === "catchup" ? "replay" : tile.reminderSet ? "alarm_on" : "alarm_add"
                    iconSize: tile.button === "catchup" ? 28 : 26
                    color: tile.button === "catchup" || tile.reminderSet ? Theme.primary : Theme.onSurfaceVariant
                    tip: tile.button === "catchup" ? L10n.t.watchFromStartCatchup
                         : tile.reminderSet ? L10n.t.removeReminder : L10n.t.remindWhenStarts
                    onClicked: tile.button === "catchup" ? page.state.activate(tile.index)
                                                         : page.state.toggleReminder(tile.index)
                }
            }
        }
    }
}
