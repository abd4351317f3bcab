/*
 * Names, reads, compares and prints the variant held by a Value. The accessors share one checked
 * lookup that gives a reference into the variant or throws a TypeError naming the actual and the
 * expected type. Custom objects are reached through upcastTo, which climbs the chain of TypeInfo
 * records; the header's as() and to() build on it.
 */
#include "store/value.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>

#include "store/frame.h"
#include "store/kest_list.h"

namespace oskelu::store {

// The demangler allocates its result with malloc, hence the free, which also accepts the null left
// by a failure. On failure the mangled name is used instead.
QString demangledTypeName(const std::type_info& info) {
  int status = 0;
  char* name = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
  QString out = QString::fromLatin1(status == 0 && name ? name : info.name());
  std::free(name);
  // Error texts name the type without its namespace.
  const int cut = out.lastIndexOf(QLatin1String("::"));
  // "oskelu::store::BigInt" becomes "BigInt". A template name stays whole, since its last "::" may
  // lie inside the brackets: cutting "a::Box<b::C>" would leave "C>".
  if (cut >= 0 && !out.contains(QLatin1Char('<'))) out = out.mid(cut + 2);
  return out;
}

QString typeErrorText(const QString& actual, const QString& expected) {
  return QStringLiteral("type '%1' is not a subtype of type '%2'").arg(actual, expected);
}

// Returns a pointer to the target's subobject, or nullptr when the type does not derive from it.
// The pointer owns nothing; as() pairs it with v.ptr to keep the object alive. For the universal
// target it is the stored pointer, unconverted.
void* upcastTo(const CustomValue& v, const TypeInfo& target) {
  void* p = v.ptr.get();
  if (target.universal) return p;
  for (const TypeInfo* t = v.type; t; t = t->parent) {
    // Types are matched by address, which works because kestType() keeps one static TypeInfo per
    // type.
    if (t == &target) return p;
    if (!t->toParent) return nullptr;
    // Converted at each step, because a base subobject can start at another address than the
    // object itself.
    p = t->toParent(p);
  }
  return nullptr;
}

namespace {
const char* kindName(Value::Kind k) {
  switch (k) {
    case Value::Kind::Null: return "Null";
    case Value::Kind::Int: return "int";
    case Value::Kind::Double: return "double";
    case Value::Kind::Bool: return "bool";
    case Value::Kind::Text: return "String";
    case Value::Kind::Bytes: return "Uint8List";
    case Value::Kind::IntList: return "List<int>";
    case Value::Kind::DoubleList: return "List<double>";
    case Value::Kind::BoolList: return "List<bool>";
    case Value::Kind::TextList: return "List<String>";
    case Value::Kind::List: return "List<dynamic>";
    case Value::Kind::Map: return "Map<dynamic, dynamic>";
    case Value::Kind::ObjectList: return "KestList";
    case Value::Kind::Custom: return "custom";
  }
  return "?";
}
}  // namespace

QString Value::typeName() const {
  // A custom value must have its type set by now: the pointer is followed unchecked.
  if (kind() == Kind::Custom) return std::get<CustomValue>(v_).type->name;
  return QString::fromLatin1(kindName(kind()));
}

// R must be exactly the stored alternative; nothing is converted. The reference points into the
// Value and ends with it or with its next assignment.
template <class R, class V>
static const R& getOr(const V& v, const Value& self, const char* expected) {
  if (auto p = std::get_if<R>(&v)) return *p;
  throw TypeError(typeErrorText(self.typeName(), QString::fromLatin1(expected)));
}

int64_t Value::toInt() const { return getOr<int64_t>(v_, *this, "int"); }
double Value::toDouble() const {
  // An integer is a number too.
  if (auto p = std::get_if<int64_t>(&v_)) return double(*p);
  return getOr<double>(v_, *this, "double");
}
bool Value::toBool() const { return getOr<bool>(v_, *this, "bool"); }
const QString& Value::toText() const { return getOr<QString>(v_, *this, "String"); }
const QByteArray& Value::toBytes() const { return getOr<QByteArray>(v_, *this, "Uint8List"); }
const Value::IntList& Value::toIntList() const { return getOr<IntList>(v_, *this, "List<int>"); }
const Value::DoubleList& Value::toDoubleList() const { return getOr<DoubleList>(v_, *this, "List<double>"); }
const Value::BoolList& Value::toBoolList() const { return getOr<BoolList>(v_, *this, "List<bool>"); }
const Value::TextList& Value::toTextList() const { return getOr<TextList>(v_, *this, "List<String>"); }
const Value::List& Value::toList() const { return getOr<List>(v_, *this, "List<dynamic>"); }
const Value::Map& Value::toMap() const { return getOr<Map>(v_, *this, "Map<dynamic, dynamic>"); }
const std::shared_ptr<KestList>& Value::toObjectList() const {
  return getOr<std::shared_ptr<KestList>>(v_, *this, "KestList");
}
const CustomValue& Value::toCustom() const { return getOr<CustomValue>(v_, *this, "custom"); }

// Kinds must match first, so the integer 1 and the real 1.0 differ. Maps are vectors of pairs, so
// the same entries in another order are unequal too.
bool operator==(const Value& a, const Value& b) {
  if (a.v_.index() != b.v_.index()) return false;
  switch (a.kind()) {
    case Value::Kind::Custom: {
      const auto& x = std::get<CustomValue>(a.v_);
      const auto& y = std::get<CustomValue>(b.v_);
      // Identity, not content: two calls of Value::dateTime with the same arguments give unequal
      // values.
      return x.ptr == y.ptr;
    }
    case Value::Kind::Double: {
      // Bitwise, so that NaN equals itself and a stored value compares equal to its read-back.
      double x = std::get<double>(a.v_), y = std::get<double>(b.v_);
      // The sign bit counts as well, so 0.0 and -0.0 are different values.
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    default:
      return a.v_ == b.v_;
  }
}

QString Value::toDebugString() const {
  switch (kind()) {
    case Kind::Null: return QStringLiteral("null");
    case Kind::Int: return QString::number(toInt());
    // 17 significant digits tell any two finite doubles apart; 0.1 prints as 0.10000000000000001.
    case Kind::Double: return QString::number(std::get<double>(v_), 'g', 17);
    case Kind::Bool: return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Text: return toText();
    case Kind::Custom: return "Instance of '" + typeName() + "'";
    default: return "[" + typeName() + "]";
  }
}

QString Frame::toString() const {
  if (deleted)
    return QStringLiteral("Frame.deleted(key: %1, length: %2)").arg(key.toString()).arg(length);
  return QStringLiteral("Frame(key: %1, value: %2, length: %3, offset: %4)")
      .arg(key.toString(), value.toDebugString())
      .arg(length)
      .arg(offset);
}

}  // namespace oskelu::store
