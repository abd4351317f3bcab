import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// A ten-foot form field: the label above a rounded box with an icon and the holder's
// text (bullets when obscured, the hint while empty). OK or a tap opens the on-screen
// keyboard; the text typed there lands in `holder` and `edited` follows. Every other key
// goes on, so the arrows move between the fields. The focus comes back here after the
// keyboard, however it closed.
Item {
    id: field
    property QtObject services
    property QtObject holder
    property string label
    property string hint
    property string icon
    property bool obscure
    property int keyboardType: TvKeyboardState.Text
    signal edited()

    readonly property string text: holder ? holder.text : ""
    readonly property bool focused: activeFocus
    activeFocusOnTab: true
    implicitWidth: 440
    implicitHeight: caption.implicitHeight + 6 + box.height

    function open() { fieldState.openKeyboard(field.label, field.keyboardType, field.obscure) }

    TvEditFieldState {
        id: fieldState
        services: field.services
        holder: field.holder
        onEdited: field.edited()
        onReturned: field.forceActiveFocus()
    }

    TvText {
        id: caption
        width: parent.width
        text: field.label
        color: TvLook.alpha("white", field.focused ? 0.85 : 0.55)
        font.pixelSize: 12
        elide: Text.ElideRight
        Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
    }
    Rectangle {
        id: box
        objectName: "tvEditFieldBox"
        y: caption.implicitHeight + 6
        width: parent.width
        height: Math.max(52, value.implicitHeight + 24)
        radius: 26
        color: TvLook.alpha("white", field.focused ? 0.12 : 0.06)
        border.width: 1
        border.color: TvLook.alpha("white", 0.12)
        Behavior on color { ColorAnimation { duration: TvLook.animationMs } }

        TvFocusFrame {
            anchors.fill: parent
            radius: 26
            borderWidth: 2
            focused: field.focused
        }
        Icon {
            id: leading
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            name: field.icon
            size: 18
            color: TvLook.alpha("white", field.focused ? 0.9 : 0.6)
        }
        TvText {
            id: value
            objectName: "tvEditFieldText"
            anchors.left: leading.right
            anchors.leftMargin: 10
            anchors.right: pencil.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: field.text.length === 0 ? field.hint
                : field.obscure ? "\u2022".repeat([...field.text].length) : field.text
            color: field.text.length === 0 ? TvLook.alpha("white", 0.35) : "white"
            font.pixelSize: 17
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Icon {
            id: pencil
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            name: "edit"
            size: 16
            color: TvLook.alpha("white", 0.7)
            opacity: field.focused ? 1 : 0
            width: field.focused ? 16 : 0
            Behavior on opacity { NumberAnimation { duration: TvLook.animationMs } }
        }
    }

    Keys.onPressed: (e) => {
        e.accepted = TvKeys.isOk(e.key) && !e.isAutoRepeat
        if (e.accepted) field.open()
    }
    TapHandler { onTapped: field.open() }
}
