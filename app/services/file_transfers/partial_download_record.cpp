#include "app/services/file_transfers/partial_download_record.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/services/file_transfers/partial_download.h"
#include "app/services/file_transfers/partial_download_name.h"

namespace tolmira {
namespace {

std::vector<std::string> readRecord(const std::string& recordPath) {
  std::vector<std::string> folders;
  std::ifstream in(recordPath);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line.front() == '/') folders.push_back(line);
  return folders;
}

// Deletes the leftovers of ours in `folder`; true when one was left.
bool sweepFolder(const std::string& folder) {
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return false;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(directory))
    if (isPartialDownloadName(entry->d_name)) names.emplace_back(entry->d_name);
  ::closedir(directory);

  bool left = false;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      left = true;
      continue;
    }
    struct stat status {};
    // A download under way holds its lock; a regular file of ours that no one
    // holds is a leftover.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      deleteIfSameFile(path, status.st_dev, status.st_ino);
    } else {
      left = true;
    }
    ::close(fd);
  }
  return left;
}

void writeRecord(const std::string& recordPath, const std::vector<std::string>& folders) {
  std::error_code ignored;
  if (folders.empty()) {
    std::filesystem::remove(recordPath, ignored);
    return;
  }
  std::filesystem::create_directories(std::filesystem::path(recordPath).parent_path(), ignored);
  const std::string fresh = recordPath + ".new";
  {
    std::ofstream out(fresh, std::ios::trunc);
    for (const std::string& folder : folders) out << folder << '\n';
    if (!out.flush()) return;
  }
  std::filesystem::rename(fresh, recordPath, ignored);
}

}  // namespace

std::string defaultPartialDownloadRecordPath() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return (base + QStringLiteral("/tolmira-support/partial-downloads")).toStdString();
}

void rememberPartialDownloadFolder(const std::string& recordPath, const std::string& folder) noexcept {
  try {
    std::error_code ignored;
    std::string absolute = std::filesystem::absolute(folder, ignored).lexically_normal().string();
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    // One folder per line: a name with a line break cannot be written down.
    if (recordPath.empty() || absolute.empty() || absolute.find('\n') != std::string::npos) return;
    std::vector<std::string> folders = readRecord(recordPath);
    if (std::find(folders.begin(), folders.end(), absolute) != folders.end()) return;
    folders.push_back(absolute);
    writeRecord(recordPath, folders);
  } catch (...) {
  }
}

void sweepPartialDownloads(const std::string& recordPath) noexcept {
  try {
    if (recordPath.empty()) return;
    std::vector<std::string> kept;
    for (const std::string& folder : readRecord(recordPath))
      if (sweepFolder(folder)) kept.push_back(folder);
    writeRecord(recordPath, kept);
  } catch (...) {
  }
}

}  // namespace tolmira
