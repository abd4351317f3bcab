#pragma once
// The one reader for JSON that comes from outside the process: server replies,
// caches, the preferences file. Nesting is bounded, so a hostile document cannot
// exhaust the stack of whatever walks the value later (dump, copy, compare are
// recursive), and objects are built in linear time: ordered_json's own insertion
// searches every key before it, which is quadratic in the number of keys.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace oskelu::core {

using Json = nlohmann::ordered_json;

// Far deeper than any real document (replies and caches nest a handful of levels).
inline constexpr std::size_t kMaxJsonDepth = 256;

// Text that is not JSON, or nests deeper than allowed. The message never quotes
// the document.
class JsonReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace json_read_detail {

// SAX handler that builds the value with an explicit stack.
class Builder {
 public:
  explicit Builder(std::size_t maxDepth) : maxDepth_(maxDepth) {}

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool v) { return add(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return add(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return add(Json(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return add(Json(v)); }
  bool string(Json::string_t& v) { return add(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return add(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool key(Json::string_t& k) {
    frames_.back().key = std::move(k);
    return true;
  }
  bool end_array() {
    Frame f = pop();
    Json array(Json::value_t::array);
    array.get_ref<Json::array_t&>() = std::move(f.items);
    return add(std::move(array));
  }
  bool end_object() {
    Frame f = pop();
    dropDuplicates(f.members);
    Json object(Json::value_t::object);
    auto& map = object.get_ref<Json::object_t&>();
    map.reserve(f.members.size());
    // The vector's own emplace_back: ordered_map's emplace would search again.
    for (auto& [k, v] : f.members)
      if (!k.empty() || !v.is_discarded()) map.emplace_back(std::move(k), std::move(v));
    return add(std::move(object));
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception&) {
    errorAt_ = position;
    return false;
  }

  bool tooDeep() const { return tooDeep_; }
  std::size_t errorAt() const { return errorAt_; }
  Json take() { return std::move(root_); }

 private:
  struct Frame {
    bool object = false;
    std::string key;
    std::vector<std::pair<std::string, Json>> members;
    std::vector<Json> items;
  };

  bool open(bool object) {
    if (frames_.size() >= maxDepth_) {
      tooDeep_ = true;
      return false;
    }
    frames_.emplace_back().object = object;
    return true;
  }
  Frame pop() {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    return f;
  }
  bool add(Json v) {
    if (frames_.empty()) {
      root_ = std::move(v);
    } else if (Frame& f = frames_.back(); f.object) {
      f.members.emplace_back(std::move(f.key), std::move(v));
    } else {
      f.items.push_back(std::move(v));
    }
    return true;
  }
  // A repeated key keeps its first place and takes its last value, as
  // ordered_json's own parser does. The later copies are marked as discarded
  // with an empty key so that end_object skips them.
  static void dropDuplicates(std::vector<std::pair<std::string, Json>>& members) {
    const std::size_t n = members.size();
    if (n < 2) return;
    auto merge = [&members](std::size_t first, std::size_t later) {
      members[first].second = std::move(members[later].second);
      members[later].first.clear();
      members[later].second = Json(Json::value_t::discarded);
    };
    if (n <= 16) {
      for (std::size_t j = 1; j < n; ++j)
        for (std::size_t i = 0; i < j; ++i)
          if (!members[i].second.is_discarded() && members[i].first == members[j].first) {
            merge(i, j);
            break;
          }
      return;
    }
    std::unordered_map<std::string_view, std::size_t> firstAt;
    firstAt.reserve(n);
    for (std::size_t j = 0; j < n; ++j) {
      auto [it, fresh] = firstAt.emplace(members[j].first, j);
      if (!fresh) merge(it->second, j);
    }
  }

  std::size_t maxDepth_;
  std::vector<Frame> frames_;
  Json root_;
  bool tooDeep_ = false;
  std::size_t errorAt_ = 0;
};

}  // namespace json_read_detail

// The whole text as one JSON value (UTF-8, nothing but white space after it).
// Throws JsonReadError when it is not JSON or nests deeper than maxDepth.
inline Json readJson(std::string_view text, std::size_t maxDepth = kMaxJsonDepth) {
  json_read_detail::Builder builder(maxDepth);
  const char* begin = text.data() ? text.data() : "";
  const bool ok = Json::sax_parse(begin, begin + text.size(), &builder);
  if (builder.tooDeep())
    throw JsonReadError("JSON nested deeper than " + std::to_string(maxDepth) + " levels");
  if (!ok) throw JsonReadError("malformed JSON at byte " + std::to_string(builder.errorAt()));
  return builder.take();
}

}  // namespace oskelu::core
