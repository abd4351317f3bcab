#include "plugins/video_output/video_output_plugin.h"

#include <QGuiApplication>
#include <QQuickWindow>

namespace oskelu::plugins::video_output {

bool usesOpenGl(QStringView platformName) {
  return platformName != u"offscreen" && platformName != u"minimal" && platformName != u"vnc";
}

void registerWithRegistrar(engine::PluginRegistrar&) {
  // libmpv's render API draws with OpenGL; other scene graphs could not show it.
  if (usesOpenGl(QGuiApplication::platformName())) QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

}  // namespace oskelu::plugins::video_output
