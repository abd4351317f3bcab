import QtQuick

// Shows the dialogs that state classes ask for and hands back their answers. A dialog
// is a QML file of this module named after the request.
Item {
    id: host
    property QtObject services
    readonly property QtObject dialogs: services ? services.dialogs : null
    anchors.fill: parent

    Connections {
        target: host.dialogs
        function onRequested(id, name, props) {
            const component = Qt.createComponent(name + ".qml")
            if (component.status !== Component.Ready) {
                console.warn("Dialog", name, "cannot be shown:", component.errorString())
                host.dialogs.answer(id, undefined)
                return
            }
            const dialog = component.createObject(host, { props: props, services: host.services })
            // The keys go back where they were (Esc on the page beneath, ...).
            const focused = host.Window.activeFocusItem
            dialog.done.connect(function(value) {
                if (focused) focused.forceActiveFocus()
                host.dialogs.answer(id, value)
                dialog.destroy(1000)
            })
            dialog.open()
        }
    }
}
