import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The favourites in their saved order: OK picks a row up, Up and Down carry it, OK drops
// it and saves the order. Back closes; moves not dropped are lost.
TvDialog {
    id: dialog
    objectName: "tvFavoriteOrderDialog"
    width: 420
    background: Rectangle { radius: 20; color: "#0D1428" }

    TvFavoriteOrderState {
        id: order
        services: dialog.services
        onFinished: (answer) => dialog.finish(answer)
    }
    onOpened: catcher.forceActiveFocus()

    contentItem: TvKeyCatcher {
        id: catcher
        focus: true
        handler: order
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight
        Column {
            id: column
            width: parent.width
            spacing: 10
            TvListDialogTitle {
                width: parent.width
                icon: "reorder"
                text: L10n.t.favoriteOrderTitle
                hint: order.rows.length > 0 ? L10n.t.favoriteOrderTvHint : ""
            }
            TvText {
                visible: order.rows.length === 0
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                text: L10n.t.noFavoritesYet
                color: TvLook.alpha("white", 0.7)
            }
            // The focused row stands at 30 % of the list's height, wherever it can.
            TvRowList {
                id: list
                objectName: "tvFavoriteList"
                visible: order.rows.length > 0
                // Reaches into the dialog's padding: room around the rows for the focused
                // one's look, which the list's clip would cut.
                readonly property real room: TvLook.focusRoom(parent.width)
                x: -room
                width: parent.width + 2 * room
                topMargin: room
                bottomMargin: room
                height: Math.min(contentHeight, 360) + 2 * room
                clip: true
                model: order.rows
                cursor: order.focusedIndex
                align: "place"
                placeAt: 0.3
                moveMs: 130
                delegate: TvListDialogRow {
                    required property var modelData
                    required property int index
                    readonly property bool picked: modelData.channelId === order.pickedUpId
                    objectName: "tvFavorite_" + index
                    width: list.width
                    sideInset: list.room
                    focused: index === order.focusedIndex
                    icon: picked ? "swap_vert" : "drag_handle"
                    iconColor: TvLook.alpha("white", 0.7)
                    text: modelData.title
                    textColor: "white"
                    fill: picked ? TvLook.alpha(Theme.seedColor, 0.35) : focused ? TvLook.alpha(Theme.seedColor, 0.3)
                                                                                 : TvLook.alpha("white", 0.05)
                    // The row being carried: a white border, the glow only while focused.
                    borderColor: picked ? "white" : TvLook.focusBorder(Theme.seedColor)
                    idleBorderColor: picked ? "white" : "transparent"
                    idleBorderWidth: picked ? 2.5 : 0
                }
            }
        }
    }
}
