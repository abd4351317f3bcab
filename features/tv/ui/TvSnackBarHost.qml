import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// The ten-foot snack bar: the window queue's message near the bottom, dark blue for
// notices, dark red for errors. A bar with an action ("Try again") takes the focus onto
// its action while it shows, so a remote can reach it: OK runs it, Back or an arrow
// hands the focus back to where it was; when the bar goes, the focus goes back too.
// Bars without an action never take the focus.
Item {
    id: host
    property QtObject queue
    // False while something else must keep the keys (a dialog, the full player).
    property bool canTakeFocus: true
    // The routes of the window: the top one takes the focus back when the item that had
    // it is gone.
    property Item pages
    // The full player is shown: the bar stands above its guide strip or transport bar.
    property bool overPlayer: false
    anchors.fill: parent
    z: 1000
    onQueueChanged: bar.take()

    readonly property bool hasAction: queue !== null && queue.actionLabel.length > 0
    readonly property bool offering: bar.showing && hasAction && canTakeFocus
    property Item returnTo: null
    // The user left this bar's action: it does not take the focus again while it shows.
    property bool declined: false

    onOfferingChanged: offering && !declined ? take() : giveBack()
    Connections {
        target: bar
        function onShowingChanged() { if (!bar.showing) host.declined = false }
    }

    function take() {
        const w = host.Window.window
        const current = w ? w.activeFocusItem : null
        if (current !== actionItem) returnTo = current
        actionItem.forceActiveFocus()
    }
    function giveBack() {
        if (!actionItem.activeFocus) return
        actionItem.focus = false
        if (returnTo && returnTo.visible) {
            returnTo.forceActiveFocus()
        } else if (pages) {
            for (let i = 0; i < pages.children.length; ++i) {
                const route = pages.children[i]
                if (route.isTop === true) route.forceActiveFocus()
            }
        }
        returnTo = null
    }

    Rectangle {
        id: bar
        objectName: "snackBar"
        readonly property bool showing: host.queue ? host.queue.showing : false
        // What the bar shows; kept while it fades out, so that it does not fade as an
        // empty bar of another colour.
        property string text
        property int kind: 0
        property string actionLabel
        function take() {
            if (!bar.showing) return
            bar.text = host.queue.text
            bar.kind = host.queue.kind
            bar.actionLabel = host.queue.actionLabel
        }
        Connections {
            target: host.queue
            function onCurrentChanged() { bar.take() }
        }
        Component.onCompleted: take()
        visible: opacity > 0
        opacity: showing ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: host.overPlayer ? TvLook.playerSnackMargin : 40
        width: Math.min(parent.width - 96, 760)
        height: Math.max(56, content.implicitHeight + 28)
        radius: 12
        color: bar.kind === 2 ? TvLook.errorColor : TvLook.noticeColor

        Row {
            id: content
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 20
            anchors.rightMargin: 12
            spacing: 16
            TvText {
                objectName: "snackBarText"
                horizontalAlignment: Text.AlignLeft
                width: content.width - (actionItem.visible ? actionItem.width + 16 : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: bar.text
                color: "white"
                font.pixelSize: 16
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            Item {
                id: actionItem
                objectName: "snackBarActionButton"
                // Over the page: while it has the keys the home leaves the focus alone.
                TvFocus.overPage: true
                readonly property bool focused: activeFocus
                visible: bar.actionLabel.length > 0
                width: action.implicitWidth + 32
                height: 40
                anchors.verticalCenter: parent.verticalCenter
                scale: focused ? TvLook.focusScale : 1
                Behavior on scale { NumberAnimation { duration: TvLook.animationMs } }
                Rectangle {
                    anchors.fill: parent
                    radius: 20
                    color: TvLook.alpha("white", actionItem.focused ? 0.22 : 0)
                    Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
                }
                TvFocusFrame {
                    anchors.fill: parent
                    radius: 20
                    focused: actionItem.focused
                    borderColor: "white"
                    idleBorderWidth: 1
                    idleBorderColor: TvLook.alpha("white", 0.4)
                }
                TvText {
                    id: action
                    objectName: "snackBarAction"
                    anchors.centerIn: parent
                    text: bar.actionLabel
                    color: "white"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
                TapHandler { onTapped: host.queue.triggerAction() }
                // Every key stops here: handed on, an arrow would move the focus by traversal.
                Keys.onPressed: (e) => {
                    e.accepted = true
                    if (e.isAutoRepeat) return
                    if (TvKeys.isOk(e.key)) {
                        host.queue.triggerAction()
                    } else if (TvKeys.isBack(e.key) || TvKeys.isArrow(e.key)) {
                        host.declined = true
                        host.giveBack()
                    }
                }
            }
        }
    }
}
