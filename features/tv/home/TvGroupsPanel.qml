import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The middle panel: the groups or categories of the active section under a "Groups"
// header. While the panel holds the focus the selected row carries it and the list
// follows row by row; a selection changed from outside (a reveal, a section change)
// is centred. A ring while a film or series list is still loading.
Item {
    id: panel
    property QtObject home
    property bool focused
    property color ink
    readonly property int rowHeight: 52

    Rectangle {
        anchors.fill: parent
        color: TvLook.alpha(panel.ink, 0.02)
    }
    TvText {
        horizontalAlignment: Text.AlignLeft
        id: header
        objectName: "tvGroupsHeader"
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.right: parent.right
        height: 44
        verticalAlignment: Text.AlignVCenter
        text: L10n.t.groups
        elide: Text.ElideRight
        color: TvLook.alpha(panel.ink, 0.55)
        font.pixelSize: 13
        font.weight: Font.DemiBold
        font.letterSpacing: 0.8
    }
    Rectangle {
        id: divider
        anchors.top: header.bottom
        width: parent.width
        height: 1
        color: TvLook.alpha(panel.ink, 0.1)
    }
    TvBusyRing {
        anchors.centerIn: list
        width: 36
        height: 36
        visible: panel.home ? panel.home.groupsLoading : false
        color: panel.ink
    }
    ListView {
        id: list
        objectName: "tvGroupList"
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        topMargin: 10
        bottomMargin: 10
        clip: true
        interactive: false
        keyNavigationEnabled: false
        model: panel.home ? panel.home.groupLabels : []
        currentIndex: panel.home ? panel.home.groupIndex : 0
        highlightFollowsCurrentItem: false
        cacheBuffer: 0
        // Centres the selected row (`jump`: at once), kept inside the list's ends.
        function centerSelected(jump) {
            const top = -topMargin
            const bottom = Math.max(top, contentHeight + bottomMargin - height)
            const target = Math.max(top, Math.min(bottom, currentIndex * panel.rowHeight - height / 2 + panel.rowHeight / 2))
            scroll.stop()
            if (jump) {
                contentY = target
            } else {
                scroll.to = target
                scroll.start()
            }
        }
        // Brings the focused row into view without centring it.
        function reveal() {
            const rowTop = currentIndex * panel.rowHeight
            let target = contentY
            if (rowTop < contentY) target = rowTop - topMargin
            else if (rowTop + panel.rowHeight > contentY + height) target = rowTop + panel.rowHeight + bottomMargin - height
            if (target !== contentY) {
                scroll.stop()
                scroll.to = target
                scroll.start()
            }
        }
        NumberAnimation { id: scroll; target: list; property: "contentY"; duration: 180; easing.type: Easing.OutCubic }
        onCurrentIndexChanged: Qt.callLater(() => panel.focused ? list.reveal() : list.centerSelected(false))
        onCountChanged: Qt.callLater(() => list.centerSelected(true))
        Component.onCompleted: Qt.callLater(() => list.centerSelected(true))
        delegate: Item {
            id: row
            required property int index
            required property string modelData
            readonly property bool selected: ListView.isCurrentItem
            readonly property bool lit: selected && panel.focused
            objectName: "tvGroupRow_" + index
            width: ListView.view.width
            height: panel.rowHeight
            z: lit ? 1 : 0
            scale: lit ? TvLook.focusScale : 1
            Behavior on scale { NumberAnimation { duration: TvLook.animationMs } }
            TvFocusFrame {
                anchors.fill: parent
                anchors.margins: 3
                radius: 10
                focused: row.lit
                idleBorderWidth: row.selected ? 1.5 : 0
                idleBorderColor: TvLook.alpha(Theme.seedColor, 0.45)
            }
            Rectangle {
                anchors.fill: parent
                anchors.margins: row.lit ? 5.5 : row.selected ? 4.5 : 3
                radius: 9
                color: row.lit ? TvLook.alpha(Theme.seedColor, 0.3)
                               : row.selected ? TvLook.alpha(Theme.seedColor, 0.15) : "transparent"
                Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
            }
            TvText {
                horizontalAlignment: Text.AlignLeft
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                verticalAlignment: Text.AlignVCenter
                text: row.modelData
                elide: Text.ElideRight
                maximumLineCount: 1
                color: row.selected ? panel.ink : TvLook.alpha(panel.ink, 0.6)
                font.pixelSize: 16
                font.weight: row.selected ? Font.DemiBold : Font.Normal
            }
            TapHandler {
                onTapped: {
                    panel.home.selectGroup(row.index)
                    panel.home.confirmGroup()
                }
            }
        }
    }
}
