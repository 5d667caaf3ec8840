#include "app/app_state.hpp"

namespace brivane {

AppState::~AppState() {
  artnet.stop_and_join();
  if (usb_stop) usb_stop->store(true);
  if (usb_thread && usb_thread->joinable()) usb_thread->join();
}

}  // namespace brivane
