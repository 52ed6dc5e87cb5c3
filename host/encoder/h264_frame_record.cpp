#include "host/encoder/h264_frame_record.h"

#include "contract/frames_events.h"

namespace tolmira::host {
namespace {

constexpr std::uint8_t kStartCode[4] = {0, 0, 0, 1};
constexpr int kLargestSide = 65535;

void appendNal(std::vector<std::uint8_t>& out, const std::uint8_t* begin, std::size_t size) {
  out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
  out.insert(out.end(), begin, begin + size);
}

}  // namespace

bool isSyncSample(const os::EncodedSample& sample) {
  if (sample.attachments.empty() || !sample.attachments.front().notSync) return true;
  const os::AttachmentValue& notSync = *sample.attachments.front().notSync;
  const bool* flag = std::get_if<bool>(&notSync);
  return !(flag && *flag);
}

std::optional<std::vector<std::uint8_t>> makeH264FrameRecord(const os::EncodedSample& sample, int width, int height) {
  if (!sample.data) return std::nullopt;
  const bool sync = isSyncSample(sample);
  const std::vector<std::uint8_t>& data = *sample.data;

  std::vector<std::uint8_t> accessUnit;
  accessUnit.reserve(data.size() + 64);
  if (sync && sample.format) {
    const auto& sets = sample.format->parameterSets;
    for (std::size_t index = 0; index < 2 && index < sets.size(); ++index) {
      appendNal(accessUnit, sets[index].data(), sets[index].size());
    }
  }
  // Length-prefixed NAL units to start codes; a broken length drops the picture.
  std::size_t p = 0;
  while (p + 4 <= data.size()) {
    const std::size_t length = (std::size_t(data[p]) << 24) | (std::size_t(data[p + 1]) << 16) |
                               (std::size_t(data[p + 2]) << 8) | std::size_t(data[p + 3]);
    if (length == 0 || length > data.size() - p - 4) return std::nullopt;
    appendNal(accessUnit, data.data() + p + 4, length);
    p += 4 + length;
  }
  if (accessUnit.empty() || width < 0 || height < 0 || width > kLargestSide || height > kLargestSide) {
    return std::nullopt;
  }

  std::vector<std::uint8_t> record;
  record.reserve(contract::frames::kH264RecordHeaderBytes + accessUnit.size());
  record.insert(record.end(), std::begin(contract::frames::kH264RecordMagic),
                std::end(contract::frames::kH264RecordMagic));
  record.push_back(sync ? 1 : 0);
  record.push_back(0);
  record.push_back(std::uint8_t(width >> 8));
  record.push_back(std::uint8_t(width));
  record.push_back(std::uint8_t(height >> 8));
  record.push_back(std::uint8_t(height));
  record.push_back(0);
  record.push_back(0);
  record.insert(record.end(), accessUnit.begin(), accessUnit.end());
  return record;
}

}  // namespace tolmira::host
