// The text form of a caught failure: a standard error's own text, the
// caller's words for anything else.

#include "app/services/error_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/services/state_error.h"

namespace {

using tolmira::errorTextOf;

TEST(ErrorTextTest, NamesTheFailureOrSaysItIsUnknown) {
  struct Case {
    const char* what;
    std::exception_ptr error;
    std::string text;
  };
  const Case cases[] = {
      {"standard error", std::make_exception_ptr(std::runtime_error("disk full")), "disk full"},
      {"derived error keeps its kind", std::make_exception_ptr(tolmira::StateError("relay is not connected")),
       "Bad state: relay is not connected"},
      {"not a standard error", std::make_exception_ptr(42), "unknown failure"},
      {"no failure", std::exception_ptr(), "unknown failure"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorTextOf(c.error), c.text) << c.what;
}

TEST(ErrorTextTest, TheCallerChoosesTheWordsForAnUnknownFailure) {
  EXPECT_EQ(errorTextOf(std::make_exception_ptr(42), "unknown error"), "unknown error");
  EXPECT_EQ(errorTextOf(std::make_exception_ptr(std::logic_error("x")), "unknown error"), "x");
}

}  // namespace
