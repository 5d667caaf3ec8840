#include "base/after_reply.hpp"

#include <vector>

namespace brivane {

namespace {
thread_local std::vector<std::unique_ptr<detail::Replaced>> waiting;
}  // namespace

void detail::keep_until_replied(std::unique_ptr<Replaced> garbage) {
  if (waiting.size() >= kMaxKeptUntilReplied) return;  // freed here, as it goes out of scope
  waiting.push_back(std::move(garbage));
}

void free_replaced() {
  // Moved out first: a destructor that replaces something in turn is kept for the next round.
  auto now = std::move(waiting);
  waiting.clear();
  now.clear();
}

std::size_t replaced_waiting() { return waiting.size(); }

}  // namespace brivane
