import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// The middle panel: the groups or categories of the active section, the selected one
// kept in view and drawn with the focus look while the panel holds the focus; a ring
// while a film or series list is still loading.
Item {
    id: panel
    property QtObject home
    property bool focused
    property color ink

    TvBusyRing {
        anchors.centerIn: parent
        width: 36
        height: 36
        visible: panel.home ? panel.home.groupsLoading : false
        color: panel.ink
    }
    ListView {
        id: list
        objectName: "tvGroupList"
        anchors.fill: parent
        anchors.margins: 8
        clip: true
        interactive: false
        keyNavigationEnabled: false
        model: panel.home ? panel.home.groupLabels : []
        currentIndex: panel.home ? panel.home.groupIndex : 0
        highlightFollowsCurrentItem: false
        highlightRangeMode: ListView.ApplyRange
        preferredHighlightBegin: height / 2 - 26
        preferredHighlightEnd: height / 2 + 26
        highlightMoveDuration: 180
        cacheBuffer: 0
        delegate: Item {
            id: row
            required property int index
            required property string modelData
            readonly property bool selected: ListView.isCurrentItem
            readonly property bool lit: selected && panel.focused
            objectName: "tvGroupRow_" + index
            width: ListView.view.width
            height: 52
            z: lit ? 1 : 0
            scale: lit ? TvLook.focusScale : 1
            Behavior on scale { NumberAnimation { duration: TvLook.animationMs } }
            Rectangle {
                anchors.fill: parent
                anchors.margins: 3
                radius: 10
                color: row.lit ? TvLook.alpha(Theme.seedColor, Theme.dark ? 0.35 : 0.9)
                               : row.selected ? TvLook.alpha(Theme.seedColor, 0.15) : "transparent"
            }
            TvFocusFrame {
                anchors.fill: parent
                anchors.margins: 3
                radius: 10
                focused: row.lit
            }
            TvText {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                verticalAlignment: Text.AlignVCenter
                text: row.modelData
                elide: Text.ElideRight
                color: row.lit ? "white" : row.selected ? panel.ink : TvLook.alpha(panel.ink, 0.6)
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
