// The watch behind the page's live notices: at every poke of the engine's
// change signal (and once at its start) it settles the status version,
// reads the output and tube colour versions, and tells the host when one moved; at most
// once per kLiveWatchGap, as often as the host sends notices. Asleep while
// nothing pokes.
#pragma once

#include <chrono>
#include <thread>

#include "app/app_state.hpp"
#include "base/event_sink.hpp"

namespace brivane {

inline constexpr std::chrono::milliseconds kLiveWatchGap{40};

// Runs until the engine's change signal ends; the state outlives it.
std::thread start_live_watch(AppState& app, LiveSink sink);

}  // namespace brivane
