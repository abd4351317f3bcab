#pragma once
// Strict readers for the JSON forms of records: a value of the wrong JSON type
// fails the whole read, so a cache written by another version reads as unusable.

#include <QString>
#include <nlohmann/json.hpp>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace oskelu::core {

using Json = nlohmann::ordered_json;

// A record field of the wrong type (JSON forms and stored records alike).
class RecordTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json_fields {

inline QString toQString(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

inline std::string fromQString(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

inline const Json& member(const Json& obj, const char* key) {
    if (!obj.is_object()) {
        throw RecordTypeError("expected a JSON object");
    }
    auto it = obj.find(key);
    if (it == obj.end()) {
        throw RecordTypeError(std::string("missing field \"") + key + "\"");
    }
    return *it;
}

inline QString text(const Json& obj, const char* key) {
    const Json& v = member(obj, key);
    if (!v.is_string()) {
        throw RecordTypeError(std::string("field \"") + key + "\" is not a text");
    }
    return toQString(v.get_ref<const std::string&>());
}

// Text, JSON null or absent.
inline std::optional<QString> textOrNull(const Json& obj, const char* key) {
    if (!obj.is_object()) {
        throw RecordTypeError("expected a JSON object");
    }
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw RecordTypeError(std::string("field \"") + key + "\" is not a text");
    }
    return toQString(it->get_ref<const std::string&>());
}

// Integers only: a real such as 1.0 is refused.
inline qint64 integer(const Json& obj, const char* key) {
    const Json& v = member(obj, key);
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u > std::uint64_t(std::numeric_limits<qint64>::max())) {
                throw RecordTypeError(std::string("field \"") + key + "\" is out of range");
            }
            return qint64(u);
        }
        return v.get<std::int64_t>();
    }
    throw RecordTypeError(std::string("field \"") + key + "\" is not an integer");
}

inline Json textOrNullJson(const std::optional<QString>& v) {
    return v ? Json(fromQString(*v)) : Json(nullptr);
}

} // namespace json_fields
} // namespace oskelu::core
