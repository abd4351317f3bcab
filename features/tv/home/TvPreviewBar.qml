import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The loaded channel above the content: its picture (the one video surface, shared with
// the full player), its name, the time, and the programme now and next. OK or a tap on
// the picture opens the full player. No timer: the clock and the programme change when
// the guide, the player or the focus do.
Item {
    id: bar
    objectName: "tv-preview"
    TvFocus.node: TvFocus.PreviewNode
    property QtObject home
    property color ink
    readonly property bool lit: activeFocus
    height: 148
    activeFocusOnTab: true
    onLitChanged: info.refresh()

    TvChannelNow {
        id: info
        services: bar.home ? bar.home.services : null
        followPlayer: true
    }

    Rectangle {
        anchors.fill: parent
        color: bar.lit ? TvLook.alpha(Theme.seedColor, 0.16) : "transparent"
        Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 3
        color: TvLook.focusBorder(Theme.seedColor)
        opacity: bar.lit ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: TvLook.animationMs } }
    }
    Rectangle {
        id: box
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        width: 232
        radius: 10
        color: "black"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)
        clip: true
        Media3Video {
            id: video
            objectName: "tvPreviewVideo"
            anchors.fill: parent
            anchors.margins: 1
            key: Media3.sharedVideoKey
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 24
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.7) }
            }
            Icon {
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                name: "fullscreen"
                size: 16
                color: "white"
            }
        }
        TapHandler { onTapped: bar.home.openPreview() }
    }
    Column {
        anchors.left: box.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.top: parent.top
        anchors.topMargin: 14
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        spacing: 8
        Row {
            width: parent.width
            spacing: 10
            Item {
                visible: info.logo !== ""
                width: 30
                height: 30
                anchors.verticalCenter: parent.verticalCenter
                Image {
                    id: logo
                    anchors.fill: parent
                    source: NetImages.source(info.logo)
                    sourceSize.width: 96
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                }
                Icon {
                    anchors.centerIn: parent
                    visible: logo.status === Image.Error
                    name: "tv"
                    size: 22
                    color: TvLook.alpha(bar.ink, 0.4)
                }
            }
            TvText {
                horizontalAlignment: Text.AlignLeft
                objectName: "tvPreviewTitle"
                width: parent.width - clock.width - (info.logo !== "" ? 40 : 0) - 10
                anchors.verticalCenter: parent.verticalCenter
                text: info.known ? info.title : (bar.home ? bar.home.playerTitle : "")
                elide: Text.ElideRight
                color: bar.ink
                font.pixelSize: 22
                font.weight: Font.Bold
            }
            TvText {
                id: clock
                objectName: "tvPreviewClock"
                anchors.verticalCenter: parent.verticalCenter
                text: info.clock
                color: TvLook.alpha(bar.ink, 0.6)
                font.pixelSize: 16
            }
        }
        TvText {
            horizontalAlignment: Text.AlignLeft
            objectName: "tvPreviewGroup"
            visible: !info.hasNow
            width: parent.width
            text: info.group
            elide: Text.ElideRight
            color: TvLook.alpha(bar.ink, 0.6)
            font.pixelSize: 15
        }
        Row {
            visible: info.hasNow
            width: parent.width
            spacing: 8
            Rectangle {
                width: liveText.implicitWidth + 10
                height: liveText.implicitHeight + 4
                radius: 4
                color: "#E53935"
                anchors.verticalCenter: parent.verticalCenter
                TvText {
                    id: liveText
                    anchors.centerIn: parent
                    text: L10n.t.live
                    color: "white"
                    font.pixelSize: 11
                    font.weight: Font.Bold
                }
            }
            TvText {
                horizontalAlignment: Text.AlignLeft
                objectName: "tvPreviewNow"
                width: parent.width - liveText.implicitWidth - 18
                anchors.verticalCenter: parent.verticalCenter
                text: info.nowTitle
                elide: Text.ElideRight
                color: bar.ink
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
        }
        Rectangle {
            visible: info.hasNow
            width: parent.width
            height: 3
            radius: 1.5
            color: TvLook.alpha(bar.ink, 0.12)
            Rectangle {
                width: parent.width * info.nowProgress
                height: parent.height
                radius: 1.5
                color: Theme.seedColor
            }
        }
        Row {
            visible: info.hasNext
            width: parent.width
            spacing: 4
            TvText {
                id: upNext
                text: L10n.t.upNext
                color: TvLook.alpha(bar.ink, 0.6)
                font.pixelSize: 14
            }
            TvText {
                horizontalAlignment: Text.AlignLeft
                objectName: "tvPreviewNext"
                width: parent.width - upNext.implicitWidth - nextStart.implicitWidth - 8
                text: info.nextTitle
                elide: Text.ElideRight
                color: TvLook.alpha(bar.ink, 0.8)
                font.pixelSize: 14
            }
            TvText {
                id: nextStart
                text: info.nextStart
                color: TvLook.alpha(bar.ink, 0.6)
                font.pixelSize: 14
            }
        }
    }
}
