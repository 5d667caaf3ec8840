#include "app/command_names.hpp"

#include <array>

namespace brivane {

namespace {

struct Entry {
  std::string_view name;
  Command command;
};

// Grouped by name length, in comparison order within each length.
constexpr std::array<Entry, kCommandCount> kCommands = {{
    {"set_bpm", Command::SetBpm},
    {"exec_go", Command::ExecGo},
    {"set_test", Command::SetTest},
    {"get_show", Command::GetShow},
    {"set_show", Command::SetShow},
    {"exec_cue", Command::ExecCue},
    {"usb_ports", Command::UsbPorts},
    {"get_plans", Command::GetPlans},
    {"set_plans", Command::SetPlans},
    {"exec_back", Command::ExecBack},
    {"exec_goto", Command::ExecGoto},
    {"exec_swap", Command::ExecSwap},
    {"get_status", Command::GetStatus},
    {"set_master", Command::SetMaster},
    {"set_values", Command::SetValues},
    {"pulse_attr", Command::PulseAttr},
    {"get_output", Command::GetOutput},
    {"set_points", Command::SetPoints},
    {"set_frozen", Command::SetFrozen},
    {"set_matrix", Command::SetMatrix},
    {"exec_level", Command::ExecLevel},
    {"exec_flash", Command::ExecFlash},
    {"check_tubes", Command::CheckTubes},
    {"set_effects", Command::SetEffects},
    {"set_masters", Command::SetMasters},
    {"backup_show", Command::BackupShow},
    {"set_blackout", Command::SetBlackout},
    {"artnet_nodes", Command::ArtnetNodes},
    {"tube_preview", Command::TubePreview},
    {"clear_values", Command::ClearValues},
    {"update_check", Command::UpdateCheck},
    {"exec_release", Command::ExecRelease},
    {"recent_shows", Command::RecentShows},
    {"list_backups", Command::ListBackups},
    {"set_tube_test", Command::SetTubeTest},
    {"save_template", Command::SaveTemplate},
    {"load_template", Command::LoadTemplate},
    {"generate_tubes", Command::GenerateTubes},
    {"update_install", Command::UpdateInstall},
    {"save_show_file", Command::SaveShowFile},
    {"open_show_file", Command::OpenShowFile},
    {"list_templates", Command::ListTemplates},
    {"restore_backup", Command::RestoreBackup},
    {"library_status", Command::LibraryStatus},
    {"library_search", Command::LibrarySearch},
    {"artnet_discover", Command::ArtnetDiscover},
    {"mark_show_clean", Command::MarkShowClean},
    {"delete_template", Command::DeleteTemplate},
    {"library_profile", Command::LibraryProfile},
    {"get_tubes_config", Command::GetTubesConfig},
    {"set_tubes_config", Command::SetTubesConfig},
    {"show_file_status", Command::ShowFileStatus},
    {"choose_show_path", Command::ChooseShowPath},
    {"forget_show_file", Command::ForgetShowFile},
    {"get_artnet_config", Command::GetArtnetConfig},
    {"set_artnet_config", Command::SetArtnetConfig},
    {"network_interfaces", Command::NetworkInterfaces},
    {"clear_recent_shows", Command::ClearRecentShows},
}};

constexpr std::size_t kMinLength = 7;
constexpr std::size_t kMaxLength = 18;

// Start of each length's group in kCommands, computed once at compile time.
constexpr auto kGroupStart = [] {
  std::array<std::size_t, kMaxLength + 2> start{};
  std::size_t i = 0;
  for (std::size_t len = kMinLength; len <= kMaxLength + 1; ++len) {
    start[len] = i;
    while (i < kCommands.size() && kCommands[i].name.size() == len) ++i;
  }
  return start;
}();

}  // namespace

std::optional<Command> match_command(std::string_view name) {
  std::size_t len = name.size();
  if (len < kMinLength || len > kMaxLength) return std::nullopt;
  for (std::size_t i = kGroupStart[len]; i < kGroupStart[len + 1]; ++i)
    if (kCommands[i].name == name) return kCommands[i].command;
  return std::nullopt;
}

std::string_view command_name(Command c) {
  for (const auto& e : kCommands)
    if (e.command == c) return e.name;
  return {};
}

bool is_background_command(std::string_view name) {
  auto c = match_command(name);
  return c && is_background_command(*c);
}

}  // namespace brivane
