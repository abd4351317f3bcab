/*
 * Answers one method on the channel: the argument is parsed as a URL, its scheme is checked
 * against a short list, and only then does it go to the desktop, whose answer becomes the reply.
 */
#include "plugins/url_launcher/url_launcher_plugin.h"

#include "engine/messenger.h"

#include <QDesktopServices>
#include <QUrl>

namespace oskelu::plugins::url_launcher {

void registerWithRegistrar(engine::PluginRegistrar& registrar) {
  registrar.messenger().setMethodHandler(
      QString::fromLatin1(kChannel), [](const engine::MethodCall& call, engine::MethodReply reply) {
        if (call.method != QLatin1String("openUrl")) return reply.notImplemented();
        // Strict parsing leaves a malformed address invalid instead of having Qt repair it, so the
        // check below refuses it.
        const QUrl url(call.arguments.toString(), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        // Outside text can end up here; never hand files or other programs' schemes to the desktop.
        if (!url.isValid() || url.isRelative() ||
            !(scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
              scheme == QLatin1String("mailto")))
          return reply.error(QStringLiteral("unsupported-url"),
                             QStringLiteral("Only web and mail addresses can be opened."));
        reply.success(QDesktopServices::openUrl(url));
      });
}

}  // namespace oskelu::plugins::url_launcher
