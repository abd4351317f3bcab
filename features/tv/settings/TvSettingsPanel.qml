import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The settings section: rows under section titles, one highlighted. The state decides
// which keys it takes; Left and Back go on to the home, which returns to the sidebar.
FocusScope {
    id: panel
    objectName: "tvSettingsPanel"
    property QtObject home
    property color ink: "white"
    property QtObject state: home ? home.newSettingsPanel(panel) : null
    readonly property int focusedRow: state ? state.focusedRow : 0

    function toneColor(tone, fallback) {
        return tone === "warning" ? "#FFA726" : tone === "danger" ? "#EF5350" : fallback
    }
    // The highlighted row stands at 30 % of the height.
    function scrollToFocused() {
        const item = rows.itemAtRow(panel.focusedRow)
        if (!item) return
        const target = item.y - flick.height * 0.3
        scroll.to = Math.max(0, Math.min(target, flick.contentHeight - flick.height))
        scroll.restart()
    }
    onFocusedRowChanged: Qt.callLater(scrollToFocused)

    NumberAnimation { id: scroll; target: flick; property: "contentY"; duration: 180; easing.type: Easing.OutCubic }

    TvKeyCatcher {
        id: catcher
        anchors.fill: parent
        focus: true
        handler: panel.state

        Flickable {
            id: flick
            anchors.fill: parent
            contentHeight: rows.implicitHeight + 64
            clip: true
            interactive: false

            Column {
                id: rows
                // Room for the enlarged, glowing row inside the clipped list.
                x: 56
                y: 32
                width: flick.width - 112
                spacing: 0
                function itemAtRow(row) {
                    for (let i = 0; i < repeater.count; ++i) {
                        const it = repeater.itemAt(i)
                        if (it && it.entry.row === row) return it
                    }
                    return null
                }
                Repeater {
                    id: repeater
                    model: panel.state ? panel.state.items : []
                    Item {
                        id: entry
                        required property var modelData
                        required property int index
                        readonly property var entry: modelData
                        readonly property bool focused: modelData.kind === "row" && modelData.row === panel.focusedRow && panel.activeFocus
                        width: rows.width
                        height: modelData.kind === "title" ? (index === 0 ? 34 : 58) : modelData.kind === "about" ? 72 : 70

                        // A section title: small, upper-cased, in the accent colour.
                        Row {
                            visible: entry.modelData.kind === "title"
                            anchors.left: parent.left
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 8
                            anchors.leftMargin: 8
                            spacing: 10
                            TvText {
                                objectName: "tvSettingsTitleText_" + entry.index
                                text: entry.modelData.title.toUpperCase()
                                color: Theme.seedColor
                                font.pixelSize: 13
                                font.weight: Font.Bold
                                font.letterSpacing: 1.5
                            }
                            Rectangle {
                                visible: entry.modelData.badge.length > 0
                                anchors.verticalCenter: parent.verticalCenter
                                width: badge.implicitWidth + 14
                                height: 20
                                radius: 10
                                color: entry.modelData.badgeOn ? Qt.rgba(0.30, 0.69, 0.31, 0.25) : TvLook.alpha(panel.ink, 0.12)
                                TvText {
                                    id: badge
                                    anchors.centerIn: parent
                                    text: entry.modelData.badge
                                    color: entry.modelData.badgeOn ? "#66BB6A" : TvLook.alpha(panel.ink, 0.6)
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                }
                            }
                        }

                        // A row, or the about line.
                        Rectangle {
                            id: box
                            objectName: entry.modelData.kind === "row" ? "tvSettingsRow_" + entry.modelData.row : ""
                            visible: entry.modelData.kind !== "title"
                            anchors.fill: parent
                            anchors.topMargin: 3
                            anchors.bottomMargin: 3
                            radius: 12
                            scale: entry.focused ? TvLook.focusScale : 1
                            Behavior on scale { NumberAnimation { duration: TvLook.animationMs } }
                            color: entry.focused ? TvLook.alpha(Theme.seedColor, 0.28) : TvLook.alpha(panel.ink, 0.05)
                            TvFocusFrame { anchors.fill: parent; radius: parent.radius; focused: entry.focused }

                            Icon {
                                id: icon
                                anchors.left: parent.left
                                anchors.leftMargin: 18
                                anchors.verticalCenter: parent.verticalCenter
                                name: entry.modelData.icon
                                size: 24
                                color: panel.toneColor(entry.modelData.tone,
                                                       entry.focused ? Theme.seedColor : TvLook.alpha(panel.ink, 0.7))
                            }
                            Column {
                                anchors.left: icon.right
                                anchors.leftMargin: 16
                                anchors.right: trailing.left
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 3
                                TvText {
                                    objectName: entry.modelData.kind === "row" ? "tvSettingsRowTitle_" + entry.modelData.row : ""
                                    width: parent.width
                                    text: entry.modelData.title
                                    color: panel.toneColor(entry.modelData.tone, panel.ink)
                                    font.pixelSize: 17
                                    font.weight: entry.focused ? Font.DemiBold : Font.Normal
                                    elide: Text.ElideRight
                                }
                                TvText {
                                    width: parent.width
                                    visible: text.length > 0
                                    text: entry.modelData.subtitle
                                    color: TvLook.alpha(panel.ink, 0.6)
                                    font.pixelSize: 13
                                    elide: Text.ElideRight
                                }
                            }
                            Item {
                                id: trailing
                                anchors.right: parent.right
                                anchors.rightMargin: 18
                                anchors.verticalCenter: parent.verticalCenter
                                width: 22
                                height: 22
                                Rectangle {
                                    visible: entry.modelData.swatch
                                    anchors.fill: parent
                                    radius: width / 2
                                    color: panel.state ? panel.state.seedColor : "transparent"
                                    border.width: 2
                                    border.color: TvLook.alpha(panel.ink, 0.5)
                                }
                                Icon {
                                    visible: !entry.modelData.swatch && entry.modelData.action
                                    anchors.centerIn: parent
                                    name: "chevron_right"
                                    size: 22
                                    color: TvLook.alpha(panel.ink, 0.4)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
