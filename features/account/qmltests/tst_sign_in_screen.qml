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

        function test_the_eye_shows_the_password() {
            const field = findChild(page, "passwordFieldInput")
            compare(field.echoMode, TextInput.Password)
            mouseClick(findChild(page, "obscureButton"))
            compare(field.echoMode, TextInput.Normal)
        }
    }
}
