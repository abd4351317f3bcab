/*
 * Talks to the X server over Qt's own connection. Every public function first asks connection(),
 * which gives null on any other platform, and then returns without effect or with an empty value.
 * The functions that change a window flush, so the request leaves at once; those that read wait
 * for the server's reply, which is theirs to free.
 */
#include "host/linux/x11_window.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace oskelu::host::x11 {

namespace {

xcb_connection_t* connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  // The 0 asks the server to create the atom if it doesn't exist yet. Each call waits for a reply;
  // a failed one gives XCB_ATOM_NONE.
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

}  // namespace

bool available() { return connection() != nullptr; }

void moveTo(QWindow* window, QPoint physical) {
  xcb_connection_t* c = connection();
  if (!c || !window) return;
  // A negative position keeps its bits in the cast, and the server reads them as signed.
  const uint32_t values[] = {uint32_t(physical.x()), uint32_t(physical.y())};
  xcb_configure_window(c, xcb_window_t(window->winId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                       values);
  xcb_flush(c);
}

void setThemeVariant(QWindow* window, bool dark) {
  xcb_connection_t* c = connection();
  if (!c || !window) return;
  const QByteArray value = dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()),
                      atom(c, "_GTK_THEME_VARIANT"), atom(c, "UTF8_STRING"), 8,
                      uint32_t(value.size()), value.constData());
  xcb_flush(c);
}

QString themeVariant(QWindow* window) {
  xcb_connection_t* c = connection();
  if (!c || !window) return {};
  // The length counts units of four bytes, so at most 256 bytes are read.
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c,
      xcb_get_property(c, 0, xcb_window_t(window->winId()), atom(c, "_GTK_THEME_VARIANT"),
                       XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
      nullptr);
  QString out;
  if (r && r->format == 8)
    out = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r)),
                            xcb_get_property_value_length(r));
  std::free(r);
  return out;
}

QRect nativeGeometry(QWindow* window) {
  xcb_connection_t* c = connection();
  if (!c || !window) return {};
  const auto id = xcb_window_t(window->winId());
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
  if (!g) return {};
  // The geometry's own position is relative to the parent, which may be a window manager's frame,
  // so the corner is translated to the root.
  xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, g->root, 0, 0), nullptr);
  QRect rect;
  if (t) rect = QRect(t->dst_x, t->dst_y, g->width, g->height);
  std::free(t);
  std::free(g);
  return rect;
}

}  // namespace oskelu::host::x11
