#pragma once
// The account service emulator of the npm package firebase-tools (installed by
// scripts/setup.d/firebase.sh), run offline on free loopback ports with a demo project
// for as long as this object lives. Its test hooks read the mails it "sent".
#include <QList>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>

#include "testing/temp_dir.h"

namespace testing_support {

struct EmulatorOobCode {
  QString email;
  QString requestType;  // "VERIFY_EMAIL", "PASSWORD_RESET"
  QString oobCode;
  QString oobLink;
};

class AuthEmulator {
 public:
  static constexpr char kProjectId[] = "demo-oskelu";

  AuthEmulator() = default;
  ~AuthEmulator();
  AuthEmulator(const AuthEmulator&) = delete;
  AuthEmulator& operator=(const AuthEmulator&) = delete;

  // Empty when it answers; otherwise why not (the tool missing, no start in time).
  QString start();
  void stop();

  QString identityToolkitUrl() const;  // "http://127.0.0.1:<port>/identitytoolkit.googleapis.com"
  QString secureTokenUrl() const;
  QString baseUrl() const;  // "http://127.0.0.1:<port>"

  // Test hooks of the emulator.
  QList<EmulatorOobCode> oobCodes() const;
  // Follows an out-of-band link as the user's browser would (verifies the address).
  void click(const EmulatorOobCode& code) const;
  void deleteAllAccounts() const;
  // Disables (or enables) an account as the console would.
  void setDisabled(const QString& uid, bool disabled) const;

  // Whether it still runs, and the end of what it printed: for a failure message.
  QString describe() const;

  // Where the firebase command is expected.
  static QString toolPath();

  // How each start picks its ports (service, hub, logging, in that order); by default
  // freeLoopbackPort. Tests of this class use it to give away a port that is taken.
  void setPortPicker(std::function<quint16()> pick) { pickPort_ = std::move(pick); }

 private:
  QString startOnce();
  TempDir dir_;
  std::unique_ptr<QProcess> process_;
  quint16 port_ = 0;
  std::function<quint16()> pickPort_;
};

// A port that was free a moment ago on 127.0.0.1.
quint16 freeLoopbackPort();

}  // namespace testing_support
