#include "app/services/relay_client/connection/relay_settings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <map>

namespace tolmira {
namespace {

EnvironmentLookup environmentOf(const std::map<std::string, std::string>& variables) {
  return [variables](const char* name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

class RelaySettingsTest : public ::testing::Test {
 protected:
  std::string writeConfig(const std::string& text) {
    std::string path = directory.filePath("relay.ini").toStdString();
    std::ofstream(path) << text;
    return path;
  }
  QTemporaryDir directory;
};

TEST_F(RelaySettingsTest, TheEnvironmentOverridesTheFileWhichOverridesTheDefaults) {
  const std::string file =
      writeConfig("enroll_url=https://gateway.example.com:4052/v2/enroll\norigin=https://console.example.com\n");

  const RelaySettings fromFile = loadRelaySettings(file, environmentOf({}));
  EXPECT_EQ(fromFile.enrollUrl, "https://gateway.example.com:4052/v2/enroll");
  EXPECT_EQ(fromFile.origin, "https://console.example.com");

  const RelaySettings overridden = loadRelaySettings(
      file,
      environmentOf({{"TOLMIRA_ENROLL_URL", "https://other.example.com:4052/v2/enroll"}, {"TOLMIRA_ORIGIN", ""}}));
  EXPECT_EQ(overridden.enrollUrl, "https://other.example.com:4052/v2/enroll");
  EXPECT_EQ(overridden.origin, "https://console.example.com") << "an empty variable overrides nothing";

  const RelaySettings defaults = loadRelaySettings(directory.filePath("missing.ini").toStdString(), environmentOf({}));
  EXPECT_EQ(defaults.enrollUrl, "https://localhost:4052/v2/enroll");
  EXPECT_EQ(defaults.origin, "https://localhost:4052");
}

TEST_F(RelaySettingsTest, TheComputersFileSetsWhatTheUsersLeavesOut) {
  const std::string system = directory.filePath("system.ini").toStdString();
  std::ofstream(system)
      << "enroll_url=https://gateway.example.com:4052/v2/enroll\norigin=https://console.example.com\n";
  const std::string user = writeConfig("origin=https://mine.example.com\n");

  const RelaySettings merged = loadRelaySettings(user, environmentOf({}), system);
  EXPECT_EQ(merged.enrollUrl, "https://gateway.example.com:4052/v2/enroll");
  EXPECT_EQ(merged.origin, "https://mine.example.com") << "the user's own file wins";

  const RelaySettings overridden = loadRelaySettings(
      user, environmentOf({{"TOLMIRA_ENROLL_URL", "https://env.example.com:4052/v2/enroll"}}), system);
  EXPECT_EQ(overridden.enrollUrl, "https://env.example.com:4052/v2/enroll");

  const RelaySettings commentedOut = loadRelaySettings(directory.filePath("missing.ini").toStdString(),
                                                       environmentOf({}), writeConfig("# enroll_url=https://x/\n"));
  EXPECT_EQ(commentedOut.enrollUrl, "https://localhost:4052/v2/enroll") << "the packaged template keeps the defaults";
  EXPECT_EQ(systemRelaySettingsPath(), "/etc/tolmira-support/relay.ini");
}

TEST(RelaySettingsValidationTest, OnlyHttpsEndpointsAndBareHttpsOriginsPass) {
  struct Case {
    std::string enrollUrl;
    std::string origin;
    bool valid;
  };
  for (const Case& c : {
           Case{"https://localhost:4052/v2/enroll", "https://localhost:4052", true},
           Case{"https://gateway.example.com/v2/enroll", "https://support.example.com", true},
           Case{"http://localhost:4052/v2/enroll", "https://localhost:4052", false},
           Case{"https:///v2/enroll", "https://localhost:4052", false},
           Case{"not a url", "https://localhost:4052", false},
           Case{"https://localhost:4052/v2/enroll", "http://localhost:4052", false},
           Case{"https://localhost:4052/v2/enroll", "https://localhost:4052/console", false},
           Case{"https://localhost:4052/v2/enroll", "https://localhost:4052?x=1", false},
       }) {
    bool valid = true;
    try {
      validateRelaySettings(RelaySettings{c.enrollUrl, c.origin});
    } catch (const RelaySettingsError&) {
      valid = false;
    }
    EXPECT_EQ(valid, c.valid) << c.enrollUrl << " " << c.origin;
  }
}

}  // namespace
}  // namespace tolmira
