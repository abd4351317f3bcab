#pragma once
// A throw-away certificate authority and a server certificate signed by it, made
// at test time so that no key material lives in the repository.
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStringList>

namespace testing_support {

struct TlsIdentity {
  QSslCertificate ca;           // what a client must trust
  QSslCertificate certificate;  // the server's leaf, signed by `ca`
  QSslKey key;                  // the leaf's private key

  // Leaf valid for 127.0.0.1, ::1 and localhost unless other names are given
  // (entries that parse as an IP address become IP SANs). Throws std::runtime_error.
  static TlsIdentity create(const QStringList& names = {});

  // Server-side configuration presenting the leaf with its chain.
  QSslConfiguration serverConfiguration() const;
};

}  // namespace testing_support
