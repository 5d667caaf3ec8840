#include "app/dispatcher.hpp"

#include <algorithm>

#include "artnet/discovery.hpp"
#include "artnet/test_pattern.hpp"
#include "config/settings_in_force.hpp"
#include "engine/executor.hpp"
#include "engine/programmer.hpp"
#include "storage/apply_show.hpp"
#include "storage/backups.hpp"
#include "storage/show_files.hpp"
#include "storage/templates.hpp"
#include "tubes/tube_config.hpp"
#include "tubes/tube_state.hpp"
#include "storage/json_file.hpp"
#include "app/command_args.hpp"
#include "app/status.hpp"
#include "updater/update_commands.hpp"
#include "usbdmx/usb_ports.hpp"

namespace brivane {

namespace {

CommandResult null_reply() { return CommandResult::value("null"); }

// Commands that do not look the application state up, so they answer even
// when none is held.
bool uses_state(Command c) {
  switch (c) {
    case Command::CheckTubes:
    case Command::GenerateTubes:
    case Command::NetworkInterfaces:
    case Command::UsbPorts:
    case Command::UpdateCheck:
    case Command::UpdateInstall:
    case Command::ChooseShowPath:  // reads `save` first, then the state
      return false;
    default:
      return true;
  }
}

}  // namespace

void Dispatcher::manage(std::shared_ptr<AppState> state) {
  std::lock_guard lock(state_mutex_);
  state_ = std::move(state);
}

std::shared_ptr<AppState> Dispatcher::state() const {
  std::lock_guard lock(state_mutex_);
  return state_;
}

CommandResult Dispatcher::invoke(std::string_view name, std::string_view args_json) {
  auto command = match_command(name);
  if (!command) return CommandResult::error(command_not_found_text(name));
  std::string error;
  auto args = CommandArgs::parse(name, args_json, error);
  if (!args) return CommandResult::error(error);
  return run(*command, name, *args);
}

CommandResult Dispatcher::run(Command command, std::string_view name, const json::Json& json_args) {
  std::shared_ptr<AppState> held;
  if (uses_state(command)) {
    held = state();
    if (!held) return CommandResult::error(state_not_managed_text(name));
  }
  AppState* app = held.get();
  CommandArgs args(name, json_args);
  auto bad = [&] { return CommandResult::error(args.error()); };

  switch (command) {
    // The engine: each body takes the engine lock itself.
    case Command::SetBpm: {
      float bpm = 0;
      if (!args.get("bpm", bpm)) return bad();
      set_bpm(*app->engine, bpm);
      return null_reply();
    }
    case Command::SetValues: {
      std::vector<ValueChange> changes;
      if (!args.get("changes", changes)) return bad();
      set_values(*app->engine, changes);
      return null_reply();
    }
    case Command::SetBlackout: {
      bool on = false;
      if (!args.get("on", on)) return bad();
      set_blackout(*app->engine, on);
      return null_reply();
    }
    case Command::SetMaster: {
      float value = 0;
      if (!args.get("value", value)) return bad();
      set_master(*app->engine, value);
      return null_reply();
    }
    case Command::SetFrozen: {
      bool frozen = false;
      if (!args.get("frozen", frozen)) return bad();
      set_frozen(*app->engine, frozen);
      return null_reply();
    }
    case Command::SetMasters: {
      Masters masters;
      if (!args.get("masters", masters)) return bad();
      set_masters(*app->engine, masters);
      return null_reply();
    }
    case Command::SetEffects: {
      std::vector<EffectSpec> effects;
      if (!args.get("effects", effects)) return bad();
      set_effects(*app->engine, std::move(effects));
      return null_reply();
    }
    case Command::SetPoints: {
      std::vector<AimPoint> points;
      if (!args.get("points", points)) return bad();
      set_points(*app->engine, points);
      return null_reply();
    }
    case Command::SetMatrix: {
      std::optional<MatrixLook> look;
      if (!args.get_optional("look", look)) return bad();
      set_matrix(*app->engine, std::move(look));
      return null_reply();
    }
    case Command::ClearValues: {
      // No list (null or no key) clears the whole programmer.
      std::optional<std::vector<std::uint32_t>> fixtures;
      if (!args.get_optional("fixtures", fixtures)) return bad();
      clear_values(*app->engine, fixtures);
      return null_reply();
    }
    case Command::PulseAttr: {
      std::vector<std::uint32_t> fixtures;
      std::string attr;
      std::uint16_t value = 0;
      std::uint64_t ms = 0;
      if (!args.get("fixtures", fixtures) || !args.get("attr", attr) || !args.get("value", value) ||
          !args.get("ms", ms))
        return bad();
      pulse_attr(*app->engine, fixtures, attr, value, ms);
      return null_reply();
    }
    case Command::GetOutput:
      return CommandResult::value(get_output(*app->engine));

    // Executors.
    case Command::ExecGo: {
      std::uint8_t id = 0;
      if (!args.get("id", id)) return bad();
      return CommandResult::value(exec_go(*app->engine, id) ? "true" : "false");
    }
    case Command::ExecBack: {
      std::uint8_t id = 0;
      if (!args.get("id", id)) return bad();
      exec_back(*app->engine, id);
      return null_reply();
    }
    case Command::ExecGoto:
    case Command::ExecCue: {
      std::uint8_t id = 0;
      std::uint64_t index = 0;
      if (!args.get("id", id) || !args.get("index", index)) return bad();
      if (command == Command::ExecGoto)
        exec_goto(*app->engine, id, index);
      else
        exec_cue(*app->engine, id, index);
      return null_reply();
    }
    case Command::ExecSwap: {
      std::uint8_t a = 0, b = 0;
      if (!args.get("a", a) || !args.get("b", b)) return bad();
      exec_swap(*app->engine, a, b);
      return null_reply();
    }
    case Command::ExecLevel: {
      std::uint8_t id = 0;
      float level = 0;
      if (!args.get("id", id) || !args.get("level", level)) return bad();
      exec_level(*app->engine, id, level);
      return null_reply();
    }
    case Command::ExecFlash: {
      std::uint8_t id = 0;
      bool on = false;
      if (!args.get("id", id) || !args.get("on", on)) return bad();
      exec_flash(*app->engine, id, on);
      return null_reply();
    }
    case Command::ExecRelease: {
      std::uint8_t id = 0;
      if (!args.get("id", id)) return bad();
      exec_release(*app->engine, id);
      return null_reply();
    }

    // The working show.
    case Command::GetShow:
      return get_show(app->show);
    case Command::SetShow: {
      json::Json doc;
      std::vector<FixtureOut> fixtures;
      std::vector<ExecutorOut> executors;
      AimSetup aim;
      if (!args.get("show", doc) || !args.get("fixtures", fixtures) || !args.get("executors", executors) ||
          !args.get("aim", aim))
        return bad();
      return apply_show(*app->engine, app->show_path, app->show, app->files, std::move(doc),
                        std::move(fixtures), executors, aim);
    }
    // Show files, recent list, templates, backups and plans.
    case Command::ShowFileStatus:
      return show_file_status(app->files);
    case Command::MarkShowClean: {
      json::Json show;
      if (!args.get("show", show)) return bad();
      return mark_show_clean(app->files, show);
    }
    case Command::SaveShowFile: {
      std::optional<std::string> path;
      json::Json show;
      if (!args.get_optional("path", path) || !args.get("show", show)) return bad();
      return save_show_file(app->files, path, show);
    }
    case Command::OpenShowFile: {
      std::string path;
      if (!args.get("path", path)) return bad();
      return open_show_file(app->show, app->files, path);
    }
    case Command::ForgetShowFile:
      return forget_show_file(app->show, app->files);
    case Command::RecentShows:
      return recent_shows(app->files);
    case Command::ClearRecentShows:
      return clear_recent_shows(app->files);
    case Command::ChooseShowPath: {
      bool save = false;
      if (!args.get("save", save)) return bad();
      held = state();
      if (!held) return CommandResult::error(state_not_managed_text(name));
      std::optional<std::string> proposed;
      if (!args.get_optional("name", proposed)) return bad();
      return choose_show_path(held->files, *services_.dialog, save, proposed);
    }
    case Command::ListTemplates:
      return list_templates(app->files);
    case Command::SaveTemplate: {
      std::string template_name;
      json::Json show;
      if (!args.get("name", template_name) || !args.get("show", show)) return bad();
      return save_template(app->files, template_name, show);
    }
    case Command::LoadTemplate: {
      std::string template_name;
      if (!args.get("name", template_name)) return bad();
      return load_template(app->show, app->files, template_name);
    }
    case Command::DeleteTemplate: {
      std::string template_name;
      if (!args.get("name", template_name)) return bad();
      return delete_template(app->files, template_name);
    }
    case Command::ListBackups:
      return list_backups(app->files);
    case Command::BackupShow: {
      std::string reason;
      if (!args.get("reason", reason)) return bad();
      return backup_show(app->show, app->files, reason);
    }
    case Command::RestoreBackup: {
      std::string id;
      if (!args.get("id", id)) return bad();
      return restore_backup(app->show, app->files, id);
    }
    case Command::GetPlans:
      return get_plans(app->plans_path);
    case Command::SetPlans: {
      json::Json plans;
      if (!args.get("plans", plans)) return bad();
      return set_plans(app->plans_path, plans);
    }

    // LED tubes.
    case Command::GetTubesConfig:
      return get_tubes_config(app->tubes_state);
    case Command::SetTubesConfig: {
      TubesConfig config;
      if (!args.get("config", config)) return bad();
      return set_tubes_config(*app->engine, app->tubes_state, app->tubes_path, config);
    }
    case Command::CheckTubes: {
      TubesConfig config;
      if (!args.get("config", config)) return bad();
      return check_tubes(config);
    }
    case Command::GenerateTubes: {
      Generator generator;
      std::uint32_t px_per_universe = 0;
      if (!args.get("generator", generator) || !args.get("pxPerUniverse", px_per_universe)) return bad();
      return generate_tubes(generator, px_per_universe);
    }
    case Command::SetTubeTest: {
      std::optional<json::Json> raw;
      if (!args.get_optional("test", raw)) return bad();
      std::optional<TubeTest> test;
      if (raw) {
        TubeTest t;
        json::ReadError err;
        if (!read_tube_test(*raw, t, err)) return CommandResult::error(args.invalid_text("test", err.text()));
        test = t;
      }
      return set_tube_test(*app->engine, test);
    }
    case Command::TubePreview:
      return tube_preview(*app->engine);

    case Command::GetStatus:
      return CommandResult::value(get_status(*app));
    case Command::GetArtnetConfig:
      return get_artnet_config(*app->artnet_config);
    case Command::SetArtnetConfig: {
      ArtNetConfig config;
      if (!args.get("config", config)) return bad();
      return set_artnet_config(config, *app->artnet_config, *app->engine, app->artnet_path);
    }
    case Command::SetTest: {
      std::string node_id;
      std::optional<TestPattern> pattern;
      if (!args.get("nodeId", node_id) || !args.get_optional("pattern", pattern)) return bad();
      return set_test(*app->engine, node_id, pattern);
    }
    case Command::ArtnetDiscover:
      return artnet_discover(*app->artnet_config, app->artnet.registry);
    case Command::ArtnetNodes:
      return artnet_nodes(app->artnet.registry);
    case Command::NetworkInterfaces:
      return network_interfaces();
    case Command::UsbPorts:
      return usb_ports();
    case Command::LibraryStatus:
      return library_status(app->library_state);
    case Command::LibrarySearch: {
      std::string query;
      std::optional<std::vector<std::string>> kinds;
      std::optional<std::uint64_t> limit;
      if (!args.get("query", query) || !args.get_optional("kinds", kinds) ||
          !args.get_optional("limit", limit))
        return bad();
      return library_search(app->library_state, query, kinds, limit);
    }
    case Command::LibraryProfile: {
      std::string id;
      if (!args.get("id", id)) return bad();
      return library_profile(app->library_state, id);
    }
    // Updates: background tasks that touch no state.
    case Command::UpdateCheck:
      return update_check(updater_settings());
    case Command::UpdateInstall:
      return update_install(updater_settings(), services_.emit, {});
  }
  return CommandResult::error(command_not_found_text(name));
}

}  // namespace brivane
