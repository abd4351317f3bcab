import QtQuick

// Lays out the navigator's routes, oldest first. A route stays built and shown while
// no opaque route is above it. `pages` maps a route's name to its Component, or to null
// while that page is still on its way: a route pushed meanwhile asks for it
// (`pageWanted`) and is built once it comes. Every page declares `navigator`,
// `routeProps` and `routeKey`, set as it is made.
Item {
    id: view
    property QtObject navigator
    property var pages: ({})
    // A route needs a page named in `pages` that is not in yet: whoever brings the pages
    // may finish them at once.
    signal pageWanted(string name)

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
            function build() {
                let component = view.pages[name]
                if (!component && name in view.pages) {
                    view.pageWanted(name)
                    if (page) return  // built as the pages came
                    component = view.pages[name]
                }
                if (!component) {
                    if (!(name in view.pages)) console.warn("No page for route", name)
                    return
                }
                page = component.createObject(route, { navigator: view.navigator, routeProps: props, routeKey: routeKey,
                                                       width: Qt.binding(() => route.width),
                                                       height: Qt.binding(() => route.height) })
                if (isTop) page.forceActiveFocus()
            }
            Component.onCompleted: build()
            Connections {
                target: view
                enabled: !route.page
                function onPagesChanged() { route.build() }
            }
            onIsTopChanged: if (isTop && page) page.forceActiveFocus()
        }
    }
}
