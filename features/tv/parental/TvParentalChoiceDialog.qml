import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// Asks whether an adult playlist is to be protected by a PIN: true for "Yes, set up"
// (focused first), false for "No, leave open" and for Back. Left and Right move between
// the two buttons.
TvDialog {
    id: dialog
    objectName: "tvParentalChoiceDialog"
    cancelValue: false
    width: 520

    TvParentalChoiceState {
        id: choice
        onFinished: (answer) => dialog.finish(answer)
    }
    onOpened: catcher.forceActiveFocus()

    contentItem: TvKeyCatcher {
        id: catcher
        focus: true
        handler: choice
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight

        Column {
            id: column
            width: parent.width
            spacing: 14
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "shield"
                size: 40
                color: Theme.seedColor
            }
            TvText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.t.parentalControl
                color: "white"
                font.pixelSize: 22
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            TvText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.t.adultContentDetectedPrompt
                color: TvLook.alpha("white", 0.85)
                font.pixelSize: 16
                wrapMode: Text.Wrap
            }
            TvText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.t.configureLaterInSettings
                color: TvLook.alpha("white", 0.5)
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 6 }
            Row {
                id: buttons
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 16
                readonly property real buttonWidth: (column.width - spacing) / 2

                component ChoiceButton: Item {
                    id: b
                    property string text
                    property bool focused
                    property bool accent
                    signal tapped()
                    width: buttons.buttonWidth
                    height: Math.max(52, label.implicitHeight + 20)
                    scale: focused ? TvLook.focusScale : 1
                    Behavior on scale { NumberAnimation { duration: TvLook.animationMs; easing.type: Easing.OutCubic } }
                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: b.accent ? (b.focused ? Theme.seedColor : TvLook.alpha(Theme.seedColor, 0.45))
                                        : TvLook.alpha("white", b.focused ? 0.14 : 0.07)
                        Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
                    }
                    // The yes button takes the shared focus look, the other a plain light border.
                    TvFocusFrame {
                        anchors.fill: parent
                        radius: 12
                        focused: b.focused
                        borderColor: b.accent ? TvLook.focusBorder(Theme.seedColor) : TvLook.alpha("white", 0.85)
                        glowColor: b.accent ? TvLook.glowColor(Theme.seedColor) : "transparent"
                        borderWidth: b.accent ? 2.5 : 2
                    }
                    TvText {
                        id: label
                        anchors.centerIn: parent
                        width: parent.width - 20
                        horizontalAlignment: Text.AlignHCenter
                        text: b.text
                        color: b.accent || b.focused ? "white" : TvLook.alpha("white", 0.7)
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                    }
                    TapHandler { onTapped: b.tapped() }
                }

                ChoiceButton {
                    objectName: "parentalNo"
                    text: L10n.t.noLeaveOpen
                    focused: !choice.yesFocused
                    onTapped: choice.choose(false)
                }
                ChoiceButton {
                    objectName: "parentalYes"
                    text: L10n.t.yesConfigure
                    accent: true
                    focused: choice.yesFocused
                    onTapped: choice.choose(true)
                }
            }
        }
    }
}
