#pragma once
// Reading back the relay events a client or a transfer emitted: the events
// of one kind, and the customer-facing texts they carry.

#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/services/relay_client/relay_event.h"

namespace tolmira::testing {

// The events of kind `Event`, in the order they came.
template <class Event>
std::vector<Event> eventsOf(const std::vector<RelayEvent>& events) {
  std::vector<Event> found;
  for (const RelayEvent& event : events)
    if (const Event* match = std::get_if<Event>(&event)) found.push_back(*match);
  return found;
}

// The text an event shows the customer, if it carries one.
inline std::optional<std::string> textOf(const RelayEvent& event) {
  return std::visit(
      [](const auto& e) -> std::optional<std::string> {
        using Event = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<Event, relay_event::RelayDisconnected>) {
          return e.message;
        } else if constexpr (requires { e.text; }) {
          return e.text;
        } else {
          return std::nullopt;
        }
      },
      event);
}

// The texts of the events of kind `Event`, "<none>" for one without.
template <class Event>
std::vector<std::string> textsOf(const std::vector<RelayEvent>& events) {
  std::vector<std::string> texts;
  for (const RelayEvent& event : events)
    if (std::holds_alternative<Event>(event)) texts.push_back(textOf(event).value_or("<none>"));
  return texts;
}

// Every line about files, offers and notices alike, in order: the line the
// customer's file status shows.
inline std::vector<std::string> fileTexts(const std::vector<RelayEvent>& events) {
  std::vector<std::string> texts;
  for (const RelayEvent& event : events) {
    if (const auto* offer = std::get_if<relay_event::FileOffer>(&event)) texts.push_back(offer->text);
    if (const auto* notice = std::get_if<relay_event::FileNotice>(&event)) texts.push_back(notice->text);
  }
  return texts;
}

}  // namespace tolmira::testing
