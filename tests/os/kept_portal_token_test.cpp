// An unattended run opens its desktop portal session with the restore token
// kept at install, keeps the new one the portal gives back (a token opens one
// session only), and never shows the portal's dialog to nobody.

#include "os/wayland/kept_portal_token.h"

#include <gtest/gtest.h>

#include <sstream>

#include "os/portal_grant.h"
#include "os/testing/fake_unattended_services.h"

namespace tolmira::os::wayland {
namespace {

using testing::FakeUserDefaults;

TEST(KeptPortalToken, OpensWithTheKeptTokenAndKeepsTheNewOne) {
  using Answer = std::variant<std::string, PortalRefusal>;
  struct Case {
    const char* what;
    std::optional<std::string> kept;  // nothing: no token stored
    std::optional<Answer> answer;     // nothing: the portal must not be asked
    bool opens;
    std::optional<std::string> keptAfter;
  };
  const PortalRefusal timedOut{false, "the desktop's dialog was not answered in time"};
  for (const Case& c : std::vector<Case>{
           {"renewed", "token-1", Answer("token-2"), true, "token-2"},
           {"the portal gives none back", "token-1", Answer(""), true, "token-1"},
           {"the portal ignores the token and asks", "token-1", Answer(timedOut), false, "token-1"},
           {"nothing kept", std::nullopt, std::nullopt, false, std::nullopt},
           {"an empty token", "", std::nullopt, false, ""},
       }) {
    FakeUserDefaults defaults;
    defaults.values["unattendedAccessEnabled"] = true;
    if (c.kept) defaults.values[kPortalRestoreTokenKey] = *c.kept;
    std::vector<std::string> passed;
    std::ostringstream diagnostics;
    const auto refusal = openWithKeptToken(
        defaults,
        [&](const std::string& token) -> Answer {
          passed.push_back(token);
          return c.answer.value_or(Answer(""));
        },
        diagnostics);
    EXPECT_EQ(!refusal, c.opens) << c.what;
    EXPECT_EQ(passed, c.answer ? std::vector<std::string>{*c.kept} : std::vector<std::string>{}) << c.what;
    EXPECT_EQ(defaults.stringValue(kPortalRestoreTokenKey), c.keptAfter) << c.what;
    EXPECT_EQ(defaults.boolValue("unattendedAccessEnabled"), true) << c.what << ": other settings stay";
    EXPECT_EQ(diagnostics.str(), "") << c.what;
    if (refusal && c.answer) {
      EXPECT_EQ(refusal->reason, timedOut.reason) << c.what;
    }
  }
}

TEST(KeptPortalToken, SettingsThatCannotBeReadOpenNothing) {
  FakeUserDefaults defaults;
  defaults.values[kPortalRestoreTokenKey] = std::string("token-1");
  defaults.readFailure = "The settings file \"/x/user-defaults.json\" is damaged.";
  std::ostringstream diagnostics;
  bool asked = false;
  const auto refusal = openWithKeptToken(
      defaults,
      [&](const std::string&) -> std::variant<std::string, PortalRefusal> {
        asked = true;
        return std::string("token-2");
      },
      diagnostics);
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->reason.find("is damaged"), std::string::npos) << refusal->reason;
  EXPECT_FALSE(asked);
}

// The session is open: the run goes on, and whoever reads the diagnostics
// learns why the next one may not, without the token.
TEST(KeptPortalToken, ANewTokenThatCannotBeSavedIsSaidWithoutTheToken) {
  FakeUserDefaults defaults;
  defaults.values[kPortalRestoreTokenKey] = std::string("token-1");
  defaults.saveFailure = "The settings file \"/x/user-defaults.json\" could not be saved: No space left on device.";
  std::ostringstream diagnostics;
  const auto refusal = openWithKeptToken(
      defaults, [](const std::string&) -> std::variant<std::string, PortalRefusal> { return std::string("token-2"); },
      diagnostics);
  EXPECT_FALSE(refusal);
  EXPECT_EQ(diagnostics.str().rfind("Tolmira Support capture diagnostic: ", 0), 0u) << diagnostics.str();
  EXPECT_NE(diagnostics.str().find("No space left on device"), std::string::npos) << diagnostics.str();
  EXPECT_EQ(diagnostics.str().find("token-"), std::string::npos) << diagnostics.str();
}

}  // namespace
}  // namespace tolmira::os::wayland
