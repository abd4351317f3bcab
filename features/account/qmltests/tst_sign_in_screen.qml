import QtQuick
import QtTest
import Oskelu.App

// The sign-in view: the confirmation shows in registration mode only, and everything
// that starts a request is disabled while one runs.
Item {
    id: root
    width: 800
    height: 800

    QtObject {
        id: state
        property bool isLogin: true
        property bool loading: false
        property bool obscurePassword: true
        property string email: ""
        property string password: ""
        property string confirmation: ""
        property string emailError: ""
        property string passwordError: ""
        property string confirmationError: ""
        signal closed()
        function switchMode() { isLogin = !isLogin }
        function toggleObscure() { obscurePassword = !obscurePassword }
    }

    SignInScreen {
        id: page
        anchors.fill: parent
        state: state
    }

    TestCase {
        name: "SignInScreen"
        when: windowShown

        function test_modes_and_busy() {
            verify(!findChild(page, "confirmField").visible)
            verify(findChild(page, "forgotPasswordButton").visible)
            mouseClick(findChild(page, "switchModeButton"))
            verify(findChild(page, "confirmField").visible)
            verify(!findChild(page, "forgotPasswordButton").visible)
            compare(findChild(page, "submitButton").text, "Register")

            state.loading = true
            for (const name of ["googleButton", "submitButton", "switchModeButton"])
                verify(!findChild(page, name).enabled, name)
            state.loading = false
            verify(findChild(page, "submitButton").enabled)
        }

        function test_the_fields_carry_their_icons_before_the_text() {
            state.isLogin = false
            const icons = { emailField: "email", passwordField: "lock", confirmField: "lock" }
            for (const field in icons) {
                const icon = findChild(page, field + "Icon")
                verify(icon && icon.visible, field)
                compare(icon.name, icons[field])
                const input = findChild(page, field + "Input")
                verify(input.leftPadding >= icon.x + icon.width, field + ": the text starts after the icon")
            }
            // The eye keeps clear of the password's text.
            const password = findChild(page, "passwordFieldInput")
            const eye = findChild(page, "obscureButton")
            verify(password.width - password.rightPadding <= eye.x + 1)
            state.isLogin = true
        }

        function test_the_eye_shows_the_password() {
            const field = findChild(page, "passwordFieldInput")
            compare(field.echoMode, TextInput.Password)
            mouseClick(findChild(page, "obscureButton"))
            compare(field.echoMode, TextInput.Normal)
        }
    }
}
