#pragma once
// The value that crosses a channel: null, bool, 64-bit integer, double,
// string, bytes, list or string-keyed map that keeps insertion order.
// Values copy deeply, so each side of a channel owns its own; large byte
// arrays can be moved instead of copied.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

using Bytes = std::vector<std::uint8_t>;

class Value;

// A map that keeps the order in which keys were first inserted.
class ValueMap {
 public:
  using Entry = std::pair<std::string, Value>;

  ValueMap() = default;
  ValueMap(std::initializer_list<Entry> entries);

  // Sets `key`; a new key goes to the end, an existing one keeps its place.
  void set(std::string key, Value value);
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  bool erase(std::string_view key);

  // Defined after Value: clang instantiates the entries' members here, where
  // Value is not yet complete.
  std::size_t size() const;
  bool empty() const;
  std::vector<Entry>::const_iterator begin() const;
  std::vector<Entry>::const_iterator end() const;

  bool operator==(const ValueMap& other) const;

 private:
  std::vector<Entry> entries_;
};

using ValueList = std::vector<Value>;

class Value {
 public:
  using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes, ValueList, ValueMap>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : storage_(b) {}
  Value(int i) : storage_(static_cast<std::int64_t>(i)) {}
  Value(std::int64_t i) : storage_(i) {}
  Value(double d) : storage_(d) {}
  Value(const char* s) : storage_(std::string(s)) {}
  Value(std::string s) : storage_(std::move(s)) {}
  Value(std::string_view s) : storage_(std::string(s)) {}
  Value(Bytes b) : storage_(std::move(b)) {}
  Value(ValueList l) : storage_(std::move(l)) {}
  Value(ValueMap m) : storage_(std::move(m)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }
  bool isBool() const { return std::holds_alternative<bool>(storage_); }
  bool isInt() const { return std::holds_alternative<std::int64_t>(storage_); }
  bool isDouble() const { return std::holds_alternative<double>(storage_); }
  bool isString() const { return std::holds_alternative<std::string>(storage_); }
  bool isBytes() const { return std::holds_alternative<Bytes>(storage_); }
  bool isList() const { return std::holds_alternative<ValueList>(storage_); }
  bool isMap() const { return std::holds_alternative<ValueMap>(storage_); }

  // Typed access; each throws std::bad_variant_access on the wrong type.
  bool asBool() const { return std::get<bool>(storage_); }
  std::int64_t asInt() const { return std::get<std::int64_t>(storage_); }
  double asDouble() const { return std::get<double>(storage_); }
  const std::string& asString() const { return std::get<std::string>(storage_); }
  std::string& asString() { return std::get<std::string>(storage_); }
  const Bytes& asBytes() const { return std::get<Bytes>(storage_); }
  Bytes& asBytes() { return std::get<Bytes>(storage_); }
  const ValueList& asList() const { return std::get<ValueList>(storage_); }
  ValueList& asList() { return std::get<ValueList>(storage_); }
  const ValueMap& asMap() const { return std::get<ValueMap>(storage_); }
  ValueMap& asMap() { return std::get<ValueMap>(storage_); }

  // Moves the bytes out, leaving an empty byte array behind.
  Bytes takeBytes() { return std::move(std::get<Bytes>(storage_)); }

  const Storage& storage() const { return storage_; }
  bool operator==(const Value& other) const { return storage_ == other.storage_; }

  // A short readable form for diagnostics and test failures; bytes show their length only.
  std::string debugString() const;

 private:
  Storage storage_;
};

inline std::size_t ValueMap::size() const { return entries_.size(); }
inline bool ValueMap::empty() const { return entries_.empty(); }
inline std::vector<ValueMap::Entry>::const_iterator ValueMap::begin() const { return entries_.begin(); }
inline std::vector<ValueMap::Entry>::const_iterator ValueMap::end() const { return entries_.end(); }

}  // namespace engine
