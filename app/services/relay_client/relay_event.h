#pragma once
// The relay client's only report to the support session: one small struct
// per kind of event, so the session reads typed members and never looks a
// key up by name.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "engine/value.h"

namespace tolmira {

namespace relay_event {

struct TechnicianConnected {
  bool operator==(const TechnicianConnected&) const = default;
};
struct TechnicianDisconnected {
  bool operator==(const TechnicianDisconnected&) const = default;
};
struct ChatReceived {
  std::string text;
  bool operator==(const ChatReceived&) const = default;
};
// A status line from the technician, or the error of a send that failed.
struct TechnicianStatus {
  std::string text;
  bool operator==(const TechnicianStatus&) const = default;
};
// Validated picture settings, passed on to the host as they are.
struct StreamSettingsReceived {
  engine::ValueMap settings;
  bool operator==(const StreamSettingsReceived&) const = default;
};
// One validated input record, passed on to the host as it is.
struct InputReceived {
  engine::ValueMap record;
  bool operator==(const InputReceived&) const = default;
};
struct ClipboardReadRequest {
  std::string id;
  bool copySelection = false;
  bool operator==(const ClipboardReadRequest&) const = default;
};
struct ClipboardWriteRequest {
  std::string id;
  std::string text;
  bool paste = false;
  bool operator==(const ClipboardWriteRequest&) const = default;
};
// A file the technician offers: `name` is the name suggested for saving it,
// `text` the line that tells the customer.
struct FileOffer {
  std::string id;
  std::string name;
  std::int64_t size = 0;
  std::string sha256;
  std::string text;
  bool operator==(const FileOffer&) const = default;
};
// Any other line about a file on its way.
struct FileNotice {
  std::string text;
  bool operator==(const FileNotice&) const = default;
};
// The connection ended without being asked to; `message` says why.
struct RelayDisconnected {
  std::optional<std::string> message;
  bool operator==(const RelayDisconnected&) const = default;
};

}  // namespace relay_event

using RelayEvent =
    std::variant<relay_event::TechnicianConnected, relay_event::TechnicianDisconnected, relay_event::ChatReceived,
                 relay_event::TechnicianStatus, relay_event::StreamSettingsReceived, relay_event::InputReceived,
                 relay_event::ClipboardReadRequest, relay_event::ClipboardWriteRequest, relay_event::FileOffer,
                 relay_event::FileNotice, relay_event::RelayDisconnected>;

// Builds one visitor out of several lambdas, one per event it handles.
template <class... Handlers>
struct RelayEventVisitor : Handlers... {
  using Handlers::operator()...;
};
template <class... Handlers>
RelayEventVisitor(Handlers...) -> RelayEventVisitor<Handlers...>;

}  // namespace tolmira
