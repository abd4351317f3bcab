#pragma once
// Keys and storable values of the box store.
//
// A Value is one of the built-in kinds (null, integer, real, boolean, text, bytes,
// the four typed lists, a list of values, a map, an object list) or a custom value:
// a shared object of any C++ type, written by a registered TypeAdapter. Custom types
// carry a TypeInfo so that the registry can pick the adapter of the exact type or,
// failing that, of the first registered base type.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "store/kest_error.h"

namespace oskelu::store {

class KestObject;
class KestList;

// ---- Keys ---------------------------------------------------------------

// An integer key (0 to 4,294,967,295) or a text key (at most 255 UTF-8 bytes).
// Out-of-range keys can be built; the store refuses them before anything is written.
class Key {
 public:
  Key() : int_(0), isInt_(true) {}
  Key(int v) : int_(v), isInt_(true) {}
  Key(unsigned v) : int_(v), isInt_(true) {}
  Key(long long v) : int_(v), isInt_(true) {}
  Key(long v) : int_(v), isInt_(true) {}
  Key(unsigned long v) : int_(static_cast<int64_t>(v)), isInt_(true) {}
  Key(QString v) : int_(0), text_(std::move(v)), isInt_(false) {}
  Key(const char* v) : int_(0), text_(QString::fromUtf8(v)), isInt_(false) {}

  bool isInt() const { return isInt_; }
  bool isText() const { return !isInt_; }
  int64_t intKey() const { return int_; }
  const QString& textKey() const { return text_; }
  // Diagnostics and messages: the integer in decimal or the text itself.
  QString toString() const { return isInt_ ? QString::number(int_) : text_; }

  // Integers before texts; integers by value; texts by UTF-16 code units.
  friend bool operator<(const Key& a, const Key& b) {
    if (a.isInt_ != b.isInt_) return a.isInt_;
    if (a.isInt_) return a.int_ < b.int_;
    return a.text_ < b.text_;
  }
  friend bool operator==(const Key& a, const Key& b) {
    return a.isInt_ == b.isInt_ && (a.isInt_ ? a.int_ == b.int_ : a.text_ == b.text_);
  }
  friend bool operator!=(const Key& a, const Key& b) { return !(a == b); }

 private:
  int64_t int_ = 0;
  QString text_;
  bool isInt_;
};

// ---- Type tags of custom values -----------------------------------------

// Identity and derivation of a custom value type. `parent` is the base type whose
// adapter may write this type when it has none of its own; `toParent` converts a
// pointer to this type into a pointer to the parent subobject.
struct TypeInfo {
  QString name;
  const TypeInfo* parent = nullptr;
  void* (*toParent)(void*) = nullptr;
  bool universal = false;  // the dynamic type: every custom value belongs to it

  // Whether a value of this type belongs to `base` (is it or derives from it).
  bool belongsTo(const TypeInfo& base) const {
    if (base.universal) return true;
    for (const TypeInfo* t = this; t; t = t->parent)
      if (t == &base) return true;
    return false;
  }
};

QString demangledTypeName(const std::type_info& info);

// Specialise (or use OSKELU_KEST_TYPE / OSKELU_KEST_DERIVED_TYPE) to give a type a
// stable name or a base type.
template <class T>
struct KestTypeTraits {
  using Base = void;
  static QString name() { return demangledTypeName(typeid(T)); }
};

class Value;

template <class T>
const TypeInfo& kestType() {
  using Base = typename KestTypeTraits<T>::Base;
  static const TypeInfo info = [] {
    TypeInfo t;
    t.name = KestTypeTraits<T>::name();
    if constexpr (std::is_same_v<T, Value>) {
      t.universal = true;
    } else if constexpr (!std::is_void_v<Base>) {
      static_assert(std::is_base_of_v<Base, T>, "a kest base type must be a C++ base class");
      t.parent = &kestType<Base>();
      t.toParent = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
    }
    return t;
  }();
  return info;
}

#define OSKELU_KEST_TYPE(Type, Name)                        \
  template <>                                               \
  struct oskelu::store::KestTypeTraits<Type> {              \
    using Base = void;                                      \
    static QString name() { return QStringLiteral(Name); }  \
  };

#define OSKELU_KEST_DERIVED_TYPE(Type, Name, BaseType)      \
  template <>                                               \
  struct oskelu::store::KestTypeTraits<Type> {              \
    using Base = BaseType;                                  \
    static QString name() { return QStringLiteral(Name); }  \
  };

// ---- Internal custom types ------------------------------------------------

// An instant with microsecond resolution, UTC or local time.
struct DateTime {
  int64_t microsecondsSinceEpoch = 0;
  bool isUtc = false;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// A date-time that was stored without its zone flag; always local.
struct DateTimeWithoutTZ : DateTime {
  DateTimeWithoutTZ() = default;
  explicit DateTimeWithoutTZ(int64_t us) : DateTime{us, false} {}
};

// An integer of any size, as its decimal text (leading "-" for negatives).
struct BigInt {
  std::string decimal;
  friend bool operator==(const BigInt&, const BigInt&) = default;
};

}  // namespace oskelu::store

OSKELU_KEST_TYPE(oskelu::store::DateTime, "DateTime")
OSKELU_KEST_DERIVED_TYPE(oskelu::store::DateTimeWithoutTZ, "DateTimeWithoutTZ", oskelu::store::DateTime)
OSKELU_KEST_TYPE(oskelu::store::BigInt, "BigInt")
template <>
struct oskelu::store::KestTypeTraits<oskelu::store::Value> {
  using Base = void;
  static QString name() { return QStringLiteral("dynamic"); }
};

namespace oskelu::store {

// A shared object of a custom type. `object` is set when the type derives from
// KestObject, so that the key store can bind it to its box and key.
struct CustomValue {
  const TypeInfo* type = nullptr;
  std::shared_ptr<void> ptr;
  KestObject* object = nullptr;
  friend bool operator==(const CustomValue& a, const CustomValue& b) { return a.ptr == b.ptr; }
};

// ---- Values -----------------------------------------------------------------

class Value {
 public:
  enum class Kind : uint8_t {
    Null, Int, Double, Bool, Text, Bytes, IntList, DoubleList, BoolList, TextList, List, Map, ObjectList, Custom
  };
  using IntList = std::vector<int64_t>;
  using DoubleList = std::vector<double>;
  using BoolList = std::vector<bool>;
  using TextList = QStringList;
  using List = std::vector<Value>;
  using Map = std::vector<std::pair<Value, Value>>;  // entry order kept

  Value() = default;
  Value(std::nullptr_t) {}
  Value(int v) : v_(int64_t{v}) {}
  Value(long v) : v_(int64_t{v}) {}
  Value(long long v) : v_(int64_t{v}) {}
  Value(double v) : v_(v) {}
  Value(bool v) : v_(v) {}
  Value(QString v) : v_(std::move(v)) {}
  Value(const char* v) : v_(QString::fromUtf8(v)) {}
  Value(QByteArray v) : v_(std::move(v)) {}
  Value(IntList v) : v_(std::move(v)) {}
  Value(DoubleList v) : v_(std::move(v)) {}
  Value(BoolList v) : v_(std::move(v)) {}
  Value(TextList v) : v_(std::move(v)) {}
  Value(List v) : v_(std::move(v)) {}
  Value(Map v) : v_(std::move(v)) {}
  Value(std::shared_ptr<KestList> v) : v_(std::move(v)) {}

  // A custom value held by a shared object of type T.
  template <class T>
  static Value of(std::shared_ptr<T> object);
  // A custom value holding a copy of v (enumerations, small structs).
  template <class T>
  static Value custom(T v) { return of(std::make_shared<T>(std::move(v))); }
  static Value dateTime(int64_t microseconds, bool isUtc) { return custom(DateTime{microseconds, isUtc}); }
  static Value fromCustom(CustomValue c) {
    Value v;
    v.v_ = std::move(c);
    return v;
  }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::Null; }

  // Accessors of the built-in kinds; a value of another kind is a TypeError.
  int64_t toInt() const;
  double toDouble() const;
  bool toBool() const;
  const QString& toText() const;
  const QByteArray& toBytes() const;
  const IntList& toIntList() const;
  const DoubleList& toDoubleList() const;
  const BoolList& toBoolList() const;
  const TextList& toTextList() const;
  const List& toList() const;
  const Map& toMap() const;
  const std::shared_ptr<KestList>& toObjectList() const;
  const CustomValue& toCustom() const;

  // The custom object as T (its own type or a base of it), or nullptr.
  template <class T>
  std::shared_ptr<T> as() const;
  // Like as<T>, but a value of another type is a TypeError.
  template <class T>
  std::shared_ptr<T> to() const;

  // The name of the value's type, as named in error messages.
  QString typeName() const;
  // Diagnostics only: may contain whatever the value holds.
  QString toDebugString() const;

  // Deep equality; custom values are equal when they are the same object.
  friend bool operator==(const Value& a, const Value& b);
  friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

 private:
  std::variant<std::monostate, int64_t, double, bool, QString, QByteArray, IntList, DoubleList, BoolList, TextList,
               List, Map, std::shared_ptr<KestList>, CustomValue>
      v_;
};

void* upcastTo(const CustomValue& v, const TypeInfo& target);

template <class T>
Value Value::of(std::shared_ptr<T> object) {
  Value v;
  CustomValue c;
  c.type = &kestType<T>();
  if constexpr (std::is_base_of_v<KestObject, T>) c.object = static_cast<KestObject*>(object.get());
  c.ptr = std::move(object);
  v.v_ = std::move(c);
  return v;
}

template <class T>
std::shared_ptr<T> Value::as() const {
  if (kind() != Kind::Custom) return nullptr;
  const auto& c = std::get<CustomValue>(v_);
  void* p = upcastTo(c, kestType<T>());
  if (!p) return nullptr;
  return std::shared_ptr<T>(c.ptr, static_cast<T*>(p));
}

QString typeErrorText(const QString& actual, const QString& expected);

template <class T>
std::shared_ptr<T> Value::to() const {
  auto p = as<T>();
  if (!p) throw TypeError(typeErrorText(typeName(), kestType<T>().name));
  return p;
}

}  // namespace oskelu::store
