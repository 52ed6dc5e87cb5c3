#include "engine/value.h"

#include <algorithm>
#include <sstream>

namespace engine {

ValueMap::ValueMap(std::initializer_list<Entry> entries) {
  for (const auto& entry : entries) set(entry.first, entry.second);
}

void ValueMap::set(std::string key, Value value) {
  if (auto* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

const Value* ValueMap::find(std::string_view key) const {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
  return it == entries_.end() ? nullptr : &it->second;
}

Value* ValueMap::find(std::string_view key) { return const_cast<Value*>(std::as_const(*this).find(key)); }

bool ValueMap::erase(std::string_view key) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

bool ValueMap::operator==(const ValueMap& other) const { return entries_ == other.entries_; }

namespace {

void write(std::ostringstream& out, const Value& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out << "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out << (v ? "true" : "false");
        } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>) {
          out << v;
        } else if constexpr (std::is_same_v<T, std::string>) {
          out << '"' << v << '"';
        } else if constexpr (std::is_same_v<T, Bytes>) {
          out << "<" << v.size() << " bytes>";
        } else if constexpr (std::is_same_v<T, ValueList>) {
          out << '[';
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out << ", ";
            write(out, v[i]);
          }
          out << ']';
        } else {
          out << '{';
          bool first = true;
          for (const auto& [key, item] : v) {
            if (!first) out << ", ";
            first = false;
            out << '"' << key << "\": ";
            write(out, item);
          }
          out << '}';
        }
      },
      value.storage());
}

}  // namespace

std::string Value::debugString() const {
  std::ostringstream out;
  write(out, *this);
  return out.str();
}

}  // namespace engine
