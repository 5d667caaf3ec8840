/*
 * Ends the background threads in turn, on exit or destruction; stop_for_exit then locks the show
 * files and reports an unwritten show change.
 */
#include "app/app_state.hpp"

namespace brivane {

void AppState::stop_threads() {
  artnet.stop_and_join();
  // The flag is raised before the join, which waits until the thread returns.
  if (usb_stop) usb_stop->store(true);
  if (usb_thread && usb_thread->joinable()) usb_thread->join();
  if (live_thread && live_thread->joinable()) {
    engine->changed.end();
    live_thread->join();
  }
}

std::vector<std::string> AppState::stop_for_exit() {
  stop_threads();
  files.mutex.lock();  // never released: the process ends holding it
  std::vector<std::string> lost;
  std::lock_guard lock(show.mutex);
  if (show.unwritten)
    lost.push_back("la dernière modification du show n'a pas pu être écrite dans show.json (" + *show.unwritten + ")");
  return lost;
}

AppState::~AppState() { stop_threads(); }

}  // namespace brivane
