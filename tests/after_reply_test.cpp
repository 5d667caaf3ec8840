#include "base/after_reply.hpp"

#include <thread>
#include <utility>

#include <gtest/gtest.h>

using namespace brivane;

namespace {

// Counts its own release; a moved-from one counts nothing.
struct Tracked {
  int* freed;
  explicit Tracked(int* f) : freed(f) {}
  Tracked(Tracked&& o) noexcept : freed(std::exchange(o.freed, nullptr)) {}
  ~Tracked() {
    if (freed) ++*freed;
  }
};

TEST(FreeAfterReply, KeptUntilFreedAndBoundedPerThread) {
  free_replaced();
  int freed = 0;
  for (std::size_t i = 0; i < kMaxKeptUntilReplied; ++i) free_after_reply(Tracked(&freed));
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(replaced_waiting(), kMaxKeptUntilReplied);
  free_after_reply(Tracked(&freed));  // one too many: freed at once
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(replaced_waiting(), kMaxKeptUntilReplied);

  // Another thread's waiting objects are its own.
  std::thread([] { EXPECT_EQ(replaced_waiting(), 0u); }).join();

  free_replaced();
  EXPECT_EQ(freed, static_cast<int>(kMaxKeptUntilReplied) + 1);
  EXPECT_EQ(replaced_waiting(), 0u);
}

TEST(FreeAfterReply, AThreadThatEndsFreesWhatItKept) {
  int freed = 0;
  std::thread([&] { free_after_reply(Tracked(&freed)); }).join();
  EXPECT_EQ(freed, 1);
}

}  // namespace
