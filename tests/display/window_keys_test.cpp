// The queue of keys typed in a window: oldest first across the ring's wrap, and a key that does not
// fit whole is dropped while the keys before it stay.
#include "platform/window_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string TakeAll(platform::KeyQueue& keys) {
  std::string taken;
  char c = 0;
  while (keys.Take(c)) taken.push_back(c);
  return taken;
}

TEST(KeyQueue, GivesTheKeysInTheOrderTypedAcrossTheWrap) {
  platform::KeyQueue keys;
  char c = 0;
  EXPECT_FALSE(keys.Take(c));
  // Round after round, so that the keys come to stand across the end of the ring.
  for (int round = 0; round < 5; ++round) {
    const std::string line = "line " + std::to_string(round) + " typed\r";
    for (const char k : line) ASSERT_TRUE(keys.Put(std::string(1, k)));
    ASSERT_TRUE(keys.Put("\xc3\xa9"));  // a character of two bytes, as text input gives it
    EXPECT_EQ(TakeAll(keys), line + "\xc3\xa9");
  }
}

TEST(KeyQueue, DropsAKeyThatDoesNotFitWhole) {
  platform::KeyQueue keys;
  const std::string almost(platform::KeyQueue::kCapacity - 1, 'a');
  ASSERT_TRUE(keys.Put(almost));
  EXPECT_FALSE(keys.Put("\xc3\xa9")) << "half a character would be queued";
  EXPECT_TRUE(keys.Put("\r"));
  EXPECT_FALSE(keys.Put("b")) << "the queue is full";
  EXPECT_EQ(keys.Size(), platform::KeyQueue::kCapacity);
  EXPECT_EQ(TakeAll(keys), almost + "\r");
  EXPECT_FALSE(keys.Put("")) << "no key, nothing queued";
  EXPECT_EQ(keys.Size(), 0u);
}

}  // namespace
