import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The accent colour among the twelve presets, 4 by 3; answers the chosen colour, or
// nothing on Back or a tap outside.
TvDialog {
    id: dialog
    objectName: "tvColorPickerDialog"
    width: 520

    TvColorPickerState {
        id: picker
        currentColor: dialog.props.current || "transparent"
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
            spacing: 18
            Item {
                width: parent.width
                height: 30
                Row {
                    spacing: 10
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    Icon { name: "palette"; size: 24; color: TvLook.alpha("white", 0.8) }
                    TvText { text: L10n.t.themeColor; font.pixelSize: 20; font.weight: Font.Bold }
                }
                Icon {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    name: "close"
                    size: 22
                    color: TvLook.alpha("white", 0.6)
                    TapHandler { onTapped: dialog.finish(undefined) }
                }
            }
            Grid {
                anchors.horizontalCenter: parent.horizontalCenter
                columns: 4
                columnSpacing: 18
                rowSpacing: 14
                Repeater {
                    model: picker.colors.length
                    Item {
                        id: cell
                        required property int index
                        readonly property color swatch: picker.colors[index]
                        readonly property bool focused: index === picker.focusedIndex
                        readonly property bool current: index === picker.currentIndex
                        objectName: "tvColor_" + index
                        width: 96
                        height: 92
                        Rectangle {
                            id: circle
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 54
                            height: 54
                            radius: 27
                            color: cell.swatch
                            scale: cell.focused ? TvLook.focusScale : 1
                            Behavior on scale { NumberAnimation { duration: TvLook.animationMs } }
                            border.width: cell.focused || cell.current ? 3 : 0
                            border.color: cell.focused ? "white" : TvLook.alpha(cell.swatch, 0.6)
                            TvGlow {
                                anchors.fill: parent
                                radius: parent.radius
                                color: TvLook.alpha(cell.swatch, 0.9)
                                visible: cell.focused
                            }
                            Icon {
                                anchors.centerIn: parent
                                visible: cell.focused || cell.current
                                name: "check"
                                size: 26
                                color: Theme.contrastOn(cell.swatch)
                            }
                        }
                        TvText {
                            anchors.top: circle.bottom
                            anchors.topMargin: 8
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: L10n.t[picker.labelKeys[cell.index]] || ""
                            color: cell.focused ? "white" : TvLook.alpha("white", 0.65)
                            font.pixelSize: 13
                            elide: Text.ElideRight
                        }
                        TapHandler { onTapped: picker.choose(cell.index) }
                    }
                }
            }
            TvText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.t.okConfirmBackCancel
                color: TvLook.alpha("white", 0.45)
                font.pixelSize: 13
            }
        }
    }
}
