/*
 * Tests ByteReader's little-endian reads and bounds checks, and InputFile's offset reads, short
 * reads and size limit, using a temporary file.
 */
#include "quorlin/filters/byte_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "quorlin/filters/input_file.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;

TEST(ByteReader, ReadsLittleEndianAndRefusesEveryReadPastTheEnd) {
  const std::vector<uint8_t> bytes = {0x34, 0x12, 0x78, 0x56, 0xFF};
  ByteReader reader(bytes);
  EXPECT_EQ(reader.u16(0), 0x1234);
  EXPECT_EQ(reader.u32(0), 0x56781234u);
  // i16(3) reads bytes 0x56 and 0xFF, which give 0xFF56 taken as a signed value.
  EXPECT_EQ(reader.i16(3), static_cast<int16_t>(0xFF56));
  EXPECT_FALSE(reader.u32(2));
  EXPECT_FALSE(reader.u8(5));
  EXPECT_FALSE(reader.span(4, 2));
  EXPECT_FALSE(reader.has(SIZE_MAX, 2));  // no wrap-around
  EXPECT_TRUE(reader.has(5, 0));
}

TEST(InputFile, ReadsAtOffsetsAndReportsShortFiles) {
  quorlin::testing::TempDir dir;
  quorlin::testing::writeFileBytes(dir.file("f"), {1, 2, 3, 4, 5});
  auto file = InputFile::open(dir.file("f").c_str());
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->size(), 5u);
  uint8_t two[2];
  EXPECT_TRUE(file->readAt(3, two));
  EXPECT_EQ(two[1], 5);
  uint8_t three[3];
  // A three-byte read from offset 3 of a five-byte file gets only two bytes, so it fails.
  EXPECT_FALSE(file->readAt(3, three));
  // readAll refuses the file because its size, 5, is over the limit of 4.
  EXPECT_FALSE(file->readAll(4).ok());
  EXPECT_FALSE(InputFile::open(dir.file("missing").c_str()).ok());
}

}  // namespace
