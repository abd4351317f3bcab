import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The five channel orders, the current one focused and checked; answers the chosen
// order's index, or nothing on Back.
TvDialog {
    id: dialog
    objectName: "tvSortDialog"
    width: 420
    background: Rectangle { radius: 20; color: "#0D1428" }

    TvSortDialogState {
        id: sort
        current: dialog.props.current || 0
        onFinished: (answer) => dialog.finish(answer)
    }
    onOpened: catcher.forceActiveFocus()

    contentItem: TvKeyCatcher {
        id: catcher
        focus: true
        handler: sort
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight
        Column {
            id: column
            width: parent.width
            spacing: 12
            TvListDialogTitle { width: parent.width; icon: "sort"; text: L10n.t.sortChannels }
            Column {
                width: parent.width
                Repeater {
                    model: [["format_list_numbered", L10n.t.sortDefault], ["sort_by_alpha", "A \u2192 Z"],
                            ["sort_by_alpha", "Z \u2192 A"], ["star", L10n.t.sortFavoritesFirst],
                            ["reorder", L10n.t.sortCustom]]
                    TvListDialogRow {
                        required property var modelData
                        required property int index
                        objectName: "tvSort_" + index
                        width: parent.width
                        focused: index === sort.focusedIndex
                        selected: index === sort.current
                        icon: modelData[0]
                        text: modelData[1]
                        trailingIcon: selected ? "check" : ""
                        trailingColor: Theme.seedColor
                        onTapped: sort.choose(index)
                    }
                }
            }
        }
    }
}
