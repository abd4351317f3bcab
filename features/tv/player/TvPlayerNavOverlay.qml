import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The player's channel list over the whole screen: the groups of the active playlist on
// the left, the selected group's channels on the right, each list keeping its selected
// row in the middle. The state moves the selection; this view only draws it.
Item {
    id: nav
    objectName: "tvPlayerNav"
    property QtObject player
    property int scrollMs: 150
    readonly property int groupRowH: 48
    readonly property int channelRowH: 56
    readonly property bool groupsFocused: player && player.navColumn === 1

    // Each column has its own animation: both may scroll in the same frame.
    function scrollTo(list, anim, index, rowH) {
        const target = index * rowH - list.height / 2 + rowH / 2
        const top = list.originY - list.topMargin
        const bottom = Math.max(top, list.contentHeight + list.bottomMargin - list.height + list.originY)
        anim.to = Math.max(top, Math.min(target, bottom))
        anim.duration = nav.scrollMs
        anim.restart()
    }
    NumberAnimation { id: groupsScroll; target: groups; property: "contentY"; easing.type: Easing.OutCubic }
    NumberAnimation { id: channelsScroll; target: channels; property: "contentY"; easing.type: Easing.OutCubic }
    Connections {
        target: nav.player
        function onChanged() { Qt.callLater(nav.follow) }
    }
    property int _groupIndex: -1
    property int _channelIndex: -1
    property int _channelCount: -1
    function follow() {
        if (!player) return
        if (player.navGroupIndex !== _groupIndex) {
            _groupIndex = player.navGroupIndex
            scrollTo(groups, groupsScroll, _groupIndex, groupRowH)
        }
        if (player.navChannelIndex !== _channelIndex || player.navChannels.count !== _channelCount) {
            _channelIndex = player.navChannelIndex
            _channelCount = player.navChannels.count
            scrollTo(channels, channelsScroll, _channelIndex, channelRowH)
        }
    }
    Component.onCompleted: Qt.callLater(follow)

    Row {
        anchors.fill: parent
        Rectangle {
            width: 200
            height: parent.height
            color: Qt.rgba(0.02, 0.03, 0.05, 0.93)
            TvPlayerColHeader {
                id: groupsHeader
                width: parent.width
                title: L10n.t.groups
                active: nav.groupsFocused
            }
            ListView {
                id: groups
                objectName: "tvPlayerNavGroups"
                anchors.top: groupsHeader.bottom
                anchors.bottom: parent.bottom
                width: parent.width
                clip: true
                topMargin: 4
                bottomMargin: 4
                interactive: false
                model: nav.player ? nav.player.navGroupLabels : []
                delegate: Item {
                    readonly property bool selected: nav.player && index === nav.player.navGroupIndex
                    readonly property bool focusedRow: selected && nav.groupsFocused
                    readonly property bool favorites: nav.player && nav.player.navGroupKeys[index] === "__favorites__"
                    width: groups.width
                    height: nav.groupRowH
                    Rectangle {
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        anchors.topMargin: 4
                        anchors.bottomMargin: 4
                        radius: 8
                        scale: focusedRow ? TvLook.focusScale : 1
                        color: focusedRow ? TvLook.alpha(Theme.seedColor, 0.32) : selected ? TvLook.alpha("white", 0.08) : "transparent"
                        border.width: !selected && favorites ? 1 : 0
                        border.color: TvLook.alpha("#FFC107", 0.3)
                        TvFocusFrame { anchors.fill: parent; radius: 8; focused: focusedRow }
                        Row {
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            Icon {
                                visible: favorites
                                name: "star"
                                size: 16
                                color: selected ? "#FFC107" : TvLook.alpha("#FFC107", 0.45)
                            }
                            TvText {
                                width: parent.width - (favorites ? 22 : 0)
                                text: modelData
                                elide: Text.ElideRight
                                font.pixelSize: 15
                                font.weight: selected ? Font.DemiBold : Font.Normal
                                color: selected ? "white" : TvLook.alpha("white", 0.54)
                            }
                        }
                    }
                }
            }
        }
        Rectangle { width: 1; height: parent.height; color: TvLook.alpha("white", 0.08) }
        Rectangle {
            width: parent.width - 201
            height: parent.height
            color: Qt.rgba(0.04, 0.05, 0.08, 0.85)
            Item {
                id: channelsHeader
                width: parent.width
                height: 52
                readonly property color ink: nav.groupsFocused ? TvLook.alpha("white", 0.45) : TvLook.alpha("white", 0.8)
                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Icon { name: "chevron_left"; size: 16; color: channelsHeader.ink }
                    TvText { text: L10n.t.groupsLowerHint; font.pixelSize: 12; color: channelsHeader.ink }
                    Icon {
                        name: nav.player && nav.player.navGroupKeys[nav.player.navGroupIndex] === "__favorites__" ? "star" : "tv"
                        size: 18
                        color: nav.groupsFocused ? channelsHeader.ink : Theme.seedColor
                    }
                    TvText {
                        text: !nav.player || nav.player.navGroupLabels.length === 0 ? L10n.t.channels
                              : nav.player.navGroupLabels[nav.player.navGroupIndex]
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: channelsHeader.ink
                    }
                }
                TvText {
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.t.okWatchStarFavorite
                    font.pixelSize: 12
                    color: channelsHeader.ink
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: TvLook.alpha("white", 0.06) }
            }
            ListView {
                id: channels
                objectName: "tvPlayerNavChannels"
                anchors.top: channelsHeader.bottom
                anchors.bottom: parent.bottom
                width: parent.width
                clip: true
                topMargin: 4
                bottomMargin: 4
                interactive: false
                model: nav.player ? nav.player.navChannels : null
                delegate: Item {
                    readonly property bool focusedRow: nav.player && !nav.groupsFocused && index === nav.player.navChannelIndex
                    width: channels.width
                    height: nav.channelRowH
                    Rectangle {
                        anchors.fill: parent
                        anchors.leftMargin: 36
                        anchors.rightMargin: 36
                        anchors.topMargin: 3
                        anchors.bottomMargin: 3
                        radius: 10
                        scale: focusedRow ? TvLook.focusScale : 1
                        color: focusedRow ? TvLook.alpha(Theme.seedColor, 0.32) : model.playing ? TvLook.alpha("white", 0.06) : "transparent"
                        TvFocusFrame { anchors.fill: parent; radius: 10; focused: focusedRow }
                        Rectangle {
                            id: logoBox
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: 32
                            height: 32
                            radius: 6
                            color: TvLook.alpha("white", 0.08)
                            Icon { anchors.centerIn: parent; name: "tv"; size: 16; color: TvLook.alpha("white", 0.4); visible: logo.status !== Image.Ready }
                            Image {
                                id: logo
                                anchors.fill: parent
                                source: NetImages.source(model.logo)
                                sourceSize.width: 96
                                fillMode: Image.PreserveAspectFit
                                asynchronous: true
                            }
                        }
                        Column {
                            anchors.left: logoBox.right
                            anchors.leftMargin: 12
                            anchors.right: marks.left
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 3
                            TvText {
                                width: parent.width
                                text: model.title
                                elide: Text.ElideRight
                                font.pixelSize: 16
                                font.weight: model.playing || focusedRow ? Font.DemiBold : Font.Normal
                                color: model.playing || focusedRow ? "white" : TvLook.alpha("white", 0.75)
                            }
                            Row {
                                visible: model.program.length > 0
                                spacing: 8
                                width: parent.width
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 40
                                    height: 2
                                    color: TvLook.alpha("white", 0.2)
                                    Rectangle { width: 40 * model.progress; height: 2; color: Theme.seedColor }
                                }
                                TvText {
                                    width: parent.width - 48
                                    text: model.program
                                    elide: Text.ElideRight
                                    font.pixelSize: 12
                                    color: TvLook.alpha("white", 0.5)
                                }
                            }
                        }
                        Row {
                            id: marks
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            Icon { visible: model.playing; name: "play_arrow"; size: 18; color: Theme.seedColor }
                            Icon {
                                visible: model.favorite || focusedRow
                                name: model.favorite ? "star" : "star_border"
                                size: 18
                                color: model.favorite ? "#FFC107" : TvLook.alpha("white", 0.5)
                            }
                        }
                    }
                }
            }
        }
    }
}
