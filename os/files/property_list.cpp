#include "os/files/property_list.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <charconv>

namespace tolmira::os {
namespace {

constexpr int kMaxDepth = 64;

// XML 1.0 carries tab, line feed, carriage return and everything from U+0020
// on, except the surrogate code points and U+FFFE/U+FFFF.
bool xmlCanCarry(const std::string& text) {
  const QString decoded = QString::fromUtf8(text);
  if (decoded.toUtf8() != QByteArray::fromStdString(text)) return false;  // not valid UTF-8
  for (const QChar c : decoded) {
    const char16_t u = c.unicode();
    if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) return false;
    if (u == 0xFFFE || u == 0xFFFF) return false;
  }
  return true;
}

std::string escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void write(const PropertyList& list, int depth, std::string& out) {
  const std::string indent(static_cast<std::size_t>(depth), '\t');
  if (const bool* flag = list.boolean()) {
    out += indent + (*flag ? "<true/>\n" : "<false/>\n");
  } else if (const auto* number = std::get_if<std::int64_t>(&list.value)) {
    out += indent + "<integer>" + std::to_string(*number) + "</integer>\n";
  } else if (const std::string* text = list.string()) {
    if (!xmlCanCarry(*text)) throw PropertyListError("text that XML cannot carry");
    out += indent + "<string>" + escaped(*text) + "</string>\n";
  } else if (const auto* array = list.array()) {
    out += indent + "<array>\n";
    for (const auto& item : *array) write(item, depth + 1, out);
    out += indent + "</array>\n";
  } else if (const auto* dictionary = list.dictionary()) {
    out += indent + "<dict>\n";
    for (const auto& [key, item] : *dictionary) {
      if (!xmlCanCarry(key)) throw PropertyListError("a key that XML cannot carry");
      out += indent + "\t<key>" + escaped(key) + "</key>\n";
      write(item, depth + 1, out);
    }
    out += indent + "</dict>\n";
  }
}

class Reader {
 public:
  explicit Reader(std::string_view data) : xml_(QByteArray(data.data(), static_cast<qsizetype>(data.size()))) {}

  PropertyList document() {
    if (!nextElement() || xml_.name() != u"plist") fail("no plist element");
    if (!nextElement()) fail("an empty plist");
    PropertyList list = value(0);
    // Nothing but the closing tag may follow the one value.
    if (nextElement()) fail("more than one value in the plist");
    // After </plist>: only comments and white space, up to a well-formed end.
    while (!xml_.atEnd()) {
      const auto token = xml_.readNext();
      if (token == QXmlStreamReader::StartElement || (token == QXmlStreamReader::Characters && !xml_.isWhitespace()))
        fail("content after the plist");
    }
    if (xml_.hasError()) fail(xml_.errorString().toStdString());
    return list;
  }

 private:
  [[noreturn]] static void fail(const std::string& reason) { throw PropertyListError(reason); }

  // Moves to the next start element; false at an end element or the end.
  bool nextElement() {
    while (!xml_.atEnd()) {
      const auto token = xml_.readNext();
      if (token == QXmlStreamReader::StartElement) return true;
      if (token == QXmlStreamReader::EndElement) return false;
      if (token == QXmlStreamReader::Characters && !xml_.isWhitespace()) fail("text outside a value");
    }
    if (xml_.hasError()) fail(xml_.errorString().toStdString());
    return false;
  }

  std::string text() {
    const QString content = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml_.hasError()) fail(xml_.errorString().toStdString());
    return content.toStdString();
  }

  // Reads the value whose start element is current, through its end element.
  PropertyList value(int depth) {
    if (depth > kMaxDepth) fail("values nested too deeply");
    const auto name = xml_.name();
    if (name == u"true" || name == u"false") {
      const bool flag = name == u"true";
      if (!text().empty()) fail("text inside a boolean");
      return {flag};
    }
    if (name == u"string") return {text()};
    if (name == u"integer") {
      const std::string digits = text();
      std::int64_t number = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) fail("a bad integer");
      return {number};
    }
    if (name == u"array") {
      PropertyList::Array items;
      while (nextElement()) items.push_back(value(depth + 1));
      return {std::move(items)};
    }
    if (name == u"dict") {
      PropertyList::Dictionary members;
      while (nextElement()) {
        if (xml_.name() != u"key") fail("a dictionary value without a key");
        std::string key = text();
        if (!nextElement()) fail("a dictionary key without a value");
        members.push_back({std::move(key), value(depth + 1)});
      }
      return {std::move(members)};
    }
    fail("an unknown element <" + name.toString().toStdString() + ">");
  }

  QXmlStreamReader xml_;
};

}  // namespace

const PropertyList* PropertyList::find(std::string_view key) const {
  const auto* members = dictionary();
  if (!members) return nullptr;
  for (const auto& [name, item] : *members)
    if (name == key) return &item;
  return nullptr;
}

std::string writeXmlPropertyList(const PropertyList& list) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  write(list, 0, out);
  out += "</plist>\n";
  return out;
}

PropertyList readXmlPropertyList(std::string_view data) {
  Reader reader(data);
  return reader.document();
}

}  // namespace tolmira::os
