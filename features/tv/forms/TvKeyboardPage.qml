import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The on-screen keyboard page, pushed over the page that asked (not opaque): a dark
// panel over a barrier through which that page stays faintly visible, fading in over
// 150 ms. One key has the focus at a time; the page takes every key the keyboard reads.
TvKeyCatcher {
    id: page
    objectName: "tvKeyboard"
    property QtObject navigator
    property var routeProps: ({})
    property int routeKey
    readonly property QtObject keyboard: routeProps.keyboard || null
    handler: keyboard
    focus: true

    NumberAnimation on opacity { from: 0; to: 1; duration: 150 }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.87)
    }
    // Taps on the barrier stay here.
    TapHandler {}

    Rectangle {
        id: panel
        anchors.centerIn: parent
        width: Math.min(720, page.width - 48)
        height: column.implicitHeight + 40
        radius: 20
        color: TvLook.panelColor
        border.width: 1
        border.color: TvLook.alpha("white", 0.1)

        Column {
            id: column
            x: 20
            y: 20
            width: panel.width - 40
            spacing: 14

            TvText {
                objectName: "tvKeyboardTitle"
                width: parent.width
                text: page.keyboard ? page.keyboard.title : ""
                color: TvLook.alpha("white", 0.6)
                font.pixelSize: 14
                elide: Text.ElideRight
            }
            Rectangle {
                width: parent.width
                height: 48
                radius: 12
                color: TvLook.alpha("black", 0.25)
                border.width: 1.5
                border.color: TvLook.alpha(Theme.seedColor, 0.5)
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 16
                    width: parent.width - 32
                    spacing: 2
                    // The end of a long text stays in view: that is where typing happens.
                    TvText {
                        id: typed
                        objectName: "tvKeyboardText"
                        width: Math.min(implicitWidth, parent.width - caret.width - 2)
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.keyboard ? page.keyboard.shownText : " "
                        color: "white"
                        font.pixelSize: 20
                        elide: Text.ElideLeft
                        maximumLineCount: 1
                    }
                    Rectangle {
                        id: caret
                        width: 2
                        height: 24
                        anchors.verticalCenter: parent.verticalCenter
                        color: Theme.seedColor
                    }
                }
            }

            Column {
                id: rows
                width: parent.width
                spacing: 8
                Repeater {
                    model: page.keyboard ? page.keyboard.rows : []
                    Row {
                        id: keyRow
                        required property var modelData
                        required property int index
                        readonly property int rowIndex: index
                        // Keys with a weight above 1 share what the fixed keys leave of the row.
                        readonly property real fixedWidth: {
                            let w = 0
                            for (const k of modelData) w += k.weight > 1 ? 6 : (k.wide ? 76 : 50) + 6
                            return w
                        }
                        readonly property real flexWeight: {
                            let w = 0
                            for (const k of modelData) if (k.weight > 1) w += k.weight
                            return w
                        }
                        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                        Repeater {
                            model: keyRow.modelData
                            Item {
                                id: key
                                required property var modelData
                                required property int index
                                readonly property bool focused: page.keyboard !== null
                                    && page.keyboard.focusRow === keyRow.rowIndex && page.keyboard.focusColumn === index
                                readonly property bool activeShift: modelData.kind === "shift"
                                    && page.keyboard !== null && (page.keyboard.shift || page.keyboard.capsLock)
                                readonly property bool upper: page.keyboard !== null
                                    && (page.keyboard.shift || page.keyboard.capsLock)
                                objectName: "tvKey_" + keyRow.rowIndex + "_" + index
                                width: (modelData.weight > 1
                                        ? (rows.width - keyRow.fixedWidth) * modelData.weight / keyRow.flexWeight
                                        : (modelData.wide ? 76 : 50)) + 6
                                height: 46

                                Rectangle {
                                    id: face
                                    x: 3
                                    width: parent.width - 6
                                    height: parent.height
                                    radius: 10
                                    color: key.focused ? Theme.seedColor
                                         : key.modelData.accent ? TvLook.alpha(Theme.seedColor, 0.55)
                                         : key.activeShift ? TvLook.alpha(Theme.seedColor, 0.35) : TvLook.keyColor
                                    Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
                                }
                                TvFocusFrame {
                                    anchors.fill: face
                                    radius: 10
                                    borderWidth: 2
                                    focused: key.focused
                                }
                                TvText {
                                    visible: key.modelData.kind === "char" || key.modelData.kind === "shift"
                                    anchors.centerIn: face
                                    text: key.modelData.kind === "shift"
                                          ? (page.keyboard && page.keyboard.capsLock ? "\u21EA" : "\u21E7")
                                          : (key.upper ? key.modelData.text.toUpperCase() : key.modelData.text)
                                    color: key.focused ? "white" : TvLook.alpha("white", 0.7)
                                    font.pixelSize: 18
                                    font.weight: Font.DemiBold
                                }
                                Icon {
                                    visible: !(key.modelData.kind === "char" || key.modelData.kind === "shift")
                                    anchors.centerIn: face
                                    name: key.modelData.kind === "space" ? "space_bar"
                                        : key.modelData.kind === "back" ? "backspace" : "check"
                                    size: 20
                                    color: key.focused ? "white" : TvLook.alpha("white", 0.7)
                                }
                                TapHandler { onTapped: page.keyboard.activate(keyRow.rowIndex, key.index) }
                            }
                        }
                    }
                }
            }

            TvText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.t.tvKeyboardHint
                color: TvLook.alpha("white", 0.4)
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
    }
}
