import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// One row of the ten-foot list dialogs: an icon, a label, an optional icon at the end;
// the focused row is tinted, framed and enlarged.
Item {
    id: row
    property bool focused
    property bool selected
    property string icon
    property color iconColor: focused || selected ? "white" : TvLook.alpha("white", 0.54)
    property string text
    property bool struck
    property color textColor: focused || selected ? "white" : TvLook.alpha("white", 0.7)
    property string trailingIcon
    property color trailingColor: TvLook.alpha("white", 0.38)
    property color fill: focused ? TvLook.alpha(Theme.seedColor, 0.3) : selected ? TvLook.alpha("white", 0.07) : "transparent"
    property real scaleFocused: TvLook.focusScale
    // Space left free at each side (a list's room for the focused row's glow).
    property real sideInset: 0
    // The frame: the focus border while focused, `idleBorder*` otherwise.
    property color borderColor: TvLook.focusBorder(Theme.seedColor)
    property color idleBorderColor: "transparent"
    property real idleBorderWidth: 0
    signal tapped()
    height: 52
    // In a list, a row cut by its margins is not drawn (TvRowList).
    visible: ListView.view && ListView.view.shows ? ListView.view.shows(y, height, focused) : true

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 3
        anchors.bottomMargin: 3
        anchors.leftMargin: row.sideInset
        anchors.rightMargin: row.sideInset
        radius: 10
        color: row.fill
        scale: row.focused ? row.scaleFocused : 1
        Behavior on scale { NumberAnimation { duration: TvLook.animationMs } }
        TvFocusFrame {
            anchors.fill: parent
            radius: parent.radius
            focused: row.focused
            borderColor: row.borderColor
            idleBorderColor: row.idleBorderColor
            idleBorderWidth: row.idleBorderWidth
        }
        Icon {
            id: lead
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            visible: row.icon.length > 0
            name: row.icon
            size: 18
            color: row.iconColor
        }
        TvText {
            anchors.left: lead.visible ? lead.right : parent.left
            anchors.leftMargin: 14
            anchors.right: tail.visible ? tail.left : parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignLeft
            text: row.text
            color: row.textColor
            font.pixelSize: 15
            font.weight: row.focused || row.selected ? Font.DemiBold : Font.Normal
            font.strikeout: row.struck
            elide: Text.ElideRight
        }
        Icon {
            id: tail
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            visible: row.trailingIcon.length > 0
            name: row.trailingIcon
            size: 18
            color: row.trailingColor
        }
    }
    TapHandler { onTapped: row.tapped() }
}
