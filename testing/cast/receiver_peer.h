#pragma once
// Runs testing/cast/receiver.js (a cast receiver on the npm package castv2)
// with a certificate made for the test, and lets the test script it and read
// what it received.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

namespace testing_support {

class ReceiverPeer {
 public:
  using Json = nlohmann::ordered_json;

  // launchMode: "apps" answers LAUNCH with a running application, "empty" with
  // none, "silent" not at all.
  explicit ReceiverPeer(const QString& launchMode = QStringLiteral("apps"));
  ~ReceiverPeer();

  // Why the peer cannot run here (empty when it started).
  const QString& unavailable() const { return unavailable_; }
  int port() const { return port_; }

  void command(const Json& command);
  // Messages received so far, each {sourceId, destinationId, namespace, data}.
  std::vector<Json> received();
  // Waits until `count` messages arrived; returns whether they did.
  bool waitForReceived(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
  bool waitForEvent(const std::string& event, std::chrono::milliseconds limit = std::chrono::seconds(10));
  int events(const std::string& event);

 private:
  void readLines();

  QTemporaryDir dir_;
  QProcess process_;
  QString unavailable_;
  int port_ = 0;
  std::vector<Json> lines_;
  QByteArray partial_;
};

}  // namespace testing_support
