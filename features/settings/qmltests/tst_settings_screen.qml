import QtQuick
import QtTest
import Oskelu.App

// What only the settings view decides: which rows show, which react while busy, and
// the dark switch held while the system decides.
Item {
    id: root
    width: 900
    height: 2400

    QtObject {
        id: state
        property bool refreshing: false
        property bool syncing: false
        property bool uploading: false
        property bool downloading: false
        property bool followSystem: false
        property bool darkMode: false
        property color seedColor: "#607D8B"
        property string languageCode: ""
        property string languageName: ""
        property var languages: [{ code: "de", name: "Deutsch" }]
        property bool versionLoading: true
        property string version: ""
        property bool pinSet: false
        property var calls: []
        function call(name) { calls = calls.concat([name]) }
        function refreshActivePlaylist() { call("refresh") }
        function toggleDarkMode() { call("dark") }
        function setFollowSystem(v) { call("follow " + v) }
        function syncUpload() { call("upload") }
        function syncDownload() { call("download") }
        function showParentalSetup() { call("setup") }
        function showChangePin() { call("change") }
        function showDisableParental() { call("disable") }
    }
    QtObject {
        id: account
        property bool loading: false
        property bool signedIn: false
        property string email: ""
        property string uid: ""
        property bool emailVerified: false
        property bool deleting: false
    }

    SettingsScreen {
        id: page
        anchors.fill: parent
        state: state
        account: account
    }

    TestCase {
        name: "SettingsScreen"
        when: windowShown

        function init() {
            state.calls = []
            state.refreshing = false
            state.syncing = false
            state.uploading = false
            state.downloading = false
            state.followSystem = false
            state.pinSet = false
            state.languageCode = ""
            account.signedIn = false
        }
        function row(name) { return findChild(page, name) }

        function test_dark_switch_is_held_while_following_the_system() {
            state.followSystem = true
            verify(!row("darkModeRowSwitch").enabled)
            mouseClick(row("darkModeRow"))
            compare(state.calls, [])
            state.followSystem = false
            verify(row("darkModeRowSwitch").enabled)
            mouseClick(row("darkModeRow"))
            compare(state.calls, ["dark"])
        }

        function test_busy_rows_show_a_spinner_and_ignore_taps() {
            state.refreshing = true
            state.syncing = true
            state.uploading = true
            verify(row("refreshPlaylistRowSpinner").visible)
            verify(row("uploadRowSpinner").visible)
            verify(!row("downloadRowSpinner").visible)
            mouseClick(row("refreshPlaylistRow"))
            mouseClick(row("uploadRow"))
            mouseClick(row("downloadRow"))
            compare(state.calls, [])
            state.refreshing = false
            state.syncing = false
            state.uploading = false
            verify(!row("refreshPlaylistRowSpinner").visible)
            mouseClick(row("refreshPlaylistRow"))
            mouseClick(row("downloadRow"))
            compare(state.calls, ["refresh", "download"])
        }

        // Each cloud row shows its own work; while either runs, neither reacts.
        function test_the_download_spins_on_its_own_row() {
            state.syncing = true
            state.downloading = true
            verify(row("downloadRowSpinner").visible)
            verify(!row("uploadRowSpinner").visible)
            mouseClick(row("uploadRow"))
            mouseClick(row("downloadRow"))
            compare(state.calls, [])
        }

        function test_parental_rows_follow_the_pin() {
            verify(!row("changePinRow").visible)
            verify(!row("disableParentalRow").visible)
            mouseClick(row("parentalRow"))
            compare(state.calls, ["setup"])
            state.pinSet = true
            verify(row("changePinRow").visible)
            verify(row("disableParentalRow").visible)
            mouseClick(row("parentalRow"))
            compare(state.calls, ["setup"], "a set PIN leaves the first row inert")
        }

        function test_language_and_account_rows() {
            compare(row("languageRowSubtitle").text, "System default")
            state.languageCode = "de"
            state.languageName = "Deutsch"
            compare(row("languageRowSubtitle").text, "Deutsch")
            verify(row("notLoggedInRow").visible)
            verify(!row("logoutRow").visible)
            account.signedIn = true
            account.email = "kim@example.com"
            verify(!row("notLoggedInRow").visible)
            verify(row("confirmEmailRow").visible)
            account.emailVerified = true
            verify(!row("confirmEmailRow").visible)
            verify(row("deleteAccountRow").visible)
        }
    }
}
