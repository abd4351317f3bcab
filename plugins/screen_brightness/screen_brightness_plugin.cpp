/*
 * Answers brightness calls from one optional number in memory. Setting fills it, resetting empties
 * it, and reading falls back to kSystemBrightness while it is empty.
 */
#include "plugins/screen_brightness/screen_brightness_plugin.h"

#include "engine/messenger.h"

#include <optional>

namespace oskelu::plugins::screen_brightness {

namespace {
class BrightnessPlugin : public engine::Plugin {
 public:
  void handle(const engine::MethodCall& call, engine::MethodReply reply) {
    if (call.method == QLatin1String("getApplicationBrightness")) {
      reply.success(value_.value_or(kSystemBrightness));
    } else if (call.method == QLatin1String("setApplicationBrightness")) {
      bool ok = false;
      const double v = call.arguments.toDouble(&ok);
      // Both ends are allowed. Written as a negated range because NaN makes both comparisons
      // false, where `v < 0.0 || v > 1.0` would let it pass.
      if (!ok || !(v >= 0.0 && v <= 1.0))  // also refuses NaN
        return reply.error(QStringLiteral("invalid-argument"),
                           QStringLiteral("Brightness must be a number from 0 to 1."));
      value_ = v;
      reply.success();
    } else if (call.method == QLatin1String("resetApplicationBrightness")) {
      value_.reset();
      reply.success();
    } else {
      reply.notImplemented();
    }
  }

 private:
  std::optional<double> value_;
};
}  // namespace

void registerWithRegistrar(engine::PluginRegistrar& registrar) {
  auto plugin = std::make_unique<BrightnessPlugin>();
  // Taken before the move below empties `plugin`; the object itself stays where it is, so the
  // handler's pointer still fits.
  BrightnessPlugin* p = plugin.get();
  registrar.messenger().setMethodHandler(
      QString::fromLatin1(kChannel),
      [p](const engine::MethodCall& call, engine::MethodReply reply) { p->handle(call, std::move(reply)); });
  registrar.addPlugin(std::move(plugin));
}

}  // namespace oskelu::plugins::screen_brightness
