import QtQuick
import QtQuick.Layouts
import Oskelu.Ui
import Oskelu.Tv

// A ten-foot question or message: an optional icon (or the animated success tick), the
// title and text, and a row of buttons side by side, each answering its value (props:
// icon, iconColor, tick, title, body, note (a second, smaller text), buttons
// [{label, value, icon, style: "primary" | "danger" | ""}], focus: the button focused
// first). Left and Right move between the buttons; Back answers nothing. The buttons share
// the width equally; a language whose labels need more widens the dialog.
TvDialog {
    id: dialog
    objectName: "tvChoiceDialog"
    // Wider than usual when a language's labels need it: every button's words whole.
    width: Math.max(540, Math.min(buttonsWidth + leftPadding + rightPadding, parent ? parent.width - 96 : 1184))
    readonly property int buttonCount: (props.buttons || []).length
    readonly property real buttonsWidth: buttonCount * widestButton + Math.max(0, buttonCount - 1) * 12
    property real widestButton: 0

    onOpened: {
        const first = buttons.itemAt(dialog.props.focus || 0)
        if (first) first.forceActiveFocus()
    }

    contentItem: TvFocusRoot {
        id: root
        consumeAll: true
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight
        onBack: dialog.finish(dialog.cancelValue)

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 14
            TvSuccessTick {
                visible: dialog.props.tick === true
                Layout.alignment: Qt.AlignHCenter
            }
            Icon {
                visible: (dialog.props.icon || "").length > 0
                Layout.alignment: Qt.AlignHCenter
                name: dialog.props.icon || ""
                size: 48
                color: dialog.props.iconColor || Theme.seedColor
            }
            TvText {
                objectName: "tvChoiceTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: dialog.props.title || ""
                color: "white"
                font.pixelSize: 20
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            TvText {
                objectName: "tvChoiceBody"
                visible: text.length > 0
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: dialog.props.body || ""
                color: TvLook.alpha("white", 0.75)
                font.pixelSize: 15
                wrapMode: Text.Wrap
            }
            TvText {
                objectName: "tvChoiceNote"
                visible: text.length > 0
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: dialog.props.note || ""
                color: TvLook.alpha("white", 0.6)
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            Item { Layout.preferredHeight: 4 }
            RowLayout {
                objectName: "tvChoiceButtons"
                Layout.fillWidth: true
                spacing: 12
                Repeater {
                    id: buttons
                    model: dialog.props.buttons || []
                    TvPillButton {
                        required property var modelData
                        required property int index
                        objectName: "tvChoice_" + index
                        // Shares of one width, wide enough for the longest label.
                        Layout.fillWidth: true
                        Layout.preferredWidth: dialog.widestButton
                        onWholeWidthChanged: dialog.widestButton = Math.max(dialog.widestButton, wholeWidth)
                        Component.onCompleted: dialog.widestButton = Math.max(dialog.widestButton, wholeWidth)
                        text: modelData.label
                        primary: modelData.style === "primary"
                        danger: modelData.style === "danger"
                        icon: modelData.icon || ""
                        onActivated: dialog.finish(modelData.value)
                    }
                }
            }
        }
    }
}
