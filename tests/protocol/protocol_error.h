#pragma once
// Helpers for tables of cases. outcomeOf runs an operation and says how it
// ended, so a row states its expected outcome as one string and a wrong
// exception kind shows up as a readable mismatch, not an aborted test.

#include <gtest/gtest.h>

#include <exception>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "app/protocol/protocol_exception.h"

namespace tolmira::protocol::testing {

inline constexpr const char* kSucceeded = "<succeeded>";
inline constexpr const char* kSyntaxError = "<syntax error>";

template <typename Operation>
std::string outcomeOf(Operation&& operation) {
  try {
    operation();
  } catch (const ProtocolException& error) {
    return error.message();
  } catch (const nlohmann::json::parse_error&) {
    return kSyntaxError;
  } catch (const std::exception& error) {
    return std::string("<unexpected exception: ") + error.what() + ">";
  }
  return kSucceeded;
}

// Names a parameterised case after the `name` member of its row.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};
inline constexpr CaseName caseName;

}  // namespace tolmira::protocol::testing
