import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Ui

// The body of the films and series tabs: a search field, the category chips and the
// poster grid of what passes both.
Item {
    id: root
    property QtObject state
    property string prefix          // object names: "<prefix>Search", "<prefix>Grid", ...
    property string searchHint
    property string emptyText
    property string placeholderIcon
    property bool showRating: false
    signal opened(string itemId)

    BusyIndicator {
        objectName: root.prefix + "Loading"
        anchors.centerIn: parent
        running: visible
        visible: !!root.state && root.state.loading
    }
    Text {
        objectName: root.prefix + "Error"
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: !!root.state && root.state.errorText.length > 0
        text: root.state ? L10n.t.genericError(root.state.errorText) : ""
        font: Theme.bodyLarge
        color: Theme.error
    }

    Column {
        id: top
        visible: !!root.state && !root.state.loading && root.state.errorText.length === 0
        width: parent.width
        topPadding: 8
        spacing: 8
        TextField {
            id: search
            objectName: root.prefix + "Search"
            horizontalAlignment: Text.AlignLeft
            x: 8
            width: parent.width - 16
            text: root.state ? root.state.searchText : ""
            onTextEdited: root.state.searchText = text
            placeholderText: root.searchHint
            placeholderTextColor: Theme.onSurfaceVariant
            font: Theme.bodyLarge
            color: Theme.onSurface
            selectByMouse: true
            leftPadding: 44
            Icon { name: "search"; x: 12; anchors.verticalCenter: parent.verticalCenter }
            background: Rectangle {
                radius: 8
                color: Theme.textFieldFill
                border.width: search.activeFocus ? 2 : 1
                border.color: search.activeFocus ? Theme.primary : Theme.outline
            }
        }
        ListView {
            id: chips
            objectName: root.prefix + "Chips"
            width: parent.width
            height: 40
            orientation: ListView.Horizontal
            spacing: 6
            leftMargin: 8
            rightMargin: 8
            clip: true
            // Index 0 is "All"; the others are the category keys.
            model: root.state ? [""].concat(root.state.categories) : []
            delegate: AbstractButton {
                id: chip
                required property string modelData
                required property int index
                readonly property bool selected: root.state && root.state.category === modelData
                objectName: root.prefix + "Chip_" + (index === 0 ? "all" : modelData)
                height: 32
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                leftPadding: 12
                rightPadding: 12
                hoverEnabled: true
                onClicked: root.state.category = modelData
                contentItem: Text {
                    horizontalAlignment: Text.AlignLeft
                    text: chip.index === 0 ? L10n.t.all : chip.modelData
                    font: Theme.labelLarge
                    color: chip.selected ? Theme.onSecondaryContainer : Theme.chipLabel
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 8
                    color: chip.selected ? Theme.secondaryContainer : chip.hovered ? Theme.surfaceContainerHigh : Theme.chipBackground
                    border.width: chip.selected ? 0 : 1
                    border.color: Theme.chipBorder
                }
            }
        }
    }

    GridView {
        id: grid
        objectName: root.prefix + "Grid"
        visible: top.visible && count > 0
        anchors.top: top.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        topMargin: 8
        bottomMargin: 8
        leftMargin: 8
        clip: true
        model: root.state ? root.state.items : null
        // Three columns on a narrow window, more on a wide one (a column for every 168 px),
        // so that a row of posters shows whole with its names; 8 px between and around;
        // upright cells, 0.65 as wide as high, as posters are.
        readonly property int columns: Math.max(3, Math.floor((width - 8) / 168))
        readonly property real columnWidth: Math.floor((width - 8) / columns)
        cellWidth: columnWidth
        cellHeight: Math.round((columnWidth - 8) / 0.65) + 8
        ScrollBar.vertical: ScrollBar {}
        delegate: AbstractButton {
            id: card
            required property string itemId
            required property string name
            required property string cover
            required property string rating
            objectName: root.prefix + "Card_" + itemId
            width: grid.cellWidth - 8
            height: grid.cellHeight - 8
            hoverEnabled: true
            onClicked: root.opened(itemId)
            contentItem: Column {
                spacing: 4
                NetImage {
                    width: card.width
                    height: card.height - label.height - (ratingLine.visible ? ratingLine.height + 4 : 0) - 4
                    source: card.cover
                    decodeWidth: 320
                    radius: 8
                    fillMode: Image.PreserveAspectCrop
                    placeholderIcon: root.placeholderIcon
                    opacity: card.hovered ? 0.85 : 1
                }
                Text {
                    id: label
                    horizontalAlignment: Text.AlignLeft
                    width: card.width
                    text: card.name
                    font.family: Theme.bodyMedium.family
                    font.pixelSize: 11
                    color: Theme.onSurface
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
                Text {
                    id: ratingLine
                    horizontalAlignment: Text.AlignLeft
                    visible: root.showRating && card.rating.length > 0
                    text: "★ " + card.rating
                    font.family: Theme.bodyMedium.family
                    font.pixelSize: 10
                    color: "#FFC107"
                }
            }
            background: Item {}
        }
    }
    Text {
        objectName: root.prefix + "Empty"
        horizontalAlignment: Text.AlignLeft
        anchors.centerIn: grid
        visible: top.visible && grid.count === 0
        text: root.emptyText
        font: Theme.bodyLarge
        color: Theme.onSurfaceVariant
    }
}
