import QtQuick
import Oskelu.L10n

// The one place content follows the language's direction; the rest of the
// interface stays left to right whatever the language.
Item {
    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
    LayoutMirroring.enabled: L10n.isRtl
    LayoutMirroring.childrenInherit: true
}
