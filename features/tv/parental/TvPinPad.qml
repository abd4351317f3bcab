import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// The keypad of the PIN dialogs: 4 rows of 3 square keys. The focused key is enlarged
// with the focus look; on the cancel key "✕" that look is orange. A tap presses a key
// without moving the focus.
Grid {
    id: pad
    property QtObject state
    readonly property int keySize: 64
    columns: 3
    spacing: 12

    Repeater {
        model: pad.state ? pad.state.keys : []
        Item {
            id: key
            required property string modelData
            required property int index
            readonly property bool focused: pad.state && pad.state.focusedKey === index
            readonly property bool cancel: index === 11
            readonly property color accent: cancel ? TvLook.cancelColor : Theme.seedColor
            objectName: "pinKey_" + index
            width: pad.keySize
            height: pad.keySize
            scale: focused ? TvLook.focusScale : 1
            Behavior on scale { NumberAnimation { duration: TvLook.animationMs; easing.type: Easing.OutCubic } }

            Rectangle {
                anchors.fill: parent
                radius: 14
                color: key.focused ? TvLook.alpha(key.accent, 0.4) : TvLook.alpha("white", 0.08)
                Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
            }
            TvFocusFrame {
                anchors.fill: parent
                radius: 14
                focused: key.focused
                borderColor: key.cancel ? TvLook.cancelColor : TvLook.focusBorder(Theme.seedColor)
                glowColor: TvLook.glowColor(key.accent)
            }
            TvText {
                visible: key.index !== 9 && !key.cancel
                anchors.centerIn: parent
                text: key.modelData
                color: "white"
                font.pixelSize: 26
                font.weight: Font.DemiBold
            }
            Icon {
                visible: key.index === 9 || key.cancel
                anchors.centerIn: parent
                name: key.cancel ? "close" : "backspace"
                size: 26
                color: key.cancel && key.focused ? TvLook.cancelColor : "white"
            }
            TapHandler { onTapped: pad.state.press(key.index) }
        }
    }
}
