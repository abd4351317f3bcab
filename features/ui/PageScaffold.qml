import QtQuick
import QtQuick.Layouts
import Oskelu.Ui

// A pushed page: an app bar with back button and title, the page's content below it.
// Esc and the back button pop the route.
Rectangle {
    id: page
    default property alias content: body.data
    property string title
    // A small line above the title, and buttons at the bar's end.
    property string overline
    property alias actions: actionRow.data
    property QtObject navigator
    property var routeProps
    property int routeKey
    color: Theme.scaffoldBackground
    Keys.onEscapePressed: page.navigator.remove(page.routeKey)

    Rectangle {
        id: bar
        width: parent.width
        height: 64
        color: Theme.appBarBackground
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 16
            spacing: 8
            IconButton {
                objectName: "backButton"
                iconName: "arrow_back"
                color: Theme.appBarForeground
                onClicked: page.navigator.remove(page.routeKey)
            }
            Column {
                Layout.fillWidth: true
                Text {
                    horizontalAlignment: Text.AlignLeft
                    visible: page.overline.length > 0
                    width: parent.width
                    text: page.overline
                    font: Theme.labelMedium
                    color: Theme.appBarForeground
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "pageTitle"
                    horizontalAlignment: Text.AlignLeft
                    width: parent.width
                    text: page.title
                    font: Theme.titleLarge
                    color: Theme.appBarForeground
                    elide: Text.ElideRight
                }
            }
            Row { id: actionRow; spacing: 4 }
        }
    }
    Item {
        id: body
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
