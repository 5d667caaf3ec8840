/*
 * Runs a thread that tells the sink when the status, output or tube pixel version differs from the
 * last one told. Each poke of the engine's change signal leads to a look, and the thread ends when
 * wait() returns false. It keeps a reference to the state, which must outlive it.
 */
#include "app/live_watch.hpp"

#include <chrono>

#include <pthread.h>

#include "app/status.hpp"

namespace brivane {

std::thread start_live_watch(AppState& app, LiveSink sink) {
  return std::thread([&app, sink = std::move(sink)] {
    pthread_setname_np(pthread_self(), "live-watch");
    std::uint64_t told_status = 0, told_output = 0, told_tubes = 0;
    auto looked = std::chrono::steady_clock::now();
    do {
      // The pokes of a fade come every frame: one look per gap is enough.
      std::this_thread::sleep_until(looked + kLiveWatchGap);
      looked = std::chrono::steady_clock::now();
      const std::uint64_t status = settle_status_version(app);
      std::uint64_t output = 0, tubes = 0;
      {
        std::lock_guard lock(app.engine->mutex);
        output = app.engine->engine.output_version;
      }
      {
        std::lock_guard lock(app.outputs->mutex);
        tubes = app.outputs->state.tubes.pixels_version;
      }
      // In a do-while loop, continue still evaluates the condition, so an unchanged look goes back
      // to waiting instead of spinning.
      if (status == told_status && output == told_output && tubes == told_tubes) continue;
      told_status = status;
      told_output = output;
      told_tubes = tubes;
      // Called after both locks are released, so a slow sink does not hold up the engine or the
      // outputs.
      sink(status, output, tubes);
    } while (app.engine->changed.wait());
  });
}

}  // namespace brivane
