import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// The labelled button of the ten-foot screens. OK (its key-down) or a tap runs
// `activated`; holding OK does not repeat it. Every other key goes on, so the arrows move
// the focus to the neighbouring controls. It takes the focus of its scope when shown
// unless `autofocus` is off (the last autofocus button of a scope wins).
Item {
    id: button
    property string text
    property bool autofocus: true
    signal activated()

    focus: autofocus
    activeFocusOnTab: true
    implicitWidth: label.implicitWidth + 48
    implicitHeight: label.implicitHeight + 24
    scale: activeFocus ? TvLook.focusScale : 1
    Behavior on scale { NumberAnimation { duration: TvLook.animationMs; easing.type: Easing.OutCubic } }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: button.activeFocus ? Theme.seedColor : TvLook.alpha(Theme.seedColor, 0.3)
        Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
    }
    TvFocusFrame {
        anchors.fill: parent
        radius: 10
        focused: button.activeFocus
    }
    TvText {
        id: label
        anchors.centerIn: parent
        text: button.text
        // On the pale unfocused fill of the light theme, the theme's ink.
        color: button.activeFocus || Theme.dark ? "white" : Theme.onSurface
        font.pixelSize: 18
        font.weight: Font.DemiBold
    }

    Keys.onPressed: (e) => {
        e.accepted = TvKeys.isOk(e.key) && !e.isAutoRepeat
        if (e.accepted) button.activated()
    }
    TapHandler { onTapped: button.activated() }
}
