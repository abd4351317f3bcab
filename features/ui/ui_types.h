#pragma once
// Makes the theme object the Theme singleton of the QML module Oskelu.Ui in one engine,
// so every themed control reads the same colours and fonts without being handed them.
class QObject;
class QQmlEngine;

namespace oskelu::ui {

void installTheme(QQmlEngine* engine, QObject* theme);

}  // namespace oskelu::ui
