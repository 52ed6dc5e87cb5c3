// How the replies of "capabilities", "permissions" and "requestPermissions"
// are read: defaults for what is missing or null, a type error for a value of
// the wrong type.

#include <gtest/gtest.h>

#include "host_bridge_fixture.h"

using namespace host_bridge_test;
using tolmira::HostCapabilities;
using tolmira::HostPermissions;

namespace {

// What a host that reports nothing gets, spelled out.
const HostCapabilities kDefaults{"unknown", "Unknown computer", false, false, false, ""};

HostCapabilities with(std::function<void(HostCapabilities&)> change) {
  HostCapabilities c = kDefaults;
  change(c);
  return c;
}

std::string show(const HostCapabilities& c) {
  return c.platform + "|" + c.deviceName + "|" + std::to_string(c.screenShare) + std::to_string(c.remoteControl) +
         std::to_string(c.unattended) + "|" + c.unattendedName;
}

}  // namespace

TEST(HostBridgeRepliesTest, CapabilitiesReplyIsReadWithDefaultsAndTypeChecks) {
  struct Case {
    const char* name;
    Value reply;
    std::optional<HostCapabilities> expected;  // empty: the operation fails with `error`
    std::string error;
  };
  const std::vector<Case> cases = {
      {"null reply", Value(), kDefaults, ""},
      {"empty map", ValueMap{}, kDefaults, ""},
      {"every key null",
       ValueMap{{"platform", Value()},
                {"deviceName", Value()},
                {"screenShare", Value()},
                {"remoteControl", Value()},
                {"unattended", Value()},
                {"unattendedName", Value()}},
       kDefaults, ""},
      {"the host's full reply, other keys ignored",
       ValueMap{{"platform", "macos"},
                {"deviceName", "Reception PC"},
                {"screenShare", true},
                {"remoteControl", true},
                {"videoH264", true},
                {"unattended", true},
                {"unattendedName", "Front desk"},
                {"extra", 7}},
       HostCapabilities{"macos", "Reception PC", true, true, true, "Front desk"}, ""},
      {"some keys", ValueMap{{"deviceName", "Reception PC"}, {"remoteControl", true}}, with([](HostCapabilities& c) {
         c.deviceName = "Reception PC";
         c.remoteControl = true;
       }),
       ""},
      {"an ignored key is not type-checked", ValueMap{{"videoH264", "yes"}}, kDefaults, ""},
      {"number as device name", ValueMap{{"deviceName", 42}}, std::nullopt,
       "TypeError: reply key \"deviceName\" holds an integer, not a string"},
      {"boolean as platform", ValueMap{{"platform", true}}, std::nullopt,
       "TypeError: reply key \"platform\" holds a boolean, not a string"},
      {"string as a flag", ValueMap{{"screenShare", "true"}}, std::nullopt,
       "TypeError: reply key \"screenShare\" holds a string, not a boolean"},
      {"integer as a flag", ValueMap{{"unattended", 1}}, std::nullopt,
       "TypeError: reply key \"unattended\" holds an integer, not a boolean"},
      {"list as unattended name", ValueMap{{"unattendedName", engine::ValueList{"x"}}}, std::nullopt,
       "TypeError: reply key \"unattendedName\" holds a list, not a string"},
      {"reply is a string", Value("macos"), std::nullopt,
       "TypeError: reply to \"capabilities\" is a string, not a map"},
      {"reply is a list", engine::ValueList{}, std::nullopt,
       "TypeError: reply to \"capabilities\" is a list, not a map"},
  };
  for (const auto& c : cases) {
    BridgeFixture f;
    f.reply("capabilities", c.reply);
    auto probe = f.run(f.bridge.capabilities());
    EXPECT_EQ(outcome(probe), c.error) << c.name;
    if (c.expected && !probe.failed()) {
      EXPECT_EQ(show(probe.get()), show(*c.expected)) << c.name;
    }
  }
}

TEST(HostBridgeRepliesTest, PermissionRepliesAreReadTheSameWayByBothOperations) {
  struct Case {
    const char* name;
    Value reply;
    std::optional<HostPermissions> expected;
    std::string error;  // with "%s" for the method
  };
  const std::vector<Case> cases = {
      {"null reply", Value(), HostPermissions{false, false}, ""},
      {"both granted", ValueMap{{"screenRecording", true}, {"accessibility", true}}, HostPermissions{true, true}, ""},
      {"one granted, one null", ValueMap{{"screenRecording", true}, {"accessibility", Value()}},
       HostPermissions{true, false}, ""},
      {"string as a permission", ValueMap{{"accessibility", "yes"}}, std::nullopt,
       "TypeError: reply key \"accessibility\" holds a string, not a boolean"},
      {"reply is a boolean", Value(true), std::nullopt, "TypeError: reply to \"%s\" is a boolean, not a map"},
  };
  using Operation = engine::Task<HostPermissions> (tolmira::HostBridge::*)();
  const std::vector<std::pair<std::string, Operation>> operations = {
      {"permissions", &tolmira::HostBridge::permissions},
      {"requestPermissions", &tolmira::HostBridge::requestPermissions},
  };
  for (const auto& [method, operation] : operations) {
    for (const auto& c : cases) {
      BridgeFixture f;
      f.reply(method, c.reply);
      auto probe = f.run((f.bridge.*operation)());
      std::string error = c.error;
      if (auto at = error.find("%s"); at != std::string::npos) error.replace(at, 2, method);
      EXPECT_EQ(outcome(probe), error) << method << ": " << c.name;
      if (c.expected && !probe.failed()) {
        EXPECT_EQ(probe.get(), *c.expected) << method << ": " << c.name;
      }
    }
  }
}
