// The platform's own memory blocks, which the other tests replace with
// theirs.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/os.h"

namespace {

TEST(MemoryBlocks, AreZeroFilledAndKeepTheirContent) {
  BlockHandle block = AllocBlock(64);
  ASSERT_NE(block, nullptr);
  unsigned char* bytes = static_cast<unsigned char*>(LockBlock(block));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 64; i++) EXPECT_EQ(bytes[i], 0) << i;
  strcpy(reinterpret_cast<char*>(bytes), "kept");
  UnlockBlock(block);
  EXPECT_STREQ(static_cast<char*>(LockBlock(block)), "kept");
  UnlockBlock(block);
  EXPECT_TRUE(FreeBlock(block));
  EXPECT_EQ(LockBlock(nullptr), nullptr);
}

}  // namespace
