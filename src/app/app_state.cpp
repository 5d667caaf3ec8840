#include "app/app_state.hpp"

namespace brivane {

void AppState::stop_threads() {
  artnet.stop_and_join();
  if (usb_stop) usb_stop->store(true);
  if (usb_thread && usb_thread->joinable()) usb_thread->join();
}

void AppState::stop_for_exit() {
  stop_threads();
  files.mutex.lock();  // never released: the process ends holding it
}

AppState::~AppState() { stop_threads(); }

}  // namespace brivane
