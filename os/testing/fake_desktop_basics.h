#pragma once
// Settable stand-ins for the small operating-system services, for tests.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "os/bundle.h"
#include "os/computer_name.h"
#include "os/permissions.h"
#include "os/user_folders.h"

namespace tolmira::os::testing {

class FakePermissions final : public Permissions {
 public:
  bool screenCapture = true;
  bool input = true;
  int screenCaptureRequests = 0;
  int inputRequests = 0;
  bool screenCaptureAllowed() override { return screenCapture; }
  bool inputAllowed() override { return input; }
  void requestScreenCapture() override { ++screenCaptureRequests; }
  void requestInput() override { ++inputRequests; }

  // A desktop with a share dialog of its own: a request is answered only
  // when the test calls `answerDialog`.
  bool dialog = false;
  std::function<void()> answerDialog;
  void requestAccess(std::function<void()> answered) override {
    if (!dialog) return Permissions::requestAccess(std::move(answered));
    answerDialog = std::move(answered);
  }
  bool askedInDialog() override { return dialog; }
  int givenBack = 0;
  void giveBack() override { ++givenBack; }
};

class FakeComputerName final : public ComputerName {
 public:
  std::optional<std::string> name = "Test computer";
  std::optional<std::string> read() const override { return name; }
};

class FakeBundle final : public Bundle {
 public:
  std::filesystem::path executablePath = "/Applications/Tolmira Support.app/bin/tolmira-support";
  std::filesystem::path executable() const override { return executablePath; }
  std::filesystem::path path() const override { return bundlePathFor(executablePath); }
};

class FakeUserFolders final : public UserFolders {
 public:
  std::filesystem::path homePath = "/home/customer";
  std::optional<std::filesystem::path> desktopPath = "/home/customer/Desktop";
  std::filesystem::path home() const override { return homePath; }
  std::optional<std::filesystem::path> desktop() const override { return desktopPath; }
};

}  // namespace tolmira::os::testing
