// Fuzzes the frame and value reader: any input either parses or fails with one of
// the store's errors, never reads outside its buffer.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "store/binary_reader.h"
#include "store/kest.h"
#include "store/kest_aes_cipher.h"
#include "store/keystore.h"
#include "store/storage_backend.h"
#include "store/store_test_support.h"

using namespace oskelu::store;

namespace {
KestImpl& store() {
  static KestImpl* kest = [] {
    auto* k = new KestImpl();
    k->registerAdapter(testing_records::StationAdapter());
    return k;
  }();
  return *kest;
}
const KestAesCipher& cipher() {
  static KestAesCipher* c = new KestAesCipher(QByteArray(32, 'k'), [](uint8_t* iv) { std::fill(iv, iv + 16, 0); });
  return *c;
}

void parse(const uint8_t* data, size_t size, const KestCipher* c) {
  Keystore keystore;
  try {
    framesFromBytes(data, size, keystore, &store(), c);
  } catch (const KestError&) {
  } catch (const RangeError&) {
  } catch (const ArgumentError&) {
  } catch (const FormatError&) {
  } catch (const TypeError&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the mode so that one corpus covers all three readers.
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 0) {
    parse(data, size, nullptr);
  } else if (mode == 1) {
    parse(data, size, &cipher());
  } else {
    BinaryReader reader(data, size, &store());
    try {
      reader.read();
    } catch (const KestError&) {
    } catch (const RangeError&) {
    } catch (const ArgumentError&) {
    } catch (const FormatError&) {
    } catch (const TypeError&) {
    }
  }
  return 0;
}
