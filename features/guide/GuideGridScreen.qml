import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Ui

// The all-channels guide: channel column, time header and the programme cells of a
// fixed eight-hour window. Rows are virtualised and recycled by the lists; a grid row
// draws all its programmes as one item.
PageScaffold {
    id: page
    objectName: "epgGridScreen"
    property QtObject state
    title: L10n.t.programGuide
    readonly property int columnWidth: 96
    readonly property int rowHeight: state ? state.rowHeight : 52
    readonly property int stripWidth: state ? state.contentWidth : 1920
    readonly property bool hasRows: state !== null && state.rows.count > 0
    // The rows come from a worker a moment after the page opens.
    readonly property bool ready: state !== null && state.ready
    property bool syncing: false
    // The strip's part in view: rows paint only near it.
    readonly property real viewX: strip.contentX
    readonly property real viewWidth: strip.width
    property bool scrolledToNow: false
    // The navigator focuses the page; the arrows belong to the strip, and what it does
    // not take (Esc) goes on up to the page.
    onActiveFocusChanged: if (activeFocus && hasRows) strip.forceActiveFocus()
    onHasRowsChanged: if (hasRows && activeFocus) strip.forceActiveFocus()

    function scrollToNow() {
        if (scrolledToNow || !hasRows || strip.width <= 0) return
        scrolledToNow = true
        strip.contentX = Math.max(0, Math.min(state.initialX, strip.contentWidth - strip.width))
    }
    // Only when the grid's first rows come with the page: guide data arriving later do not
    // scroll it.
    function settleScroll() { if (page.hasRows) page.scrollToNow(); else page.scrolledToNow = true }
    Component.onCompleted: if (ready) Qt.callLater(settleScroll)
    onReadyChanged: if (ready) Qt.callLater(settleScroll)

    Text {
        objectName: "noEpgForPlaylist"
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: page.ready && !page.hasRows
        text: L10n.t.noEpgForPlaylist
        font: Theme.bodyLarge
        color: Theme.onSurfaceVariant
    }

    Item {
        anchors.fill: parent
        visible: page.hasRows

        Flickable {
            id: header
            x: page.columnWidth + 1
            width: parent.width - x
            height: 28
            clip: true
            interactive: false
            contentWidth: page.stripWidth
            contentX: strip.contentX
            Repeater {
                model: page.state ? page.state.headerLabels : []
                Text {
                    horizontalAlignment: Text.AlignLeft
                    required property int index
                    required property string modelData
                    x: index * 120
                    y: 4
                    text: modelData
                    font: Theme.labelSmall
                    color: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.6)
                }
            }
        }
        Rectangle { y: 28; width: parent.width; height: 1; color: Theme.dividerColor }
        Rectangle { x: page.columnWidth; y: 29; width: 1; height: parent.height - 29; color: Theme.dividerColor }

        ListView {
            id: channelColumn
            objectName: "gridChannelColumn"
            y: 29
            width: page.columnWidth
            height: parent.height - y
            clip: true
            model: page.state ? page.state.rows : null
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            onContentYChanged: if (!page.syncing) { page.syncing = true; rows.contentY = contentY; page.syncing = false }
            delegate: Item {
                required property string title
                required property string logo
                width: page.columnWidth
                height: page.rowHeight
                NetImage {
                    id: logoBox
                    x: 4
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    radius: 4
                    source: logo
                    decodeWidth: 96
                    placeholderIcon: "tv"
                }
                Text {
                    horizontalAlignment: Text.AlignLeft
                    anchors.left: logoBox.right
                    anchors.leftMargin: 5
                    anchors.right: parent.right
                    anchors.rightMargin: 2
                    anchors.verticalCenter: parent.verticalCenter
                    text: title
                    font.pixelSize: 10
                    font.family: Theme.bodySmall.family
                    color: Theme.onSurface
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }

        Flickable {
            id: strip
            objectName: "gridStrip"
            x: page.columnWidth + 1
            y: 29
            width: parent.width - x
            height: parent.height - y
            clip: true
            contentWidth: page.stripWidth
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            // Takes the keys: Esc closes the page, the arrows scroll.
            focus: true
            Keys.onLeftPressed: contentX = Math.max(0, contentX - 120)
            Keys.onRightPressed: contentX = Math.min(contentWidth - width, contentX + 120)
            Keys.onUpPressed: rows.contentY = Math.max(0, rows.contentY - page.rowHeight)
            Keys.onDownPressed: rows.contentY = Math.min(Math.max(0, rows.contentHeight - rows.height), rows.contentY + page.rowHeight)
            onWidthChanged: if (!page.scrolledToNow) page.scrollToNow()
            ScrollBar.horizontal: ScrollBar { }

            ListView {
                id: rows
                objectName: "gridRows"
                width: page.stripWidth
                height: strip.height
                clip: true
                model: page.state ? page.state.rows : null
                boundsBehavior: Flickable.StopAtBounds
                cacheBuffer: 0
                reuseItems: true
                onContentYChanged: if (!page.syncing) { page.syncing = true; channelColumn.contentY = contentY; page.syncing = false }
                ScrollBar.vertical: ScrollBar { }
                delegate: GuideGridRow { grid: page }
            }
            Rectangle {
                objectName: "nowLine"
                visible: page.state !== null && page.state.nowX >= 0
                x: page.state ? page.state.nowX : 0
                width: 2
                height: strip.height
                color: "#e53935"
            }
        }
    }
}
