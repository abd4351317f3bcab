import QtQuick
import QtTest
import Oskelu.App
import Oskelu.Testing

// The route view on the real navigator: what stays laid out under which route, and
// where the keyboard goes.
Item {
    id: root
    width: 640
    height: 480

    Navigator { id: nav }

    Component {
        id: page
        FocusScope {
            property QtObject navigator
            property var routeProps
            property int routeKey
        }
    }

    NavigatorView {
        id: view
        anchors.fill: parent
        navigator: nav
        pages: ({ home: page, player: page, playlists: page, playlistForm: page })
    }

    TestCase {
        name: "NavigatorView"
        when: windowShown

        function route(name) {
            for (let i = 0; i < view.children.length; ++i)
                if (view.children[i].objectName === "route_" + name) return view.children[i]
            return null
        }

        function init() {
            while (nav.pop()) {}
            if (nav.depth === 0) nav.push("home")
            tryVerify(() => route("home") !== null)
        }

        function test_visibility_data() {
            return [
                { tag: "non-opaque player keeps the home", push: [["player", false]], home: true },
                { tag: "opaque page hides the home", push: [["playlists", true]], home: false },
                { tag: "player over an opaque page", push: [["playlists", true], ["player", false]], home: false },
            ]
        }
        function test_visibility(data) {
            for (const [name, opaque] of data.push) nav.push(name, {}, opaque)
            const top = route(data.push[data.push.length - 1][0])
            verify(top !== null)
            verify(top.visible)
            compare(route("home").visible, data.home)
            if (data.push.length > 1) compare(route(data.push[0][0]).visible, true)
            nav.pop()
            if (data.push.length > 1) nav.pop()
            tryVerify(() => route("home").visible)
        }

        function test_keyboard_goes_to_the_top_page() {
            nav.push("player", {}, false)
            const player = route("player")
            tryVerify(() => player.page && player.page.activeFocus)
            verify(!route("home").enabled)
            nav.pop()
            tryVerify(() => route("home").page.activeFocus)
            verify(route("home").enabled)
        }

        function test_page_gets_its_props_and_size() {
            const key = nav.push("playlistForm", { editId: "pl-7" })
            const form = route("playlistForm")
            verify(form !== null)
            compare(form.page.routeProps.editId, "pl-7")
            compare(form.page.routeKey, key)
            compare(form.page.navigator, nav)
            compare(form.page.width, view.width)
            root.width = 500
            compare(form.page.width, 500)
            root.width = 640
        }

        SignalSpy { id: wanted; target: view; signalName: "pageWanted" }

        // A page named but not in yet (null): its route asks for it and waits, then is
        // built, sized and given the keys when it comes; a built page is not rebuilt.
        function test_route_waits_for_a_page_still_on_its_way() {
            const pages = view.pages
            view.pages = Object.assign({}, pages, { later: null })
            wanted.clear()
            const key = nav.push("later", { n: 3 })
            const waiting = route("later")
            verify(waiting !== null)
            compare(waiting.page, null)
            compare(wanted.count, 1)
            compare(wanted.signalArguments[0][0], "later")
            const home = route("home").page
            view.pages = Object.assign({}, pages, { later: page })
            verify(waiting.page !== null)
            compare(waiting.page.routeProps.n, 3)
            compare(waiting.page.routeKey, key)
            compare(waiting.page.width, view.width)
            tryVerify(() => waiting.page.activeFocus)
            compare(route("home").page, home)
            nav.pop()
            view.pages = pages
        }

        // Pages brought as they are asked for: the route is built within its push.
        function test_a_page_asked_for_is_built_at_once() {
            const pages = view.pages
            view.pages = Object.assign({}, pages, { later: null })
            const bring = () => { view.pages = Object.assign({}, pages, { later: page }) }
            view.pageWanted.connect(bring)
            nav.push("later", {})
            view.pageWanted.disconnect(bring)
            const r = route("later")
            verify(r.page !== null)
            tryVerify(() => r.page.activeFocus)
            nav.pop()
            view.pages = pages
        }
    }
}
