import QtQuick
import QtTest
import Oskelu.App
import Oskelu.Tv

// The TV edit field's look of its holder's text, and its keys: arrows go on to the
// traversal between fields; OK is taken.
Item {
    id: root
    width: 800
    height: 400

    TvTextHolder { id: nameText }
    TvTextHolder { id: secretText }

    TvFocusRoot {
        anchors.fill: parent
        focus: true
        Column {
            x: 40
            y: 40
            spacing: 20
            TvEditField {
                id: name
                width: 440
                focus: true
                holder: nameText
                label: "List name"
                hint: "e.g.: My TV"
                icon: "label"
            }
            TvEditField {
                id: secret
                width: 440
                holder: secretText
                label: "Password"
                hint: "your password"
                icon: "lock"
                obscure: true
            }
        }
    }

    TestCase {
        name: "TvEditField"
        when: windowShown

        function shown(field) { return findChild(field, "tvEditFieldText").text }

        function test_shows_the_hint_the_text_or_one_bullet_per_character() {
            nameText.text = ""
            secretText.text = ""
            compare(shown(name), "e.g.: My TV")
            compare(shown(secret), "your password")
            nameText.text = "News"
            secretText.text = "hunter"
            compare(shown(name), "News")
            compare(shown(secret), "••••••")
            secretText.text = "🔑ab"
            compare(shown(secret), "•••", "a character made of two UTF-16 units is one bullet")
        }

        function test_arrows_move_between_fields_and_ok_is_taken() {
            name.forceActiveFocus()
            tryVerify(() => name.activeFocus)
            keyClick(Qt.Key_Down)
            tryVerify(() => secret.activeFocus)
            keyClick(Qt.Key_Up)
            tryVerify(() => name.activeFocus)
            // Without the window's services OK opens nothing, and the field keeps the focus.
            keyClick(Qt.Key_Select)
            verify(name.activeFocus)
        }
    }
}
