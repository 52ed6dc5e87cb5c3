#pragma once
// Decodes one picture with the ffmpeg program, and reads a stream's
// parameters with ffprobe: an independent decoder for the JPEG images and
// H.264 access units our encoders make.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolmira::testing {

// `format` is ffmpeg's input format ("mjpeg" or "h264"); the result is BGRA
// pixels, or empty when ffmpeg could not decode the bytes.
inline std::vector<std::uint8_t> decodeWithFfmpeg(const std::vector<std::uint8_t>& bytes, const std::string& format) {
  static int counter = 0;
  const auto file = std::filesystem::temp_directory_path() /
                    ("tolmira-decode-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const std::string command = "ffmpeg -nostdin -v error -f " + format + " -i '" + file.string() +
                              "' -frames:v 1 -f rawvideo -pix_fmt bgra - 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run ffmpeg");
  std::vector<std::uint8_t> pixels;
  std::uint8_t buffer[65536];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) pixels.insert(pixels.end(), buffer, buffer + n);
  const int status = pclose(pipe);
  std::filesystem::remove(file);
  if (status != 0) return {};
  return pixels;
}

// What the ffprobe program reads from the first video stream of the bytes:
// "key=value" lines for the entries asked (e.g. "width,height,color_space"),
// empty when it could not read them.
inline std::string probeWithFfprobe(const std::vector<std::uint8_t>& bytes, const std::string& format,
                                    const std::string& entries) {
  static int counter = 0;
  const auto file = std::filesystem::temp_directory_path() /
                    ("tolmira-probe-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const std::string command = "ffprobe -v error -f " + format + " -select_streams v:0 -show_entries stream=" + entries +
                              " -of default=noprint_wrappers=1 '" + file.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run ffprobe");
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  const int status = pclose(pipe);
  std::filesystem::remove(file);
  return status == 0 ? text : std::string();
}

}  // namespace tolmira::testing
