#pragma once
// The text form of a caught failure, for diagnostics and for the line the
// customer reads.

#include <exception>
#include <string>
#include <string_view>

namespace tolmira {

// `what()` of a standard error; `whenUnknown` for anything else thrown (and
// for no failure at all).
std::string errorTextOf(const std::exception_ptr& error, std::string_view whenUnknown = "unknown failure");

}  // namespace tolmira
