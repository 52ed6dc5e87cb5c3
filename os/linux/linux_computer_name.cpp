#include <unistd.h>

#include <climits>
#include <fstream>

#include "os/computer_name.h"
#include "os/linux/machine_info.h"

namespace tolmira::os {
namespace {

class LinuxComputerName final : public ComputerName {
 public:
  explicit LinuxComputerName(std::filesystem::path machineInfo) : machineInfo_(std::move(machineInfo)) {}

  std::optional<std::string> read() const override {
    std::ifstream file(machineInfo_);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (auto pretty = machineInfoValue(text, "PRETTY_HOSTNAME"); pretty && !pretty->empty()) return pretty;
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return std::nullopt;
    return std::string(host);
  }

 private:
  std::filesystem::path machineInfo_;
};

}  // namespace

std::unique_ptr<ComputerName> makeLinuxComputerName() { return makeLinuxComputerName("/etc/machine-info"); }

std::unique_ptr<ComputerName> makeLinuxComputerName(const std::filesystem::path& machineInfo) {
  return std::make_unique<LinuxComputerName>(machineInfo);
}

}  // namespace tolmira::os
