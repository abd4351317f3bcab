// Helper of the crash test: writes whole batches to an encrypted box until it is
// killed, and reports each batch on stdout once the store has acknowledged it.
//
//   store_crash_writer <folder> <key in hex> <keys per batch>
// Every batch gives every key the value "<batch number>:<key>:<padding>"; the first
// batch number is one past the one the box holds.
#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

#include "store/kest.h"
#include "store/kest_aes_cipher.h"

using namespace oskelu::store;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 4) return 2;
  KestImpl kest;
  kest.init(QString::fromLocal8Bit(argv[1]));
  const QByteArray key = QByteArray::fromHex(argv[2]);
  const int keys = atoi(argv[3]);
  auto box = kest.openBoxNow<Value>("crash", std::make_shared<KestAesCipher>(key));
  long long batch = 0;
  if (auto v = box->get(0)) batch = v->toText().section(QLatin1Char(':'), 0, 0).toLongLong();
  const QString padding(120, QLatin1Char('x'));
  for (;;) {
    ++batch;
    std::vector<std::pair<Key, Value>> entries;
    entries.reserve(size_t(keys));
    for (int k = 0; k < keys; ++k)
      entries.emplace_back(k, QStringLiteral("%1:%2:%3").arg(batch).arg(k).arg(padding));
    box->putAllNow(std::move(entries));
    const QByteArray line = QByteArray::number(batch) + '\n';
    if (::write(STDOUT_FILENO, line.constData(), size_t(line.size())) != line.size()) return 3;
  }
}
