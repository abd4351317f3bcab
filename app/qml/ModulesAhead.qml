import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T

// Never made: compiled as the program starts, so that the Qt Quick modules both interfaces
// import are loaded by the time either interface is compiled.
Item {}
