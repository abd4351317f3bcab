import QtQuick

// Lays out the navigator's routes, oldest first. A route stays built and shown while
// no opaque route is above it. `pages` maps a route's name to its Component; every
// page declares `navigator`, `routeProps` and `routeKey`, set as it is made.
Item {
    id: view
    property QtObject navigator
    property var pages: ({})

    Repeater {
        model: view.navigator
        delegate: FocusScope {
            id: route
            required property string name
            required property var props
            required property bool shown
            required property bool isTop
            required property int routeKey
            property Item page
            objectName: "route_" + name
            width: view.width
            height: view.height
            visible: shown
            enabled: isTop
            focus: isTop
            Component.onCompleted: {
                const component = view.pages[name]
                if (!component) {
                    console.warn("No page for route", name)
                    return
                }
                page = component.createObject(route, { navigator: view.navigator, routeProps: props, routeKey: routeKey,
                                                       width: Qt.binding(() => route.width),
                                                       height: Qt.binding(() => route.height) })
                if (isTop) page.forceActiveFocus()
            }
            onIsTopChanged: if (isTop && page) page.forceActiveFocus()
        }
    }
}
