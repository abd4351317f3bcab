/*
 * Joins the fields into one form body in the order given, with no leading or trailing separator.
 */
#pragma once
// application/x-www-form-urlencoded bodies, every value percent-encoded.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <initializer_list>
#include <utility>

namespace oskelu::core {

inline QByteArray formEncode(std::initializer_list<std::pair<const char*, QString>> fields) {
  QByteArray out;
  for (const auto& [name, value] : fields) {
    if (!out.isEmpty()) out += '&';
    // Names go in unencoded, so callers pass plain ones.
    out += name;
    out += '=';
    out += QUrl::toPercentEncoding(value);
  }
  return out;
}

}  // namespace oskelu::core
