// Executor playback: GO, back, goto, cue, swap, faders, flash, release, and
// the executor entries of the status report.
//
// The caller holds the engine lock (the command dispatcher takes it).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/engine.hpp"
#include "json/json.hpp"

namespace brivane {

// True when this GO started the executor from a closed fader and set its
// level to 1. An id no executor has, id 0, or an empty cue list: false.
bool exec_go(Engine& engine, std::uint8_t id);
void exec_back(Engine& engine, std::uint8_t id);
void exec_goto(Engine& engine, std::uint8_t id, std::uint64_t index);
void exec_cue(Engine& engine, std::uint8_t id, std::uint64_t index);
void exec_swap(Engine& engine, std::uint8_t a, std::uint8_t b);
void exec_level(Engine& engine, std::uint8_t id, float level);
void exec_flash(Engine& engine, std::uint8_t id, bool on);
void exec_release(Engine& engine, std::uint8_t id);


// Starts the executor's transition to cue `index` (nothing when the index is
// beyond its list). Level, flash, next and the start stamp are the caller's.
void start_transition(Engine& engine, ExecutorState& executor, std::uint64_t index);

// Fade progress of the executor's current cue, 0..1 (1 when nothing fades).
float executor_progress(const Engine& engine, const ExecutorState& executor);
// A current cue, and the flash held or the fader above kClosedLevel.
bool executor_active(const ExecutorState& executor);

// What the status report says of an executor; compared frame to frame by
// the frame loop, which tells the page when it moved.
struct ExecutorView {
  std::uint8_t id = 0;
  std::optional<std::uint64_t> current, next;
  float progress = 0.0f;
  bool active = false;
  float level = 0.0f, out = 0.0f;
  bool operator==(const ExecutorView&) const = default;
};
ExecutorView executor_view(const Engine& engine, std::size_t index);
// Every executor's, in executor order, into `out` (its storage reused).
void executor_views(const Engine& engine, std::vector<ExecutorView>& out);

// ExecutorStatus of executor `index` of Engine.executors:
// {"id","current","next","progress","active","level","out"} in that order.
json::OrderedJson executor_status(const Engine& engine, std::size_t index);
// The same record written from a view.
json::OrderedJson executor_status_json(const ExecutorView& view);
// The list for the status report's "executors", in executor order.
json::OrderedJson executors_status(const Engine& engine);

}  // namespace brivane
