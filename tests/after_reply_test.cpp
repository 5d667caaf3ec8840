#include "base/after_reply.hpp"

#include <memory>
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

// What goes with the reply waits for the thread that sends it, is freed
// when the last holder goes, wherever that is, and by free_replaced() when
// nobody took it.
TEST(FreeWithReply, TakenWithTheReplyAndFreedWhereItGoes) {
  free_replaced();
  EXPECT_EQ(take_for_reply(), nullptr);
  int freed = 0;
  free_with_reply(Tracked(&freed));
  free_with_reply(Tracked(&freed));
  free_after_reply(Tracked(&freed));
  EXPECT_EQ(replaced_waiting(), 1u);
  std::shared_ptr<const void> holder = take_for_reply();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(take_for_reply(), nullptr);  // taken once
  EXPECT_EQ(replaced_waiting(), 1u);     // the command's own stays here
  free_replaced();
  EXPECT_EQ(freed, 1);
  std::thread([h = std::move(holder)]() mutable { h.reset(); }).join();
  EXPECT_EQ(freed, 3);

  free_with_reply(Tracked(&freed));
  free_replaced();  // nobody took it
  EXPECT_EQ(freed, 4);
  EXPECT_EQ(take_for_reply(), nullptr);

  for (std::size_t i = 0; i <= kMaxKeptUntilReplied; ++i) free_with_reply(Tracked(&freed));
  EXPECT_EQ(freed, 5);  // one too many: freed at once
  free_replaced();
  EXPECT_EQ(freed, 5 + static_cast<int>(kMaxKeptUntilReplied));
}

}  // namespace
