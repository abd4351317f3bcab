// Adapter registration and the choice of adapter for a value.
#include <gtest/gtest.h>

#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/frame_format.h"
#include "store/kest.h"
#include "store/store_log.h"
#include "store/store_test_support.h"

using namespace oskelu::store;

namespace {

struct Animal {
  int legs = 4;
  virtual ~Animal() = default;
};
struct Dog : Animal {};
struct Puppy : Dog {};

}  // namespace

// Each type names its direct base, so a Puppy belongs to Animal by way of Dog.
OSKELU_KEST_TYPE(Animal, "Animal")
OSKELU_KEST_DERIVED_TYPE(Dog, "Dog", Animal)
OSKELU_KEST_DERIVED_TYPE(Puppy, "Puppy", Dog)

namespace {

// One adapter for all three animals, under whatever id a test picks. Dog and Puppy add no fields,
// so a single byte of legs is the whole payload.
template <class T>
class Tagged : public TypeAdapter<T> {
 public:
  explicit Tagged(int id) : id_(id) {}
  int typeId() const override { return id_; }
  std::shared_ptr<T> read(BinaryReader& r) const override {
    auto v = std::make_shared<T>();
    v->legs = r.readByte();
    return v;
  }
  void write(BinaryWriter& w, const T& v) const override { w.writeByte(v.legs); }

 private:
  int id_;
};

// Value as the adapted type is what makes registration log its warning. The payload is empty
// because no test writes through this adapter.
struct DynamicAdapter : TypeAdapter<Value> {
  int typeId() const override { return 9; }
  std::shared_ptr<Value> read(BinaryReader&) const override { return std::make_shared<Value>(); }
  void write(BinaryWriter&, const Value&) const override {}
};

// Tells which adapter was chosen: the first byte written is its stored id, so an application
// adapter with typeId 5 shows as 37.
int typeByteFor(KestImpl& kest, const Value& v) {
  BinaryWriter w(&kest);
  w.write(v);
  return w.data()[0];
}

// The limits map to 0 + 32 = 32 and 223 + 32 = 255, the last slot of the table. One more would
// need slot 256, and -1 would land on 31, below the application ids.
TEST(TypeRegistry, ApplicationIdsAreShiftedBy32WithinTheirRange) {
  KestImpl kest;
  kest.registerAdapter(Tagged<Animal>(0));
  kest.registerAdapter(Tagged<Dog>(223));
  EXPECT_EQ(kest.findAdapterForTypeId(32)->adapter->typeId(), 0);
  EXPECT_EQ(kest.findAdapterForTypeId(255)->adapter->typeId(), 223);
  EXPECT_TRUE(kest.isAdapterRegistered(223));
  for (int bad : {224, -1}) {
    try {
      kest.registerAdapter(Tagged<Puppy>(bad));
      FAIL();
    } catch (const KestError& e) {
      EXPECT_EQ(e.message(), QStringLiteral("TypeId %1 not allowed.").arg(bad));
    }
  }
}

// Ids are unique per adapter, not per type. Dog is left without an adapter of its own, so its
// value is written through its base's, under 5 + 32 = 37.
TEST(TypeRegistry, DuplicateIdIsRefusedEvenForAnotherType) {
  KestImpl kest;
  kest.registerAdapter(Tagged<Animal>(5));
  try {
    kest.registerAdapter(Tagged<Dog>(5));
    FAIL();
  } catch (const KestError& e) {
    EXPECT_EQ(e.message(), "There is already a TypeAdapter for typeId 5.");
    EXPECT_EQ(e.toString(), "KestError: There is already a TypeAdapter for typeId 5.");
  }
  EXPECT_EQ(typeByteFor(kest, Value::custom(Dog{})), 37);  // still the Animal adapter
}

// Ids 1 and 2 are stored as 33 and 34. Dog and Animal get their own adapter in either order. Puppy
// has none, so order alone decides: with Animal registered first it gets 33, although Dog is the
// nearer base.
TEST(TypeRegistry, ExactTypeWinsThenFirstRegisteredBase) {
  for (bool baseFirst : {true, false}) {
    KestImpl kest;
    if (baseFirst) {
      kest.registerAdapter(Tagged<Animal>(1));
      kest.registerAdapter(Tagged<Dog>(2));
    } else {
      kest.registerAdapter(Tagged<Dog>(2));
      kest.registerAdapter(Tagged<Animal>(1));
    }
    EXPECT_EQ(typeByteFor(kest, Value::custom(Dog{})), 34);
    EXPECT_EQ(typeByteFor(kest, Value::custom(Animal{})), 33);
    EXPECT_EQ(typeByteFor(kest, Value::custom(Puppy{})), baseFirst ? 33 : 34);
  }
}

// These adapters are there in a new KestImpl without any registration, and their bytes are not
// shifted by 32.
TEST(TypeRegistry, InternalAdaptersFollowTheSameRule) {
  KestImpl kest;
  EXPECT_EQ(typeByteFor(kest, Value::custom(DateTimeWithoutTZ(0))), 16);
  EXPECT_EQ(typeByteFor(kest, Value::custom(DateTime{0, false})), 18);
  EXPECT_EQ(typeByteFor(kest, Value::custom(BigInt{"1"})), 17);
}

TEST(TypeRegistry, DynamicAdapterPrintsItsWarningAndStillRegisters) {
  KestImpl kest;
  QStringList lines;
  auto old = setStoreLogSink([&](const QString& l) { lines << l; });
  kest.registerAdapter(DynamicAdapter{});
  // The sink captures the local list by reference, so it must be put back before the test ends.
  setStoreLogSink(old);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith("Registering type adapters for dynamic type is must be avoided"));
  EXPECT_TRUE(kest.isAdapterRegistered(9));
}

// The record is built by hand: type byte 34 (typeId 2), a count of 4 fields, then pairs of index
// and value. The value under index 99 must still be consumed as a whole for the reader to stay
// aligned. No pair carries the group, so it stays unset.
TEST(TypeRegistry, RecordPayloadIgnoresUnknownFieldIndexes) {
  KestImpl kest;
  kest.registerAdapter(testing_records::StationAdapter());
  BinaryWriter w(&kest);
  w.writeByte(34);
  w.writeByte(4);
  w.writeByte(0), w.write("id1");
  w.writeByte(1), w.write("Title");
  w.writeByte(2), w.write("http://x");
  w.writeByte(99), w.write(Value(Value::IntList{1, 2}));
  const QByteArray bytes = w.toBytes();
  BinaryReader r(bytes, &kest);
  auto s = r.read().to<testing_records::Station>();
  EXPECT_EQ(s->id, "id1");
  EXPECT_EQ(s->url, "http://x");
  EXPECT_FALSE(s->group.has_value());
}

// After a reset id 1 is free again, so registering it does not hit the duplicate error. Byte 18
// lies below 32 and survives.
TEST(TypeRegistry, ResetForgetsApplicationAdaptersOnly) {
  KestImpl kest;
  kest.registerAdapter(Tagged<Animal>(1));
  kest.resetAdapters();
  EXPECT_FALSE(kest.isAdapterRegistered(1));
  EXPECT_NO_THROW(kest.registerAdapter(Tagged<Animal>(1)));
  EXPECT_EQ(typeByteFor(kest, Value::custom(DateTime{0, true})), 18);
}

}  // namespace
