import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Ui

// The favourites of every playlist in the custom order: drag or Ctrl+arrows to move.
PageScaffold {
    id: page
    objectName: "favoriteOrderScreen"
    property QtObject state
    title: L10n.t.favoriteOrderTitle

    Text {
        objectName: "noFavoritesYet"
        horizontalAlignment: Text.AlignLeft
        anchors.centerIn: parent
        visible: page.state !== null && page.state.rows.count === 0
        text: L10n.t.noFavoritesYet
        font: Theme.bodyLarge
        color: Theme.onSurfaceVariant
    }
    ReorderList {
        objectName: "favoriteOrderList"
        anchors.fill: parent
        visible: page.state !== null && page.state.rows.count > 0
        model: page.state ? page.state.rows : null
        rowName: "favorite"
        onMoveRequested: function(from, to) { page.state.move(from, to) }
        rowContent: Text {
            horizontalAlignment: Text.AlignLeft
            // The row can go before this item's bindings when the list is torn down.
            readonly property var row: parent ? parent.row : null
            verticalAlignment: Text.AlignVCenter
            text: row ? row.title : ""
            font: Theme.bodyLarge
            color: Theme.onSurface
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
