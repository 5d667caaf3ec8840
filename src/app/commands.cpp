// Every command of the page, registered once: the C++ types of its
// arguments (keys and order come from the command table) and its body.
// Engine bodies run under the engine lock, taken by the registry.
#include "app/command_registry.hpp"

#include "app/dispatcher.hpp"
#include "app/status.hpp"
#include "artnet/discovery.hpp"
#include "artnet/settings_in_force.hpp"
#include "artnet/test_pattern.hpp"
#include "engine/executor.hpp"
#include "engine/programmer.hpp"
#include "storage/show_sync.hpp"
#include "storage/backups.hpp"
#include "storage/show_files.hpp"
#include "storage/show_folder.hpp"
#include "storage/templates.hpp"
#include "tubes/tube_state.hpp"
#include "updater/update_commands.hpp"
#include "usbdmx/usb_ports.hpp"

namespace brivane {

namespace {

using Ids = std::vector<std::uint32_t>;
using Text = std::string;
using OptText = std::optional<std::string>;
using C = CommandContext;

// The types in angle brackets must match the command's table row in order, type and nullability,
// or the registration is recorded as a problem and no body is stored. An engine body also needs a
// row that asks for the state. The engine lock is held for the whole body, so slow work here holds
// up the live watch, which takes the same lock.
void register_engine(CommandRegistry& r) {
  r.engine<float>("set_bpm", [](Engine& e, float bpm) { set_bpm(e, bpm); });
  r.engine<std::vector<ValueChange>>("set_values", [](Engine& e, const std::vector<ValueChange>& c) { set_values(e, c); });
  r.engine<bool>("set_blackout", [](Engine& e, bool on) { set_blackout(e, on); });
  r.engine<float>("set_master", [](Engine& e, float v) { set_master(e, v); });
  r.engine<bool>("set_frozen", [](Engine& e, bool frozen) { set_frozen(e, frozen); });
  r.engine<Masters>("set_masters", [](Engine& e, const Masters& m) { set_masters(e, m); });
  // The list is taken by plain reference because it belongs to this call alone: the registry reads
  // the arguments into a fresh tuple each time, so the body may move from it.
  r.engine<std::vector<EffectSpec>>("set_effects", [](Engine& e, std::vector<EffectSpec>& fx) { set_effects(e, std::move(fx)); });
  r.engine<std::vector<AimPoint>>("set_points", [](Engine& e, const std::vector<AimPoint>& p) { set_points(e, p); });
  r.engine<std::optional<MatrixLook>>("set_matrix", [](Engine& e, std::optional<MatrixLook>& look) { set_matrix(e, std::move(look)); });
  // Null or a missing key arrives as an empty optional, while [] arrives as a list with no ids;
  // the two stay distinct on their way to clear_values.
  r.engine<std::optional<Ids>>("clear_values", [](Engine& e, const std::optional<Ids>& ids) { clear_values(e, ids); });
  // The row has to read list<u32>, text, u16, u64 in this order. Widening a C++ type, say u16 to
  // u32, means changing the table with it.
  r.engine<Ids, Text, std::uint16_t, std::uint64_t>("pulse_attr",
      [](Engine& e, const Ids& ids, const Text& attr, std::uint16_t v, std::uint64_t ms) { pulse_attr(e, ids, attr, v, ms); });
  // Shares the kept frame under the lock and writes the text after it.
  r.command<std::optional<std::uint64_t>>("get_output", [](C& c, std::optional<std::uint64_t> since) {
    return CommandResult::value(get_output(*c.app().engine, since));
  });

  // The result is returned, so it becomes the reply. The engine bodies around it return nothing
  // and are answered with null.
  r.engine<std::uint8_t>("exec_go", [](Engine& e, std::uint8_t id) { return exec_go(e, id); });
  r.engine<std::uint8_t>("exec_back", [](Engine& e, std::uint8_t id) { exec_back(e, id); });
  r.engine<std::uint8_t, std::uint64_t>("exec_goto", [](Engine& e, std::uint8_t id, std::uint64_t i) { exec_goto(e, id, i); });
  r.engine<std::uint8_t, std::uint64_t>("exec_cue", [](Engine& e, std::uint8_t id, std::uint64_t i) { exec_cue(e, id, i); });
  // Registration compares types, not meanings. With two u8 arguments, only the table's order
  // decides which id arrives as a and which as b.
  r.engine<std::uint8_t, std::uint8_t>("exec_swap", [](Engine& e, std::uint8_t a, std::uint8_t b) { exec_swap(e, a, b); });
  r.engine<std::uint8_t, float>("exec_level", [](Engine& e, std::uint8_t id, float level) { exec_level(e, id, level); });
  r.engine<std::uint8_t, bool>("exec_flash", [](Engine& e, std::uint8_t id, bool on) { exec_flash(e, id, on); });
  r.engine<std::uint8_t>("exec_release", [](Engine& e, std::uint8_t id) { exec_release(e, id); });
}

// These bodies run without a lock from the registry and hand the helpers just the parts of the
// state they work on. c.app() dereferences the state, so a body that calls it needs a row that
// asks for the state; otherwise the pointer behind it is null.
void register_show(CommandRegistry& r) {
  r.command<>("get_show", [](C& c) { return get_show(c.app().show); });
  // Checks the patch, then takes the engine, show and files locks in that order.
  r.command<JsonObject, std::vector<FixtureOut>, std::vector<ExecutorOut>, AimSetup>("set_show",
      [](C& c, JsonObject& doc, std::vector<FixtureOut>& fixtures, std::vector<ExecutorOut>& executors, AimSetup& aim) {
        AppState& a = c.app();
        // The document and the fixtures are moved on, since nothing reads them after this call.
        // The executors and the aim setup are passed as they are.
        return apply_show(*a.engine, a.show_path, a.show, a.files, std::move(doc.value), std::move(fixtures), executors, aim);
      });
  r.command<>("show_file_status", [](C& c) { return show_file_status(c.app().files); });
  r.command<JsonObject>("mark_show_clean", [](C& c, const JsonObject& show) { return mark_show_clean(c.app().files, show.value); });
  r.command<OptText, JsonObject>("save_show_file",
      [](C& c, const OptText& path, const JsonObject& show) { return save_show_file(c.app().files, path, show.value); });
  r.command<Text>("open_show_file", [](C& c, const Text& path) { return open_show_file(c.app().show, c.app().files, path); });
  r.command<>("forget_show_file", [](C& c) { return forget_show_file(c.app().show, c.app().files); });
  r.command<>("recent_shows", [](C& c) { return recent_shows(c.app().files); });
  r.command<>("clear_recent_shows", [](C& c) { return clear_recent_shows(c.app().files); });
  r.command<bool, OptText>("choose_show_path", [](C& c, bool save, const OptText& name) {
    // The dialog is dereferenced, so a host that supplies its own services must set one. The
    // default is a CancelledFileDialog, not null.
    return choose_show_path(c.app().files, *c.services().dialog, save, name);
  });
  // Both arguments have the same type, so as with exec_swap the table's order alone tells the
  // folder from the name.
  r.command<OptText, OptText>("list_show_folder", [](C& c, const OptText& folder, const OptText& name) {
    return list_show_folder(c.app().files, folder, name);
  });
  r.command<>("list_templates", [](C& c) { return list_templates(c.app().files); });
  r.command<Text, JsonObject>("save_template",
      [](C& c, const Text& name, const JsonObject& show) { return save_template(c.app().files, name, show.value); });
  r.command<Text>("load_template", [](C& c, const Text& name) { return load_template(c.app().show, c.app().files, name); });
  r.command<Text>("delete_template", [](C& c, const Text& name) { return delete_template(c.app().files, name); });
  r.command<>("list_backups", [](C& c) { return list_backups(c.app().files); });
  r.command<Text>("backup_show", [](C& c, const Text& reason) { return backup_show(c.app().show, c.app().files, reason); });
  r.command<Text>("restore_backup", [](C& c, const Text& id) { return restore_backup(c.app().show, c.app().files, id); });
  r.command<>("damaged_files", [](C& c) {
    // Written out as JSON text here, because to_reply converts only bools, outcomes and byte lists
    // and hands the rest to a CommandResult constructor.
    return CommandResult::value(json::dump_compact(json::write_value(c.app().damaged_at_start)));
  });
  r.command<>("get_plans", [](C& c) { return get_plans(c.app().plans_path); });
  r.command<json::Json>("set_plans", [](C& c, const json::Json& plans) { return set_plans(c.app().plans_path, plans); });
}

void register_outputs(CommandRegistry& r) {
  r.command<>("get_tubes_config", [](C& c) { return get_tubes_config(c.app().tubes_state); });
  r.command<TubesConfig>("set_tubes_config", [](C& c, const TubesConfig& config) {
    AppState& a = c.app();
    return set_tubes_config(live_tubes(*a.outputs), a.tubes_state, a.tubes_path, config);
  });
  // This body and the next leave the context unnamed and work from their arguments, so they would
  // run even if their rows asked for no state.
  r.command<TubesConfig>("check_tubes", [](C&, const TubesConfig& config) { return check_tubes(config); });
  r.command<Generator, std::uint32_t>("generate_tubes",
      [](C&, const Generator& g, std::uint32_t px) { return generate_tubes(g, px); });
  r.command<std::optional<TubeTest>>("set_tube_test", [](C& c, const std::optional<TubeTest>& test) {
    // The registry locks only for engine bodies, so this one takes the outputs lock itself. The
    // live watch reads the tubes' pixel version under the same mutex. The body returns nothing, so
    // the reply is null.
    std::lock_guard lock(c.app().outputs->mutex);
    set_tube_test(c.app().outputs->state.tubes, test);
  });
  r.command<>("tube_preview", [](C& c) { return tube_preview(*c.app().engine, live_tubes(*c.app().outputs)); });

  r.command<>("get_artnet_config", [](C& c) { return get_artnet_config(*c.app().artnet_config); });
  r.command<ArtNetConfig>("set_artnet_config", [](C& c, const ArtNetConfig& config) {
    AppState& a = c.app();
    return set_artnet_config(config, *a.artnet_config, *a.outputs, a.artnet_path);
  });
  r.command<Text, std::optional<TestPattern>>("set_test", [](C& c, const Text& node, std::optional<TestPattern> p) {
    // The test patterns sit in the same outputs state as the tubes, hence the same lock.
    std::lock_guard lock(c.app().outputs->mutex);
    set_test(c.app().outputs->state.tests, node, p);
  });
  r.command<>("artnet_discover", [](C& c) { return artnet_discover(*c.app().artnet_config, c.app().artnet.registry); });
  r.command<>("artnet_nodes", [](C& c) { return artnet_nodes(c.app().artnet.registry); });
  r.command<>("network_interfaces", [](C&) { return network_interfaces(); });
  r.command<>("usb_ports", [](C&) { return usb_ports(); });
}

void register_library_status_updates(CommandRegistry& r) {
  r.command<>("library_status", [](C& c) { return library_status(c.app().library_state); });
  // The optional is stripped before the type is named: kinds must be list<text> and limit u64 in
  // the table, both marked as allowing null, while query must be plain text.
  r.command<Text, std::optional<std::vector<Text>>, std::optional<std::uint64_t>>("library_search",
      [](C& c, const Text& query, const std::optional<std::vector<Text>>& kinds, std::optional<std::uint64_t> limit) {
        return library_search(c.app().library_state, query, kinds, limit);
      });
  r.command<Text>("library_profile", [](C& c, const Text& id) { return library_profile(c.app().library_state, id); });
  r.command<>("get_status", [](C& c) { return CommandResult::value(get_status(c.app())); });
  r.command<>("update_check", [](C&) { return update_check(updater_settings()); });
  // Hands over the host's event channel, which does nothing by default, so without a host's own
  // channel its events go nowhere.
  r.command<>("update_install", [](C& c) { return update_install(updater_settings(), c.services().emit, {}); });
}

}  // namespace

// The order of the groups does not matter, since each body is stored at its command's table index.
// Problems are collected rather than thrown, so one run can report them all; the dispatcher prints
// them and aborts.
CommandRegistry::CommandRegistry() {
  register_engine(*this);
  register_show(*this);
  register_outputs(*this);
  register_library_status_updates(*this);
  // Has to come after every registration. A row whose types were refused has no body either, so a
  // single mismatch shows up twice: once with its reason and once here.
  for (const CommandSpec& spec : command_table())
    if (!runner(spec)) problems_.push_back(spec.name + ": no body");
}

const CommandRegistry& command_registry() {
  // Built on the first call. The constructor looks names up, which loads the command table first,
  // so a malformed table aborts before any registration is checked.
  static const CommandRegistry registry;
  return registry;
}

}  // namespace brivane
