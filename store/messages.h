/*
 * Holds the wording of the store's errors, warnings and log lines. Fixed texts are constant char
 * arrays; those that name a box, key, type or cause come from small functions that fill numbered
 * placeholders in a QString. No state is kept, and everything is inline so that several sources
 * can include the header without duplicate definitions.
 */
#pragma once
// Every text the box store reports or prints, in one place: callers and tests
// compare against these.
#include <QString>

namespace oskelu::store::msg {

inline constexpr char kNotEnoughBytes[] = "Not enough bytes available.";
inline constexpr char kUnsupportedKeyType[] = "Unsupported key type. Frame might be corrupted.";
inline constexpr char kBoxClosed[] = "Box has already been closed.";
inline constexpr char kBoxNotFound[] = "Box not found. Did you forget to call Kest.openBox()?";
inline constexpr char kNoHomeFolder[] = "You need to initialize Kest or provide a path to store the box.";
inline constexpr char kCompactEof[] = "Could not compact box: Unexpected EOF.";
inline constexpr char kKeyLength[] = "The encryption key has to be a 32 byte (256 bit) array.";
inline constexpr char kBadPad[] = "Invalid or corrupted pad block";
inline constexpr char kNotInBox[] = "This object is currently not in a box.";
inline constexpr char kTwoBoxes[] = "The same instance of an KestObject cannot be stored in two different boxes.";
// The recovery tests compare whole log lines with this text, so a prefix added when logging would
// break their counts. They expect it once when a torn tail is cut, and not when damage is
// recovered.
inline constexpr char kRecovering[] = "Recovering corrupted box.";
inline constexpr char kRestoring[] = "Restoring compacted file.";
// The compiler joins these pieces into one string, so each needs its own trailing space.
inline constexpr char kDynamicAdapterWarning[] =
    "Registering type adapters for dynamic type is must be avoided, otherwise all the write requests to Kest "
    "will be handled by given adapter. Please explicitly provide adapter type on registerAdapter method to avoid "
    "this kind of issues. For example if you want to register MyTypeAdapter for MyType class you can call like "
    "this: registerAdapter<MyType>(MyTypeAdapter())";

inline QString cannotWrite(const QString& typeName) {
  return QStringLiteral("Cannot write, unknown type: %1. Did you forget to register an adapter?").arg(typeName);
}
inline QString cannotRead(int typeId) {
  return QStringLiteral("Cannot read, unknown typeId: %1. Did you forget to register an adapter?").arg(typeId);
}
// The wide parameter lets an id outside the range of int appear as it was given.
inline QString typeIdNotAllowed(long long id) { return QStringLiteral("TypeId %1 not allowed.").arg(id); }
inline QString adapterExists(long long id) {
  return QStringLiteral("There is already a TypeAdapter for typeId %1.").arg(id);
}
inline QString twoKeys(const QString& bound, const QString& added) {
  // One call with both arguments fills them in a single pass. With chained calls a bound key "%2"
  // would itself be filled by the second call, and the text would show the added key twice.
  return QStringLiteral("The same instance of an KestObject cannot be stored with two different keys (\"%1\" and \"%2\").")
      .arg(bound, added);
}
inline QString boxOfOtherType(const QString& name, const QString& typeName) {
  return QStringLiteral("The box \"%1\" is already open and of type Box<%2>.").arg(name, typeName);
}
inline QString openListBoxFirst(const QString& name) {
  return QStringLiteral("To use this list, you have to open the box \"%1\" first.").arg(name);
}
inline QString objectsInBox(const QString& name) {
  return QStringLiteral("KestObjects needs to be in the box \"%1\".").arg(name);
}
// An encrypted box whose first frame does not verify under the given key: refused, file untouched.
inline QString wrongKey(const QString& name) {
  return QStringLiteral("The box \"%1\" cannot be read with the given encryption key.").arg(name);
}

// The lock of a box could not be taken (another instance has the box open, or the
// lock file cannot be made).
inline QString cannotLock(const QString& name, const QString& lockPath, const QString& cause) {
  // Filled in one pass too, so a percent sign and digit in the name or path stay as they are.
  return QStringLiteral("The box \"%1\" cannot be locked (%2): %3. Is another copy of the program running?")
      .arg(name, lockPath, cause);
}

}  // namespace oskelu::store::msg
