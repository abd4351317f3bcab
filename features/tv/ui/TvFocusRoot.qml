import QtQuick
import Oskelu.Tv

// The root of a ten-foot key area: an arrow that no control under it took moves the
// focus to the nearest control in that direction (held arrows keep moving); a Back that
// no control took asks to go `back`. With `consumeAll` (a dialog) no key goes further.
FocusScope {
    id: root
    property bool consumeAll
    signal back()

    Keys.onPressed: (e) => {
        if (TvKeys.isArrow(e.key)) {
            e.accepted = TvKeys.moveFocus(root, e.key)
        } else if (TvKeys.isBack(e.key) && !e.isAutoRepeat) {
            e.accepted = true
            root.back()
        } else {
            e.accepted = false
        }
        if (root.consumeAll) e.accepted = true
    }
    Keys.onReleased: (e) => e.accepted = root.consumeAll
}
