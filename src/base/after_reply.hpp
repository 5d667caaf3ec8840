// Large objects a command replaced, freed once its reply has gone out:
// giving back the memory of a large show takes about as long as writing it,
// and the page need not wait for it. Kept per thread, so they are freed on
// the thread that allocated most of them, with no lock against its next
// allocations: the command's own (free_after_reply), or, for what the
// transport parsed from the page's calls, the thread that sends the reply
// (free_with_reply).
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace brivane {

namespace detail {
struct Replaced {
  virtual ~Replaced() = default;
};
template <class T>
struct HeldReplaced final : Replaced {
  explicit HeldReplaced(T&& v) : value(std::move(v)) {}
  T value;
};
void keep_until_replied(std::unique_ptr<Replaced> garbage);
void keep_with_reply(std::unique_ptr<Replaced> garbage);
}  // namespace detail

// At most this many wait on one thread; one more is freed at once, so a
// thread that never replies holds back little.
inline constexpr std::size_t kMaxKeptUntilReplied = 4;

// Takes `garbage` and keeps it until free_replaced() runs on this thread,
// or the thread ends.
template <class T>
void free_after_reply(T&& garbage) {
  detail::keep_until_replied(
      std::make_unique<detail::HeldReplaced<std::decay_t<T>>>(std::forward<T>(garbage)));
}

// Takes `garbage` and keeps it with this thread's next reply: the thread
// that sends that reply frees it once it is out (take_for_reply), else
// free_replaced() does.
template <class T>
void free_with_reply(T&& garbage) {
  detail::keep_with_reply(std::make_unique<detail::HeldReplaced<std::decay_t<T>>>(std::forward<T>(garbage)));
}

// What this thread's commands gave to free with their reply, as one holder
// that frees it when the last copy goes; null when there is nothing.
std::shared_ptr<const void> take_for_reply();

// Frees what this thread's commands replaced; the caller has sent the reply.
void free_replaced();

// How many objects wait on this thread for free_replaced() (free_after_reply).
std::size_t replaced_waiting();

}  // namespace brivane
