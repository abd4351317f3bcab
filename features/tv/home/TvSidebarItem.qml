import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// One row of the TV sidebar: the cursor's row is enlarged with the focus look, the active
// section's row is tinted; collapsed, the icon alone.
Item {
    id: row
    property Item bar
    property int section
    readonly property QtObject home: bar ? bar.home : null
    readonly property bool highlighted: bar && bar.expanded && bar.hasKeys && home && !home.sidebar.chipFocused
                                        && home.highlightedSection === section
    readonly property bool active: home ? home.activeSection === section : false
    readonly property color ink: highlighted || active ? (Theme.dark || highlighted ? "white" : Theme.onSurface)
                                                       : TvLook.alpha(Theme.dark ? "white" : Theme.onSurface, 0.38)
    objectName: "tvSidebarRow_" + section
    height: 48
    z: highlighted ? 1 : 0
    scale: highlighted ? TvLook.focusScale : 1
    Behavior on scale { NumberAnimation { duration: TvLook.animationMs } }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: row.highlighted ? TvLook.alpha(Theme.seedColor, Theme.dark ? 0.35 : 0.9)
                               : row.active ? TvLook.alpha(Theme.seedColor, 0.18) : "transparent"
        border.width: row.active && !row.highlighted ? 1.5 : 0
        border.color: TvLook.alpha(Theme.seedColor, 0.5)
        Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
    }
    TvFocusFrame {
        anchors.fill: parent
        radius: 12
        focused: row.highlighted
    }
    Icon {
        id: icon
        x: row.bar && row.bar.expanded ? 12 : (row.width - width) / 2
        anchors.verticalCenter: parent.verticalCenter
        name: row.bar ? row.bar.iconOf(row.section) : ""
        size: row.bar && row.bar.expanded ? 20 : 22
        color: row.ink
    }
    TvText {
        visible: row.bar ? row.bar.expanded : false
        anchors.left: icon.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: row.bar ? row.bar.labelOf(row.section) : ""
        elide: Text.ElideRight
        color: row.ink
        font.pixelSize: 16
        font.weight: row.highlighted || row.active ? Font.DemiBold : Font.Normal
    }
    TapHandler { onTapped: row.home.confirmSection(row.section) }
}
