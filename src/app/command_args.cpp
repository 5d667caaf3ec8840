/*
 * Turns the text of a call's arguments into a JSON object, looks keys up in it and words the
 * errors for calls that cannot run. The parsing step settles the overall shape first; the typed
 * getters then find each key and convert its value, putting the reader's reason into the
 * invalid-argument text. The overloads that read straight from text answer only true or false and
 * give no reason.
 */
#include "app/command_args.hpp"

#include "tubes/tube_config.hpp"

namespace brivane {

std::optional<json::Json> CommandArgs::parse(std::string_view command, std::string_view text,
                                             std::string& error) {
  auto prefix = "invalid args for command `" + std::string(command) + "`: ";
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return json::Json::object();
  // Checked before parsing, so an oversized text costs no tree.
  if (text.size() > kMaxArgumentBytes) {
    error = prefix + "arguments larger than " + std::to_string(kMaxArgumentBytes) + " bytes";
    return std::nullopt;
  }
  std::string why;
  auto v = json::parse(text, &why, {.max_depth = kMaxArgumentDepth, .max_bytes = kMaxArgumentBytes});
  if (!v) {
    error = prefix + why;
    return std::nullopt;
  }
  // A null counts as no arguments, like blank text, so a required key is then reported as missing
  // rather than the whole call as malformed.
  if (v->is_null()) return json::Json::object();
  if (!v->is_object()) {
    error = prefix + "the arguments must be a JSON object";
    return std::nullopt;
  }
  return v;
}

// Anything but an object finds no key, so required arguments read as missing and optional ones as
// nothing.
const json::Json* CommandArgs::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(std::string(key));
  return it == args_.end() ? nullptr : &*it;
}

std::string CommandArgs::missing_text(std::string_view key) const { return missing_key_text(command_, key); }

std::string CommandArgs::invalid_text(std::string_view key, std::string_view detail) const {
  return invalid_args_text(command_, key, detail);
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
         std::string(reason);
}

bool read_argument(const json::Json& v, TubeTest& out, json::ReadError& err) {
  return read_tube_test(v, out, err);
}

bool read_argument(const json::Json& v, JsonObject& out, json::ReadError& err) {
  if (!v.is_object()) {
    err.where.clear();
    err.what = "objet attendu";
    return false;
  }
  out.value = v;
  return true;
}

bool read_argument_text(json::TextReader& r, TubeTest& out) {
  json::Json tree;
  json::ReadError ignored;
  return r.peek() != '\0' && r.value(tree) && read_tube_test(tree, out, ignored);
}

bool read_argument_text(json::TextReader& r, JsonObject& out) {
  // The first character is tested before any value is built, so a list or a number is refused
  // without being read.
  return r.peek() == '{' && r.value(out.value);
}

std::string state_not_managed_text(std::string_view command) {
  return "state not managed for field `state` on command `" + std::string(command) +
         "`. You must call `.manage()` before using this command";
}

std::string command_not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace brivane
