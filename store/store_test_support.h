#pragma once
// Records, adapters and helpers shared by the store's tests and benchmark.
#include <QByteArray>
#include <QCoroTask>
#include <exception>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/kest_object.h"
#include "store/type_adapter.h"

namespace oskelu::store::testing_records {

// A channel-like record, written as: u8 field count, then (u8 index, typed value).
struct Station : KestObject {
  QString id, title, url;
  std::optional<QString> group;
  bool favourite = false;
  std::optional<int64_t> number;
};

class StationAdapter : public TypeAdapter<Station> {
 public:
  explicit StationAdapter(int id = 2) : id_(id) {}
  int typeId() const override { return id_; }
  std::shared_ptr<Station> read(BinaryReader& r) const override {
    std::map<int, Value> f;
    const int n = r.readByte();
    for (int i = 0; i < n; ++i) {
      const int index = r.readByte();
      f[index] = r.read();
    }
    auto s = std::make_shared<Station>();
    s->id = f[0].toText();
    s->title = f[1].toText();
    s->url = f[2].toText();
    if (!f[3].isNull()) s->group = f[3].toText();
    s->favourite = f[4].isNull() ? false : f[4].toBool();
    if (!f[5].isNull()) s->number = f[5].toInt();
    return s;
  }
  void write(BinaryWriter& w, const Station& s) const override {
    w.writeByte(6);
    w.writeByte(0), w.write(s.id);
    w.writeByte(1), w.write(s.title);
    w.writeByte(2), w.write(s.url);
    w.writeByte(3), w.write(s.group ? Value(*s.group) : Value());
    w.writeByte(4), w.write(s.favourite);
    w.writeByte(5), w.write(s.number ? Value(static_cast<long long>(*s.number)) : Value());
  }

 private:
  int id_;
};

inline std::shared_ptr<Station> station(const QString& id, const QString& title = QStringLiteral("News")) {
  auto s = std::make_shared<Station>();
  s->id = id;
  s->title = title;
  s->url = QStringLiteral("http://example.test/live/") + id + QStringLiteral(".ts");
  s->group = QStringLiteral("General");
  s->number = 7;
  return s;
}

// The store's tasks have completed when they are returned; this takes the result
// (or rethrows the failure) without an event loop.
template <class T>
T awaitReady(QCoro::Task<T>&& task) {
  if (!task.isReady()) throw std::logic_error("store task still running");
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<T>, int, T>> out;
  auto runner = [&]() -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        out = 0;
      } else {
        out = co_await std::move(task);
      }
    } catch (...) {
      error = std::current_exception();
    }
  };
  auto done = runner();
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*out);
}

inline QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

}  // namespace oskelu::store::testing_records

OSKELU_KEST_TYPE(oskelu::store::testing_records::Station, "Station")
