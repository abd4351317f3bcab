import QtQuick
import QtQuick.Layouts
import Oskelu.Ui
import Oskelu.Tv

// The full-width pill buttons of the ten-foot forms and dialogs, with their icon before
// the label. `chooser`: the sign-in chooser's look (a bolder unfocused fill, the focus
// border colour); otherwise the forms' look (white focus border). While `busy` a ring replaces icon and label and OK does nothing;
// without `hasAction` OK does nothing either, but still counts as taken.
Item {
    id: pill
    property string text
    property string icon
    property bool primary
    // Filled red: a destructive answer.
    property bool danger
    property bool busy
    property bool chooser
    property bool hasAction: true
    signal activated()

    readonly property bool focused: activeFocus
    activeFocusOnTab: true
    implicitWidth: content.implicitWidth + 48
    // The width that shows the whole label, however narrow the pill is now.
    readonly property real wholeWidth: label.implicitWidth + 48 + (glyph.visible ? glyph.width + content.spacing : 0)
    implicitHeight: 50
    Layout.fillWidth: true

    function run() {
        if (!pill.busy && pill.hasAction) pill.activated()
    }

    Rectangle {
        anchors.fill: parent
        radius: 25
        readonly property color fill: pill.danger ? TvLook.dangerColor : Theme.seedColor
        color: pill.focused ? (pill.primary || pill.danger ? fill : TvLook.alpha("white", 0.12))
                            : (pill.primary || pill.danger ? TvLook.alpha(fill, pill.chooser || pill.danger ? 0.85 : 0.3)
                                                           : TvLook.alpha("white", 0.06))
        Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
    }
    TvFocusFrame {
        anchors.fill: parent
        radius: 25
        focused: pill.focused
        borderColor: pill.chooser ? TvLook.focusBorder(Theme.seedColor) : "white"
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 10
        visible: !pill.busy
        Icon {
            id: glyph
            objectName: "tvPillIcon"
            visible: pill.icon.length > 0
            name: pill.icon
            size: 18
            color: label.color
            anchors.verticalCenter: parent.verticalCenter
        }
        TvText {
            id: label
            objectName: "tvPillLabel"
            // Cut with an ellipsis when the pill is narrower than the words.
            width: Math.min(implicitWidth, pill.width - 40 - (glyph.visible ? glyph.width + content.spacing : 0))
            text: pill.text
            elide: Text.ElideRight
            color: pill.primary || pill.danger || pill.focused ? "white" : TvLook.alpha("white", 0.7)
            font.pixelSize: 16
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    TvBusyRing {
        anchors.centerIn: parent
        visible: pill.busy
    }

    Keys.onPressed: (e) => {
        e.accepted = TvKeys.isOk(e.key) && !e.isAutoRepeat
        if (e.accepted) pill.run()
    }
    TapHandler { onTapped: pill.run() }
}
