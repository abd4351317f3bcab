import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Vod

// One film: backdrop, poster, facts, the play buttons, then the synopsis, cast and
// director (laid out in the language's direction).
Rectangle {
    id: page
    objectName: "filmDetails"
    property QtObject navigator
    property var routeProps
    property int routeKey
    property QtObject services
    color: Theme.scaffoldBackground
    focus: true
    Keys.onEscapePressed: page.navigator.remove(page.routeKey)

    FilmDetailsState {
        id: film
        filmId: page.routeProps ? page.routeProps.filmId || "" : ""
        services: page.services
    }

    component FactChip: Rectangle {
        property string icon
        property string label
        property color iconColor: Theme.onSurfaceVariant
        radius: 12
        color: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.08)
        width: chipRow.implicitWidth + 16
        height: chipRow.implicitHeight + 8
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 4
            Icon { name: icon; size: 13; color: iconColor; anchors.verticalCenter: parent.verticalCenter }
            Text { horizontalAlignment: Text.AlignLeft; text: label; font.family: Theme.bodyMedium.family; font.pixelSize: 12; color: Theme.onSurfaceVariant
                   anchors.verticalCenter: parent.verticalCenter }
        }
    }
    // Set to the start: inside LocaleDirected the start is the right in a right-to-left
    // language, whatever script the text itself is in.
    component Heading: Text {
        width: parent.width
        horizontalAlignment: Text.AlignLeft
        font.family: Theme.bodyMedium.family
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: Theme.primary
        topPadding: 12
    }
    component Body: Text {
        width: parent.width
        horizontalAlignment: Text.AlignLeft
        font.family: Theme.bodyMedium.family
        font.pixelSize: 13
        lineHeight: 1.4
        wrapMode: Text.Wrap
        color: Theme.onSurfaceVariant
    }

    Flickable {
        id: scroll
        anchors.fill: parent
        contentHeight: content.height + 24
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: content
            width: scroll.width
            Item { width: 1; height: 240 }
            Column {
                x: 16
                width: parent.width - 32
                topPadding: 16
                spacing: 12
                Row {
                    width: parent.width
                    spacing: 14
                    NetImage {
                        objectName: "filmPoster"
                        width: 100
                        height: 150
                        radius: 8
                        source: film.cover
                        decodeWidth: 200
                        fillMode: Image.PreserveAspectCrop
                        placeholderIcon: "movie"
                    }
                    Column {
                        width: parent.width - 114
                        spacing: 8
                        Text {
                            objectName: "filmName"
                            horizontalAlignment: Text.AlignLeft
                            width: parent.width
                            text: film.name
                            font.family: Theme.bodyMedium.family
                            font.pixelSize: 18
                            font.bold: true
                            wrapMode: Text.Wrap
                            color: Theme.onSurface
                        }
                        Flow {
                            width: parent.width
                            spacing: 8
                            FactChip { objectName: "ratingChip"; visible: film.hasRating; icon: "star"; iconColor: "#FFC107"; label: film.rating }
                            FactChip { objectName: "yearChip"; visible: film.year.length > 0; icon: "calendar_today"; label: film.year }
                            FactChip { objectName: "durationChip"; visible: film.duration.length > 0; icon: "timer"; label: film.duration }
                        }
                        Text {
                            horizontalAlignment: Text.AlignLeft
                            visible: film.genre.length > 0
                            width: parent.width
                            text: film.genre
                            font: Theme.bodySmall
                            color: Theme.onSurfaceVariant
                            wrapMode: Text.Wrap
                        }
                    }
                }
                RowLayout {
                    width: parent.width
                    spacing: 8
                    AppButton {
                        objectName: "watchButton"
                        Layout.fillWidth: true
                        iconName: "play_arrow"
                        text: film.hasResume ? L10n.t.continueFromPosition(film.resumeText) : L10n.t.watch
                        onClicked: film.play(false)
                    }
                    AppButton {
                        objectName: "watchFromStartButton"
                        visible: film.hasResume
                        kind: "outlined"
                        iconName: "replay"
                        text: L10n.t.watchFromStart
                        onClicked: film.play(true)
                    }
                }
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: film.loading
                    running: visible
                }
                LocaleDirected {
                    objectName: "filmAbout"
                    visible: !film.loading
                    width: parent.width
                    Column {
                        width: parent.width
                        spacing: 4
                        Heading { visible: film.plot.length > 0; text: L10n.t.synopsis }
                        Body { objectName: "filmPlot"; visible: film.plot.length > 0; text: film.plot }
                        Heading { visible: film.cast.length > 0; text: L10n.t.cast }
                        Body { visible: film.cast.length > 0; text: film.cast }
                        Heading { visible: film.director.length > 0; text: L10n.t.director }
                        Body { visible: film.director.length > 0; text: film.director }
                        Body { objectName: "noFilmDetails"; visible: !film.hasDetails; text: L10n.t.noAdditionalDetails; topPadding: 12 }
                    }
                }
            }
        }
    }

    // The header shrinks to a 56 px bar as the page scrolls and grows when pulled down.
    Item {
        id: header
        width: parent.width
        height: Math.max(56, 240 - scroll.contentY)
        clip: true
        Rectangle { anchors.fill: parent; color: "#121212" }
        Image {
            anchors.fill: parent
            source: NetImages.source(film.backdrop)
            sourceSize.width: 1280
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            visible: status === Image.Ready
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.87) }
            }
        }
        Rectangle {
            anchors.fill: parent
            color: Theme.appBarBackground
            opacity: header.height <= 56 ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 150 } }
        }
        RowLayout {
            anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 4; rightMargin: 16 }
            height: 56
            IconButton {
                objectName: "backButton"
                iconName: "arrow_back"
                color: header.height <= 56 ? Theme.appBarForeground : "white"
                onClicked: page.navigator.remove(page.routeKey)
            }
            Text {
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                visible: header.height <= 56
                text: film.name
                font: Theme.titleLarge
                color: Theme.appBarForeground
                elide: Text.ElideRight
            }
        }
    }
}
