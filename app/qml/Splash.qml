import QtQuick

// Shown while the application starts.
Rectangle {
    id: splash
    objectName: "splash"
    anchors.fill: parent
    color: "#141824"

    Image {
        objectName: "splashIcon"
        anchors.centerIn: parent
        width: 120
        height: 120
        source: "qrc:/Oskelu/App/assets/branding/oskelu_icon.png"
        sourceSize.width: 240
        sourceSize.height: 240
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }
}
