#include "os/linux/machine_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "os/computer_name.h"

namespace {

using tolmira::os::machineInfoValue;

TEST(MachineInfoTest, ReadsShellStyleValues) {
  struct Case {
    const char* text;
    std::optional<std::string> value;
  };
  for (const Case& c : std::vector<Case>{
           {"PRETTY_HOSTNAME=Reception", "Reception"},
           {"PRETTY_HOSTNAME=\"Reception PC\"\n", "Reception PC"},
           {"PRETTY_HOSTNAME='Anna''s \"Mac\"'", "Annas \"Mac\""},
           {"PRETTY_HOSTNAME=\"say \\\"hi\\\"\"", "say \"hi\""},
           {"PRETTY_HOSTNAME=Front\\ desk", "Front desk"},
           {"  PRETTY_HOSTNAME=Indented\r\n", "Indented"},
           {"PRETTY_HOSTNAME=", ""},
           {"PRETTY_HOSTNAME=One\nPRETTY_HOSTNAME=Two", "Two"},
           {"PRETTY_HOSTNAME=\"unterminated", std::nullopt},
           {"PRETTY_HOSTNAMES=Other\nXPRETTY_HOSTNAME=No", std::nullopt},
           {"# PRETTY_HOSTNAME=commented", std::nullopt},
           {"", std::nullopt},
           {"PRETTY_HOSTNAME=\"Zo\xC3\xAB's Mac\"", "Zo\xC3\xAB's Mac"},
       }) {
    EXPECT_EQ(machineInfoValue(c.text, "PRETTY_HOSTNAME"), c.value) << c.text;
  }
}

TEST(ComputerNameTest, PrefersThePrettyNameAndFallsBackToTheHostName) {
  const auto file = std::filesystem::temp_directory_path() / ("tolmira-machine-info-" + std::to_string(getpid()));
  std::ofstream(file) << "CHASSIS=desktop\nPRETTY_HOSTNAME=\"Reception PC\"\n";
  EXPECT_EQ(tolmira::os::makeLinuxComputerName(file)->read(), "Reception PC");
  std::ofstream(file) << "PRETTY_HOSTNAME=\n";
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(tolmira::os::makeLinuxComputerName(file)->read(), std::string(host));
  std::filesystem::remove(file);
  EXPECT_EQ(tolmira::os::makeLinuxComputerName(file)->read(), std::string(host)) << "no file at all";
}

}  // namespace
