#include "base/after_reply.hpp"

#include <vector>

namespace brivane {

namespace {
using Kept = std::vector<std::unique_ptr<detail::Replaced>>;
thread_local Kept waiting;
thread_local Kept with_reply;

void keep(Kept& list, std::unique_ptr<detail::Replaced> garbage) {
  if (list.size() >= kMaxKeptUntilReplied) return;  // freed here, as it goes out of scope
  list.push_back(std::move(garbage));
}
}  // namespace

void detail::keep_until_replied(std::unique_ptr<Replaced> garbage) { keep(waiting, std::move(garbage)); }
void detail::keep_with_reply(std::unique_ptr<Replaced> garbage) { keep(with_reply, std::move(garbage)); }

std::shared_ptr<const void> take_for_reply() {
  if (with_reply.empty()) return nullptr;
  auto taken = std::make_shared<const Kept>(std::move(with_reply));
  with_reply.clear();
  return taken;
}

void free_replaced() {
  // Moved out first: a destructor that replaces something in turn is kept for the next round.
  auto now = std::move(waiting);
  auto sent = std::move(with_reply);
  waiting.clear();
  with_reply.clear();
  now.clear();
  sent.clear();
}

std::size_t replaced_waiting() { return waiting.size(); }

}  // namespace brivane
