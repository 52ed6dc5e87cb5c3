#pragma once
// Property lists in their XML form (version 1.0): the file format of login
// items. Only the value kinds login items use: true/false, integers, text,
// arrays and dictionaries (keys in the order given).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolmira::os {

class PropertyListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PropertyList;
struct PropertyListMember;

struct PropertyList {
  using Array = std::vector<PropertyList>;
  using Dictionary = std::vector<PropertyListMember>;
  std::variant<bool, std::int64_t, std::string, Array, Dictionary> value;

  // The member named `key` of a dictionary; null when absent or not a dictionary.
  const PropertyList* find(std::string_view key) const;
  const std::string* string() const { return std::get_if<std::string>(&value); }
  const bool* boolean() const { return std::get_if<bool>(&value); }
  const Array* array() const { return std::get_if<Array>(&value); }
  const Dictionary* dictionary() const { return std::get_if<Dictionary>(&value); }
};

struct PropertyListMember {
  std::string key;
  PropertyList value;
};

// The XML text, UTF-8, tab-indented like the system's own. Throws
// PropertyListError when a text holds characters XML 1.0 cannot carry.
std::string writeXmlPropertyList(const PropertyList& list);

// Reads one XML property list. Throws PropertyListError with a lower-case
// reason when the data is not one.
PropertyList readXmlPropertyList(std::string_view data);

}  // namespace tolmira::os
