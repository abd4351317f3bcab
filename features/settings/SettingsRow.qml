import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Oskelu.Ui

// One row of the settings list: an icon (or a spinner while busy), a title, a subtitle,
// and at its end a chevron, an open-in-new icon, a switch or the row's own items.
ItemDelegate {
    id: row
    property string iconName
    property color iconColor: Theme.onSurfaceVariant
    property string title
    property color titleColor: Theme.onSurface
    property string subtitle
    property bool subtitleSmall: false
    // "chevron", "open", "switch" or "".
    property string trailing
    property bool busy: false
    property bool switchOn: false
    property bool switchEnabled: true
    default property alias extra: trail.data
    signal switched(bool value)

    width: parent ? parent.width : 400
    implicitHeight: Math.max(56, body.implicitHeight + 16)
    hoverEnabled: true
    // Busy rows ignore taps.
    onClicked: if (trailing === "switch" && switchEnabled) row.switched(!switchOn)
    background: Rectangle {
        color: row.down ? Theme.surfaceContainerHighest : row.hovered || row.visualFocus ? Theme.surfaceContainerHigh
                                                                                         : "transparent"
    }
    contentItem: RowLayout {
        id: body
        spacing: 16
        Item {
            implicitWidth: 24
            implicitHeight: 24
            Layout.alignment: Qt.AlignVCenter
            Icon { anchors.fill: parent; visible: !row.busy && row.iconName.length > 0; name: row.iconName; color: row.iconColor }
            BusyIndicator {
                objectName: row.objectName.length > 0 ? row.objectName + "Spinner" : ""
                anchors.fill: parent
                visible: row.busy
                running: row.busy
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: row.title
                horizontalAlignment: Text.AlignLeft
                font: Theme.bodyLarge
                color: row.titleColor
                elide: Text.ElideRight
            }
            Text {
                objectName: row.objectName.length > 0 ? row.objectName + "Subtitle" : ""
                Layout.fillWidth: true
                visible: row.subtitle.length > 0
                text: row.subtitle
                horizontalAlignment: Text.AlignLeft
                font: row.subtitleSmall ? Theme.bodySmall : Theme.bodyMedium
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }
        Row {
            id: trail
            spacing: 4
            Layout.alignment: Qt.AlignVCenter
        }
        Icon {
            visible: row.trailing === "chevron" || row.trailing === "open"
            name: row.trailing === "open" ? "open_in_new" : (row.mirrored ? "chevron_left" : "chevron_right")
            size: row.trailing === "open" ? 20 : 24
            Layout.alignment: Qt.AlignVCenter
        }
        Switch {
            id: toggle
            objectName: row.objectName.length > 0 ? row.objectName + "Switch" : ""
            visible: row.trailing === "switch"
            checked: row.switchOn
            enabled: row.switchEnabled
            Layout.alignment: Qt.AlignVCenter
            onToggled: {
                const wanted = checked
                checked = Qt.binding(() => row.switchOn)
                row.switched(wanted)
            }
            indicator: Rectangle {
                implicitWidth: 52
                implicitHeight: 32
                x: toggle.leftPadding
                y: (toggle.height - height) / 2
                radius: 16
                opacity: toggle.enabled ? 1 : 0.38
                color: toggle.checked ? Theme.switchSelectedTrack : Theme.surfaceContainerHighest
                border.width: toggle.checked ? 0 : 2
                border.color: Theme.outline
                Rectangle {
                    width: toggle.checked ? 24 : 16
                    height: width
                    radius: width / 2
                    anchors.verticalCenter: parent.verticalCenter
                    x: toggle.checked ? parent.width - width - 4 : 8
                    color: toggle.checked ? Theme.switchSelectedThumb : Theme.outline
                    Behavior on x { NumberAnimation { duration: 120 } }
                }
            }
        }
    }
}
