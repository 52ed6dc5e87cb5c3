#pragma once
// Small helpers for the files the transfer tests read and write.

#include <cstdint>
#include <string>
#include <vector>

namespace tolmira::testing {

// Deterministic bytes that differ from chunk to chunk, so a chunk sent
// twice or out of place changes the result.
std::vector<std::uint8_t> patternBytes(std::size_t count, std::uint8_t seed = 1);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::string& path);
std::string sha256Hex(const std::vector<std::uint8_t>& bytes);
// Temporary download files anywhere below `directory`.
std::vector<std::string> leftoverDownloads(const std::string& directory);

}  // namespace tolmira::testing
