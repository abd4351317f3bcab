/*
 * Turns the cloud options into a map of names to text and back, and gathers them from a file and
 * the environment. One table pairs each name with its member and every function here walks it, so
 * a new option needs a member and a row. fromEnvironment lets the environment overwrite the file's
 * entries in one map, then fromMap applies that map over the defaults.
 */
#include "core/services/cloud_config.h"

#include <QFile>

#include <nlohmann/json.hpp>

namespace oskelu::core {

namespace {

struct Field {
  const char* name;
  QString CloudConfig::*member;
};

constexpr Field kFields[] = {
    {"apiKey", &CloudConfig::apiKey},
    {"projectId", &CloudConfig::projectId},
    {"appId", &CloudConfig::appId},
    {"messagingSenderId", &CloudConfig::messagingSenderId},
    {"authDomain", &CloudConfig::authDomain},
    {"storageBucket", &CloudConfig::storageBucket},
    {"identityToolkitUrl", &CloudConfig::identityToolkitUrl},
    {"secureTokenUrl", &CloudConfig::secureTokenUrl},
    {"firestoreUrl", &CloudConfig::firestoreUrl},
    {"oauthClientId", &CloudConfig::oauthClientId},
    {"oauthClientSecret", &CloudConfig::oauthClientSecret},
    {"oauthAuthorizeUrl", &CloudConfig::oauthAuthorizeUrl},
    {"oauthTokenUrl", &CloudConfig::oauthTokenUrl},
};

}  // namespace

QVariantMap CloudConfig::toMap() const {
  QVariantMap map;
  for (const Field& f : kFields) map.insert(QString::fromLatin1(f.name), this->*f.member);
  return map;
}

CloudConfig CloudConfig::fromMap(const QVariantMap& map) {
  CloudConfig c;
  for (const Field& f : kFields) {
    const QString v = map.value(QString::fromLatin1(f.name)).toString();
    if (!v.isEmpty()) c.*f.member = v;
  }
  return c;
}

CloudConfig CloudConfig::fromEnvironment() {
  QVariantMap map;
  const QString file = qEnvironmentVariable("OSKELU_CLOUD_CONFIG");
  if (!file.isEmpty()) {
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) {
      // At most 1,048,576 bytes are read. The last argument of parse turns exceptions off, so
      // broken text yields a value that is not an object and ends in the warning.
      const QByteArray bytes = f.read(1 << 20);
      const auto json = nlohmann::json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
      if (json.is_object()) {
        for (const Field& field : kFields) {
          auto it = json.find(field.name);
          if (it != json.end() && it->is_string())
            map.insert(QString::fromLatin1(field.name), QString::fromStdString(it->get<std::string>()));
        }
      } else {
        qWarning("OSKELU_CLOUD_CONFIG does not hold a JSON object; it is ignored");
      }
    } else {
      qWarning("OSKELU_CLOUD_CONFIG names a file that cannot be read; it is ignored");
    }
  }
  for (const Field& f : kFields) {
    // "apiKey" becomes OSKELU_CLOUD_APIKEY, with no underscore between its words. An empty setting
    // does not clear the file's value.
    const QByteArray env = QByteArray("OSKELU_CLOUD_") + QByteArray(f.name).toUpper();
    const QString v = qEnvironmentVariable(env.constData());
    if (!v.isEmpty()) map.insert(QString::fromLatin1(f.name), v);
  }
  return fromMap(map);
}

}  // namespace oskelu::core
