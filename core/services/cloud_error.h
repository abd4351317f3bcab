#pragma once
// A failure of the cloud sign-in or document services. The code is the service's
// ("wrong-password", "requires-recent-login", "permission-denied", ...); what() holds
// it too, since screens look for codes in the text.
#include <QString>

#include <stdexcept>

namespace oskelu::core {

// The code of a document read whose reply was not a document (junk from a proxy, a cut
// body): the cloud sync says it in the user's language.
inline constexpr char kNotADocument[] = "not-a-document";

class CloudError : public std::runtime_error {
 public:
  CloudError(QString code, QString message)
      : std::runtime_error(QStringLiteral("[%1] %2").arg(code, message).toStdString()),
        code_(std::move(code)),
        message_(std::move(message)) {}
  const QString& code() const { return code_; }
  const QString& message() const { return message_; }

 private:
  QString code_;
  QString message_;
};

}  // namespace oskelu::core
