import QtQuick
import QtTest
import Oskelu.App

// The language sheet on a window too short for all its rows: it opens with the chosen
// language in view, whichever row that is.
Item {
    id: root
    width: 900
    height: 600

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
        property var languages: ["en", "pt", "es", "fr", "de", "it", "nl", "pl", "ru", "tr", "id", "hi", "ja", "ko",
                                 "zh", "ar"].map(c => ({ code: c, name: "Language " + c }))
        property bool versionLoading: false
        property string version: ""
        property bool pinSet: false
        function setLanguage(code) { languageCode = code }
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
        name: "LanguageSheet"
        when: windowShown

        function sheet() { return findChild(page, "languageSheet") }
        function list() { return findChild(page, "languageList") }
        // The row of `code` lies wholly inside the list's view.
        function inView(code) {
            const l = list()
            const row = findChild(l, "language_" + code)
            if (!row || !row.visible) return false
            const top = row.mapToItem(l, 0, 0).y
            return top >= 0 && top + row.height <= l.height
        }
        function openWith(code) {
            state.languageCode = code
            sheet().open()
            tryCompare(sheet(), "opened", true)
        }
        function cleanup() {
            sheet().close()
            tryCompare(sheet(), "visible", false)
        }

        function test_the_chosen_language_is_in_view_when_the_sheet_opens_data() {
            return [{ tag: "last", code: "ar" }, { tag: "middle", code: "ru" }, { tag: "system", code: "" }]
        }
        function test_the_chosen_language_is_in_view_when_the_sheet_opens(data) {
            openWith(data.code)
            verify(list().height < list().contentHeight, "the list scrolls")
            verify(inView(data.code || "system"), data.code)
        }

        function test_the_sheet_opens_on_a_choice_made_after_scrolling_back_up() {
            openWith("ar")
            list().contentY = 0
            sheet().close()
            tryCompare(sheet(), "visible", false)
            openWith("ar")
            verify(inView("ar"))
        }
    }
}
