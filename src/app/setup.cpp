/*
 * Builds the application state in order of dependence: stored settings and show first, then the
 * shared engine, outputs and status objects, and only then the threads that work on them. The
 * Art-Net and USB threads share those objects by pointer, so each must exist before its thread
 * starts. Autosave comes last, as its baseline is a snapshot of the loaded show.
 */
#include "app/setup.hpp"

#include "app/live_watch.hpp"
#include "storage/backups.hpp"

#include <cstdlib>

namespace brivane {

std::shared_ptr<AppState> setup(Dispatcher& dispatcher, const SetupEnvironment& env) {
  auto app = std::make_shared<AppState>();

  // Paths of the four settings files, all present or all absent.
  if (env.data_folder) {
    app->artnet_path = *env.data_folder / "artnet.json";
    app->tubes_path = *env.data_folder / "tubes.json";
  }

  // The working show, show.prev.json, files.json and the current show file.
  ShowStateStart shows = load_show_state(env.data_folder);
  app->show_path = std::move(shows.show_path);
  app->plans_path = std::move(shows.plans_path);
  app->show.doc = std::move(shows.show);
  app->show.write_refused = std::move(shows.show_write_refused);
  app->damaged_at_start = std::move(shows.damaged);
  // Must come before the next line, which moves shows.files away.
  app->library_state.state.dir = library_folder(shows.files.dir);
  app->files.files = std::move(shows.files);

  app->artnet_config = std::make_shared<SharedArtNetConfig>();
  app->artnet_config->config = load_artnet_config(app->artnet_path);

  app->tubes_state.config = load_tubes_config(app->tubes_path);

  app->engine = std::make_shared<SharedEngine>();
  app->outputs = std::make_shared<SharedOutputs>();
  // The maps derive from the tube settings just loaded. No lock is needed yet, since no other
  // thread has seen these outputs; after start_artnet the frame loop shares them.
  rebuild_tube_maps(app->outputs->state.tubes, app->tubes_state.config);

  // Socket, registry, "artnet-rx", "artnet-tx" and the first discovery.
  app->node_status = std::make_shared<SharedNodeStatus>();
  ArtNetStartOptions artnet_options;
  if (env.artnet_port) artnet_options.port = *env.artnet_port;
  if (env.open_artnet_socket) artnet_options.open_socket = env.open_artnet_socket;
  app->artnet = start_artnet(app->artnet_config, app->engine, app->outputs, app->node_status, artnet_options);

  app->usb_status = make_usb_status();
  app->usb_stop = std::make_shared<StopSignal>();
  if (env.start_usb)
    app->usb_thread = start_usb_dmx_thread(app->usb_stop, app->artnet_config, app->usb_status, app->engine);

  dispatcher.manage(app);
  // The watch takes a plain reference, which does not keep the state alive.
  if (dispatcher.services().live) app->live_thread = start_live_watch(*app, dispatcher.services().live);

  // Autosave: the show loaded at start counts as already saved.
  if (env.start_autosave)
    start_autosave_thread(app->show, app->files, autosave_secs_from_env(), current_show_snapshot(app->show));
  return app;
}

}  // namespace brivane
