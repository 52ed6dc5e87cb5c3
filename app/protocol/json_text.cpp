#include "app/protocol/json_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolmira::protocol {
namespace {

using ParseError = nlohmann::json::parse_error;

[[noreturn]] void throwSyntaxError(std::size_t byte, const std::string& detail) {
  throw ParseError::create(101, byte, "syntax error while parsing value - " + detail, nullptr);
}

// Builds the document from the parser's events. The library's own builder
// inserts each object member with a linear search for a duplicate key, so one
// message with tens of thousands of members would take minutes; this one
// indexes the keys of large objects. It also refuses excessive nesting before
// anything deeper is built.
class DocumentBuilder {
 public:
  Json takeDocument() { return std::move(document_); }

  bool null() { return place(nullptr); }
  bool boolean(bool value) { return place(value); }
  bool number_integer(Json::number_integer_t value) { return place(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return place(value); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return place(value); }
  bool string(Json::string_t& value) { return place(std::move(value)); }
  bool binary(Json::binary_t& value) { return place(Json::binary(std::move(value))); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Json::string_t& key) {
    OpenContainer& object = open_.back();
    // The member list underneath the ordered map, to append without the map's
    // own duplicate search.
    auto& members = static_cast<Json::object_t::Container&>(object.value->get_ref<Json::object_t&>());
    if (members.size() < kIndexFrom) {
      for (auto& member : members) {
        if (member.first == key) return target(member.second);
      }
    } else {
      if (object.keyIndex.empty()) {
        for (std::size_t i = 0; i < members.size(); ++i) object.keyIndex.emplace(members[i].first, i);
      }
      const auto [found, added] = object.keyIndex.try_emplace(key, members.size());
      if (!added) return target(members[found->second].second);
    }
    members.emplace_back(std::move(key), nullptr);
    return target(members.back().second);
  }

  template <typename Exception>
  bool parse_error(std::size_t position, const std::string&, const Exception& error) {
    if constexpr (std::is_same_v<Exception, ParseError>) {
      throw error;
    } else {
      // A number beyond the range of a double ("1e999") is reported as
      // out_of_range; received text fails with a syntax error alone.
      const std::string text = error.what();
      const auto start = text.find("] ");
      throwSyntaxError(position, start == std::string::npos ? text : text.substr(start + 2));
    }
  }

 private:
  // Below this many members a linear search is cheaper than an index.
  static constexpr std::size_t kIndexFrom = 32;

  struct OpenContainer {
    Json* value;
    std::unordered_map<std::string, std::size_t> keyIndex;  // large objects only
  };

  bool target(Json& slot) {
    memberSlot_ = &slot;
    return true;
  }

  // Puts a value where the parser is: the whole document, the next array
  // element, or the member whose key came last. Containers still open are
  // always the last element of their parent, and nothing is appended to a
  // parent while its child is open, so the pointers kept in open_ stay valid.
  Json* place(Json value) {
    if (open_.empty()) {
      document_ = std::move(value);
      return &document_;
    }
    Json& parent = *open_.back().value;
    if (parent.is_array()) {
      auto& elements = parent.get_ref<Json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    *memberSlot_ = std::move(value);
    return memberSlot_;
  }

  bool open(Json container) {
    if (open_.size() >= kMaxJsonNesting) {
      throwSyntaxError(0, "nesting deeper than " + std::to_string(kMaxJsonNesting) + " levels");
    }
    open_.push_back(OpenContainer{place(std::move(container)), {}});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  Json document_;
  std::vector<OpenContainer> open_;
  Json* memberSlot_ = nullptr;
};

std::optional<std::uint32_t> hexCodeUnit(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  std::uint32_t unit = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<std::uint32_t>(digit);
  }
  return unit;
}

bool isHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// `text` with every "\uXXXX" escape of half a surrogate pair replaced by
// "\ufffd", which has the same length, so error positions stay; nothing when
// there is none. Only escapes inside strings are looked at.
std::optional<std::string> withLoneSurrogatesReplaced(std::string_view text) {
  std::optional<std::string> repaired;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') inString = !inString;
    if (!inString || c != '\\') continue;
    if (i + 1 < text.size() && text[i + 1] != 'u') {
      ++i;  // an escaped character, quote and backslash included
      continue;
    }
    const auto unit = hexCodeUnit(text, i + 2);
    if (!unit) continue;  // the parser reports it
    const auto next = text.substr(i + 6, 2) == "\\u" ? hexCodeUnit(text, i + 8) : std::nullopt;
    const bool pairedHigh = isHighSurrogate(*unit) && next && isLowSurrogate(*next);
    if (pairedHigh) {
      i += 11;
    } else {
      if (isHighSurrogate(*unit) || isLowSurrogate(*unit)) {
        if (!repaired) repaired.emplace(text);
        repaired->replace(i, 6, "\\ufffd");
      }
      i += 5;
    }
  }
  return repaired;
}

}  // namespace

Json parseJsonText(std::string_view text) {
  DocumentBuilder builder;
  if (const auto repaired = withLoneSurrogatesReplaced(text)) {
    Json::sax_parse(*repaired, &builder);
  } else {
    Json::sax_parse(text, &builder);
  }
  return builder.takeDocument();
}

}  // namespace tolmira::protocol
