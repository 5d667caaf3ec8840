// The brivane executable: the host's entry with the program's start-up hook.
#include "host/run.hpp"

int main(int argc, char** argv) {
  // Until the application shell is wired in, every command is unknown.
  return brivane::host::run(argc, argv, [](const brivane::host::HostServices&) -> brivane::CommandDispatch {
    return [](const std::string& name, std::string_view) {
      return brivane::CommandResult::error("Command " + name + " not found");
    };
  });
}
