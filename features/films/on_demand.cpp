/*
 * Turns a caught exception into display text: empty for none, redacted for standard exceptions, a
 * fixed phrase for other types.
 */
#include "features/films/on_demand.h"

#include "core/services/redaction.h"

namespace oskelu::features {

QString failureText(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return core::redactText(QString::fromUtf8(e.what()));
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace oskelu::features
