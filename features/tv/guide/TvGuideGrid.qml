import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The live section's content: the selected group's channels against six hours of guide.
// It is the home's grid focus node; its state moves the focus and says where to scroll,
// and the two vertical lists and the header and programme canvas scroll together.
FocusScope {
    id: root
    objectName: "tv-epg-grid"
    TvFocus.node: TvFocus.GridNode
    property QtObject home
    property color ink
    readonly property QtObject grid: link.grid
    // The rows, by channel: what a test reads of the grid.
    readonly property QtObject model: grid ? grid.channels : null
    readonly property bool focused: activeFocus
    // The cursor's cell and row carry the focus look only while the grid holds the focus
    // and the Sort chip does not stand for it: one focus is drawn on the page.
    readonly property bool cellFocused: focused && grid !== null && !grid.chipMode
    readonly property int rowHeight: 58
    readonly property int canvasWidth: 1430
    readonly property int channelWidth: 196
    property real rowY: 0
    property real progX: 0
    activeFocusOnTab: true

    TvGuideGridLink { id: link; home: root.home }

    Behavior on rowY { id: rowAnim; enabled: false; NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
    Behavior on progX { id: progAnim; enabled: false; NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
    Connections {
        target: root.grid
        function onRowScrollChanged(animated) {
            rowAnim.enabled = animated
            root.rowY = Math.max(0, Math.min(root.grid.rowScroll,
                                             channelList.contentHeight - channelList.height))
        }
        function onProgScrollChanged(animated) {
            progAnim.enabled = animated
            root.progX = root.grid.progScroll
        }
    }
    Component.onCompleted: Qt.callLater(() => { if (root.grid) root.grid.firstFrame() })

    function canvasShift() { return -progX }

    readonly property bool empty: grid ? grid.empty : true

    Column {
        anchors.centerIn: parent
        visible: root.empty
        spacing: 12
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "tv_off"
            size: 64
            color: TvLook.alpha(root.ink, 0.4)
        }
        TvText {
            objectName: "tvGuideEmpty"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.grid ? root.grid.emptyText : ""
            color: TvLook.alpha(root.ink, 0.7)
            font.pixelSize: 18
        }
    }

    Column {
        anchors.fill: parent
        visible: !root.empty

        // Top bar: the group and the Sort chip.
        Item {
            width: parent.width
            height: 44
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: chip.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Icon { name: "live_tv"; size: 16; color: Theme.seedColor; anchors.verticalCenter: parent.verticalCenter }
                TvText {
                    horizontalAlignment: Text.AlignLeft
                    objectName: "tvGuideGroup"
                    width: parent.width - 24
                    text: root.grid ? root.grid.groupTitle : ""
                    elide: Text.ElideRight
                    color: root.ink
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
            }
            TvActionChip {
                id: chip
                objectName: "tvGuideSortChip"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                icon: "sort"
                label: L10n.t.sort
                active: root.grid ? root.grid.chipMode && root.focused : false
                ink: root.ink
                onTapped: if (root.grid) root.grid.tapSort()
            }
        }
        Rectangle { width: parent.width; height: 1; color: TvLook.alpha(root.ink, 0.12) }

        // Header: "Channel" over the channel column, the times over the canvas.
        Row {
            width: parent.width
            height: 36
            TvText {
                horizontalAlignment: Text.AlignLeft
                width: root.channelWidth
                height: parent.height
                leftPadding: 10
                rightPadding: 10
                verticalAlignment: Text.AlignVCenter
                text: L10n.t.channelSingular
                color: TvLook.alpha(root.ink, 0.6)
                font.pixelSize: 11
                font.weight: Font.Medium
            }
            Rectangle { width: 1; height: parent.height; color: TvLook.alpha(root.ink, 0.12) }
            Item {
                id: header
                width: parent.width - root.channelWidth - 1
                height: parent.height
                clip: true
                Item {
                    x: root.canvasShift()
                    width: root.canvasWidth
                    height: parent.height
                    clip: true
                    Repeater {
                        model: root.grid ? root.grid.timeLabels : []
                        TvText {
                            required property var modelData
                            x: modelData.x + 4
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.text
                            color: modelData.current ? Theme.seedColor : TvLook.alpha(root.ink, 0.6)
                            font.pixelSize: 11
                            font.weight: Font.Medium
                        }
                    }
                }
            }
        }

        Item {
            width: parent.width
            height: root.height - 44 - 1 - 36 - 28
            ListView {
                id: channelList
                objectName: "tvGuideChannels"
                anchors.left: parent.left
                width: root.channelWidth
                height: parent.height
                clip: true
                interactive: false
                keyNavigationEnabled: false
                model: root.grid ? root.grid.channels : null
                contentY: root.rowY
                cacheBuffer: 0
                reuseItems: true
                delegate: Item {
                    id: channelRow
                    objectName: "tvGuideChannel_" + index
                    required property int index
                    required property string title
                    required property string logo
                    required property bool playing
                    readonly property bool selected: root.grid !== null && root.grid.focusedRow === index
                    readonly property bool lit: selected && root.cellFocused
                    width: root.channelWidth
                    height: root.rowHeight
                    Rectangle {
                        anchors.fill: parent
                        color: channelRow.lit ? TvLook.alpha(Theme.seedColor, 0.32)
                               : channelRow.selected ? TvLook.alpha(Theme.seedColor, 0.15)
                               : channelRow.index % 2 === 0 ? TvLook.alpha(root.ink, 0.03) : "transparent"
                        Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
                    }
                    Rectangle {
                        visible: channelRow.lit
                        anchors.left: parent.left
                        width: 4
                        height: parent.height
                        color: TvLook.focusBorder(Theme.seedColor)
                    }
                    Item {
                        id: logoBox
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28
                        height: 28
                        Rectangle {
                            anchors.fill: parent
                            visible: channelRow.logo === ""
                            radius: 6
                            color: TvLook.alpha(root.ink, 0.08)
                            Icon { anchors.centerIn: parent; name: "live_tv"; size: 16; color: TvLook.alpha(root.ink, 0.5) }
                        }
                        Image {
                            anchors.fill: parent
                            visible: channelRow.logo !== "" && status === Image.Ready
                            source: NetImages.source(channelRow.logo)
                            sourceSize.width: 96
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            cache: true
                        }
                    }
                    TvText {
                        horizontalAlignment: Text.AlignLeft
                        anchors.left: logoBox.right
                        anchors.leftMargin: 8
                        anchors.right: playMark.visible ? playMark.left : parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        text: channelRow.title
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        color: channelRow.selected ? (Theme.dark ? "white" : root.ink) : TvLook.alpha(root.ink, 0.75)
                        font.pixelSize: 11
                        font.weight: channelRow.selected ? Font.DemiBold : Font.Normal
                    }
                    Icon {
                        id: playMark
                        objectName: "tvGuidePlaying_" + channelRow.index
                        visible: channelRow.playing
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        name: "play_arrow"
                        size: 18
                        color: Theme.seedColor
                    }
                }
            }
            Rectangle {
                id: columnDivider
                anchors.left: channelList.right
                width: 1
                height: parent.height
                color: TvLook.alpha(root.ink, 0.12)
            }
            ListView {
                id: programmeList
                objectName: "tvGuideProgrammes"
                anchors.left: columnDivider.right
                anchors.right: parent.right
                height: parent.height
                clip: true
                interactive: false
                keyNavigationEnabled: false
                model: root.grid ? root.grid.channels : null
                contentY: root.rowY
                cacheBuffer: 0
                reuseItems: true
                delegate: TvGuideRow {
                    width: programmeList.width
                    height: root.rowHeight
                    grid: root.grid
                    ink: root.ink
                    gridFocused: root.cellFocused
                    shift: root.canvasShift()
                    canvasWidth: root.canvasWidth
                }
            }
            // The focused cell's glow: one for the grid, under the cells' own borders.
            TvGlow {
                readonly property real cellX: root.grid ? root.grid.focusX : 0
                x: programmeList.x + root.canvasShift() + cellX + 1
                y: (root.grid ? root.grid.focusedRow : 0) * root.rowHeight - root.rowY + 3
                width: root.grid ? root.grid.focusW - 2 : 0
                height: root.rowHeight - 6
                radius: 4
                color: TvLook.glowColor(Theme.seedColor)
                visible: root.cellFocused && root.grid.focusW >= 2
                         && x + width > programmeList.x && y + height > 0 && y < parent.height
            }
            // Over the glow and the rows, inside the programme list's bounds.
            Item {
                x: programmeList.x
                width: programmeList.width
                height: parent.height
                clip: true
                TvGuideFocusCell {
                    grid: root.grid
                    ink: root.ink
                    gridFocused: root.cellFocused
                    shift: root.canvasShift()
                    canvasWidth: root.canvasWidth
                    rowHeight: root.rowHeight
                    rowY: root.rowY
                    pageColor: Theme.dark ? TvLook.pageColor : Theme.scaffoldBackground
                }
            }
            // The present time across the canvas.
            Rectangle {
                objectName: "tvGuideNowLine"
                readonly property real at: Math.max(0, Math.min(root.grid ? root.grid.nowX : 0, root.canvasWidth - 2))
                x: programmeList.x + at + root.canvasShift()
                visible: x >= programmeList.x && x < programmeList.x + programmeList.width
                width: 2
                height: Math.min(parent.height, channelList.contentHeight)
                color: Qt.rgba(0.9, 0.22, 0.21, 0.75)
            }
        }

        // Footer hints.
        Row {
            height: 28
            leftPadding: 16
            spacing: 6
            Icon { name: "unfold_more"; size: 14; color: TvLook.alpha(root.ink, 0.5); anchors.verticalCenter: parent.verticalCenter }
            TvText { text: L10n.t.channelSingular; color: TvLook.alpha(root.ink, 0.5); font.pixelSize: 11; anchors.verticalCenter: parent.verticalCenter }
            Item { width: 12; height: 1 }
            Icon { name: "code"; size: 14; color: TvLook.alpha(root.ink, 0.5); anchors.verticalCenter: parent.verticalCenter }
            TvText { text: L10n.t.programColumn; color: TvLook.alpha(root.ink, 0.5); font.pixelSize: 11; anchors.verticalCenter: parent.verticalCenter }
            Item { width: 12; height: 1 }
            TvText { text: L10n.t.okWatch; color: TvLook.alpha(root.ink, 0.5); font.pixelSize: 11; anchors.verticalCenter: parent.verticalCenter }
        }
    }
}
