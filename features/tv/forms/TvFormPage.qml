import QtQuick
import QtQuick.Layouts
import Oskelu.Tv

// The frame of the ten-foot forms: a dark page with one centred column, 440 px wide,
// that scrolls when taller than the screen and keeps the focused control in view. The
// page's children go into the column.
FocusScope {
    id: page
    property QtObject navigator
    property var routeProps: ({})
    property int routeKey
    default property alias content: column.data

    Rectangle {
        anchors.fill: parent
        color: TvLook.pageColor
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.implicitHeight + 96
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        function reveal(item) {
            if (!item) return
            const r = item.mapToItem(column, 0, 0)
            const top = r.y + column.y - 24, bottom = r.y + column.y + item.height + 24
            if (top < contentY) contentY = Math.max(0, top)
            else if (bottom > contentY + height) contentY = Math.min(contentHeight - height, bottom - height)
        }
        Connections {
            target: page.Window.window
            function onActiveFocusItemChanged() {
                const item = page.Window.activeFocusItem
                for (let p = item; p; p = p.parent) if (p === column) { scroller.reveal(item); return }
            }
        }

        ColumnLayout {
            id: column
            width: Math.min(440, page.width - 48)
            x: (page.width - width) / 2
            y: 48
            spacing: 14
        }
    }
}
