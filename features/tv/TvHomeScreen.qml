import QtQuick

// The TV home screen's channel list in the ten-foot layout.
HomeScreen {
    objectName: "tvHomeScreen"
}
