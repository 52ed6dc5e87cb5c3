#include "app/services/error_text.h"

namespace tolmira {

std::string errorTextOf(const std::exception_ptr& error, std::string_view whenUnknown) {
  if (!error) return std::string(whenUnknown);
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return std::string(whenUnknown);
  }
}

}  // namespace tolmira
