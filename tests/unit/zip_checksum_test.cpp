#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "platform/zip/checksum.h"

namespace zeq::zip {
namespace {

// Against zlib's own: every length around the folding's steps (16 and 64 bytes), at every
// alignment, from a fresh start and continuing a running CRC, and long runs in pieces.
TEST(ZipChecksum, IsZlibsCrc32) {
  std::mt19937 random(5);
  std::vector<std::uint8_t> bytes(1 << 20);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  for (std::size_t length = 0; length <= 300; ++length) {
    for (std::size_t offset = 0; offset < 16; ++offset) {
      for (std::uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u}) {
        std::span<const std::uint8_t> piece(bytes.data() + offset, length);
        ASSERT_EQ(crc32_update(start, piece), crc32(start, piece.data(), static_cast<uInt>(length)))
            << "length " << length << ", offset " << offset << ", start " << start;
      }
    }
  }
  std::uint32_t ours = 0;
  std::uint32_t theirs = static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t length = std::min<std::size_t>(bytes.size() - at, 1 + random() % 100000);
    ours = crc32_update(ours, std::span<const std::uint8_t>(bytes.data() + at, length));
    at += length;
  }
  EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace zeq::zip
