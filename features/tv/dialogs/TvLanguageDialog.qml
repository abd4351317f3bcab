import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The interface language: following the system, then the sixteen languages under their
// own names; answers the code ("" for the system), or nothing on Back.
TvDialog {
    id: dialog
    objectName: "tvLanguageDialog"
    width: 460

    TvLanguageDialogState {
        id: picker
        currentCode: dialog.props.current || ""
        onFinished: (answer) => dialog.finish(answer)
    }
    onOpened: catcher.forceActiveFocus()

    contentItem: TvKeyCatcher {
        id: catcher
        focus: true
        handler: picker
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight

        Column {
            id: column
            width: parent.width
            spacing: 14
            Row {
                anchors.left: parent.left
                spacing: 10
                Icon { name: "language"; size: 24; color: TvLook.alpha("white", 0.8) }
                TvText { text: L10n.t.chooseLanguage; font.pixelSize: 20; font.weight: Font.Bold }
            }
            // The highlighted row at the top, as far as the list goes; the chosen language
            // is in view from the start.
            TvRowList {
                id: list
                // Reaches into the dialog's padding: room around the rows for the focused
                // one's look, which the list's clip would cut.
                readonly property real room: TvLook.focusRoom(parent.width)
                x: -room
                width: parent.width + 2 * room
                topMargin: room
                bottomMargin: room
                height: Math.min(contentHeight, 52 * 9) + 2 * room
                clip: true
                model: picker.options
                cursor: picker.focusedIndex
                align: "top"
                delegate: Item {
                    id: option
                    required property var modelData
                    required property int index
                    readonly property bool focused: index === picker.focusedIndex
                    objectName: "tvLanguage_" + index
                    width: list.width
                    height: 52
                    visible: ListView.view.shows(y, height, focused)
                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: 4
                        anchors.bottomMargin: 4
                        anchors.leftMargin: list.room + 4
                        anchors.rightMargin: list.room + 4
                        radius: 10
                        color: option.focused ? TvLook.alpha(Theme.seedColor, 0.3) : "transparent"
                        TvFocusFrame { anchors.fill: parent; radius: parent.radius; focused: option.focused }
                        TvText {
                            anchors.left: parent.left
                            anchors.leftMargin: 16
                            anchors.right: check.left
                            anchors.verticalCenter: parent.verticalCenter
                            horizontalAlignment: Text.AlignLeft
                            text: option.modelData.code === "" ? L10n.t.systemDefault : option.modelData.name
                            color: option.focused ? "white" : TvLook.alpha("white", 0.72)
                            font.pixelSize: 16
                            font.weight: option.focused ? Font.DemiBold : Font.Normal
                            elide: Text.ElideRight
                        }
                        Icon {
                            id: check
                            anchors.right: parent.right
                            anchors.rightMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            visible: option.index === picker.currentIndex
                            name: "check"
                            size: 20
                            color: Theme.seedColor
                        }
                    }
                    TapHandler { onTapped: picker.choose(option.index) }
                }
            }
        }
    }
}
