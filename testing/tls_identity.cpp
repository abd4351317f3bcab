/*
 * Builds a self-signed certificate authority and a server certificate signed by it with OpenSSL,
 * then carries both certificates and the server's key into Qt's types as PEM text. Each
 * certificate is filled in first, given its extensions next and signed last, because the signature
 * covers everything before it. Failed checks throw std::runtime_error, and the unique_ptr aliases
 * free the OpenSSL objects on that path too.
 */
#include "testing/tls_identity.h"

#include <QHostAddress>
#include <QSslSocket>
#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace testing_support {
namespace {

// The free function is a template argument, so the deleter holds no state and needs no instance
// passed to the pointer.
template <auto Fn>
struct Deleter {
  template <typename T>
  void operator()(T* p) const { Fn(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using Names = std::unique_ptr<GENERAL_NAMES, Deleter<GENERAL_NAMES_free>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("tls identity: ") + what);
}

PKey makeKey() {
  PKey key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

// The issuer matters for values taken from its certificate, such as "keyid"; a self-signed
// certificate passes itself.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  // X509_add_ext stores a copy, so this one is still ours to free.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

Cert makeCert(EVP_PKEY* subjectKey, const char* commonName, X509* issuer) {
  Cert cert(X509_new());
  check(cert != nullptr, "certificate");
  // The field counts from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // With the top bit clear, the number needs no leading zero byte in DER and stays within 16
  // bytes.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // Back-dated a little so that clock skew between processes cannot matter.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), subjectKey);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // Without an issuer the certificate names itself, so its own subject must already be set here.
  X509* issuerCert = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(issuerCert));
  return cert;
}

void sign(X509* cert, EVP_PKEY* key) {
  check(X509_sign(cert, key, EVP_sha256()) > 0, "signing");
}

QByteArray certPem(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(bio.get(), cert) == 1, "certificate PEM");
  char* data = nullptr;
  long len = BIO_get_mem_data(bio.get(), &data);
  // The memory belongs to the BIO, so the bytes are copied before it is freed on return.
  return QByteArray(data, static_cast<qsizetype>(len));
}

QByteArray keyPem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  // No cipher is given, so the key is written unencrypted and Qt can read it without a passphrase.
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "key PEM");
  char* data = nullptr;
  long len = BIO_get_mem_data(bio.get(), &data);
  return QByteArray(data, static_cast<qsizetype>(len));
}

}  // namespace

TlsIdentity TlsIdentity::create(const QStringList& names) {
  const QStringList hostNames =
      names.isEmpty() ? QStringList{"127.0.0.1", "::1", "localhost"} : names;

  PKey caKey = makeKey();
  Cert ca = makeCert(caKey.get(), "Test CA", nullptr);
  addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Must be in place before the leaf is built: the leaf's "keyid" is copied from this identifier.
  addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  sign(ca.get(), caKey.get());

  PKey leafKey = makeKey();
  Cert leaf = makeCert(leafKey.get(), "test server", ca.get());
  addExtension(leaf.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(leaf.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
  addExtension(leaf.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  addExtension(leaf.get(), ca.get(), NID_authority_key_identifier, "keyid");
  QStringList san;
  for (const QString& n : hostNames) {
    QHostAddress ip;
    san << (ip.setAddress(n) ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + n;
  }
  addExtension(leaf.get(), ca.get(), NID_subject_alt_name, san.join(',').toLatin1().constData());
  sign(leaf.get(), caKey.get());

  TlsIdentity id;
  id.ca = QSslCertificate(certPem(ca.get()), QSsl::Pem);
  id.certificate = QSslCertificate(certPem(leaf.get()), QSsl::Pem);
  id.key = QSslKey(keyPem(leafKey.get()), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
  // Qt's constructors report unreadable PEM by a null object, not by throwing.
  check(!id.ca.isNull() && !id.certificate.isNull() && !id.key.isNull(), "Qt import");
  return id;
}

QSslConfiguration TlsIdentity::serverConfiguration() const {
  QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
  // The leaf comes first, followed by the certificate that signed it.
  conf.setLocalCertificateChain({certificate, ca});
  conf.setPrivateKey(key);
  // The server asks its clients for no certificate; how a client checks the server is unaffected.
  conf.setPeerVerifyMode(QSslSocket::VerifyNone);
  return conf;
}

}  // namespace testing_support
