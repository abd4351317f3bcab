import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// A pill with an icon and a label above the guide (the Sort chip). The grid keeps the
// remote's focus and has the chip drawn focused while it stands for it (`active`); OK or
// a tap acts.
Item {
    id: chip
    property string icon
    property string label
    property bool active
    property color ink
    readonly property bool lit: activeFocus || active
    signal tapped()
    implicitWidth: content.implicitWidth + 28
    implicitHeight: content.implicitHeight + 14
    width: implicitWidth
    height: implicitHeight
    scale: lit ? TvLook.focusScale : 1
    Behavior on scale { NumberAnimation { duration: TvLook.animationMs } }

    TvFocusFrame {
        anchors.fill: parent
        radius: 20
        focused: chip.lit
        idleBorderWidth: 1.5
        idleBorderColor: TvLook.alpha(chip.ink, 0.15)
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: 1.5
        radius: 20
        color: chip.lit ? TvLook.alpha(Theme.seedColor, 0.4) : TvLook.alpha(chip.ink, 0.06)
        Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6
        readonly property color tint: chip.lit ? "white" : TvLook.alpha(chip.ink, 0.6)
        Icon { name: chip.icon; size: 15; color: content.tint; anchors.verticalCenter: parent.verticalCenter }
        TvText {
            text: chip.label
            color: content.tint
            font.pixelSize: 13
            font.weight: chip.lit ? Font.DemiBold : Font.Normal
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Keys.onPressed: (e) => {
        if (!e.isAutoRepeat && (e.key === Qt.Key_Return || e.key === Qt.Key_Enter || e.key === Qt.Key_Select)) {
            chip.tapped()
            e.accepted = true
        }
    }
    TapHandler { onTapped: chip.tapped() }
}
