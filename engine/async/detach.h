#pragma once

#include <exception>
#include <iostream>
#include <string>

#include "engine/async/task.h"

namespace engine {

namespace detail {
inline Task<void> runDetached(Task<void> task, std::string what) {
  try {
    co_await task;
  } catch (const std::exception& e) {
    std::cerr << "Tolmira Support: unhandled failure in " << what << ": " << e.what() << '\n';
  } catch (...) {
    std::cerr << "Tolmira Support: unhandled failure in " << what << '\n';
  }
}
}  // namespace detail

// Starts work whose end nobody awaits. A failure that escapes it is written to
// standard error instead of vanishing; the work should catch what it expects.
inline void detach(Task<void> task, std::string what) { detail::runDetached(std::move(task), std::move(what)); }

}  // namespace engine
