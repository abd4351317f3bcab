import QtQuick
import QtQuick.Controls.Basic
import Oskelu.Ui

// An outlined text field with its label above and its error below; an icon at its start
// when named, and room at its end for a button laid over it.
Column {
    id: root
    property alias text: field.text
    property alias field: field
    property string label
    property string errorText
    property bool obscured: false
    property int maximumLength: 32767
    property int inputHints: Qt.ImhNone
    property string leadingIcon
    property real endSpace: 0
    signal accepted()
    spacing: 4

    Text {
        horizontalAlignment: Text.AlignLeft
        text: root.label
        font: Theme.bodySmall
        color: field.activeFocus ? Theme.primary : Theme.onSurfaceVariant
        width: root.width
        elide: Text.ElideRight
    }
    TextField {
        id: field
        objectName: root.objectName.length > 0 ? root.objectName + "Input" : ""
        horizontalAlignment: Text.AlignLeft
        width: root.width
        font: Theme.bodyLarge
        color: Theme.onSurface
        echoMode: root.obscured ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        maximumLength: root.maximumLength
        inputMethodHints: root.inputHints
        selectByMouse: true
        Accessible.name: root.label
        leftPadding: root.leadingIcon.length > 0 ? 44 : 12
        rightPadding: 12 + root.endSpace
        topPadding: 10
        bottomPadding: 10
        background: Rectangle {
            radius: 8
            color: "transparent"
            border.width: field.activeFocus ? 2 : 1
            border.color: root.errorText.length > 0 ? Theme.error
                        : field.activeFocus ? Theme.primary : Theme.outline
        }
        onAccepted: root.accepted()
        Icon {
            objectName: root.objectName.length > 0 ? root.objectName + "Icon" : ""
            visible: root.leadingIcon.length > 0
            name: root.leadingIcon
            size: 20
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            color: field.activeFocus ? Theme.primary : Theme.onSurfaceVariant
        }
    }
    Text {
        horizontalAlignment: Text.AlignLeft
        visible: root.errorText.length > 0
        text: root.errorText
        font: Theme.bodySmall
        color: Theme.error
        width: root.width
        wrapMode: Text.Wrap
    }
}
