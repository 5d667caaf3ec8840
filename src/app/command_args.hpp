// Reading a command's arguments by key, with the host's error texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/json.hpp"
#include "json/record.hpp"
#include "json/text_record.hpp"

namespace brivane {

// How an argument of type T is read: by its JSON reader, unless an overload
// below reads it another way.
template <class T>
bool read_argument(const json::Json& v, T& out, json::ReadError& err) {
  return json::read_value(v, out, err);
}
struct TubeTest;
bool read_argument(const json::Json& v, TubeTest& out, json::ReadError& err);  // tagged by "type"

// An argument that must be a JSON object, as every show document is: null,
// a list, a number or a text is refused before the command runs.
struct JsonObject {
  json::Json value;
};
bool read_argument(const json::Json& v, JsonObject& out, json::ReadError& err);

// How an argument of type T is read straight from the call's text (false:
// left to the tree, which says why): by its text reader, unless an overload
// below reads it through a tree of its own.
template <class T>
bool read_argument_text(json::TextReader& r, T& out) {
  return json::read_text_value(r, out);
}
bool read_argument_text(json::TextReader& r, TubeTest& out);
bool read_argument_text(json::TextReader& r, JsonObject& out);

// Limits on the JSON text of one call's arguments: a show document is the
// largest thing the page sends.
inline constexpr std::size_t kMaxArgumentBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxArgumentDepth = 128;

class CommandArgs {
 public:
  CommandArgs(std::string_view command, const json::Json& args) : command_(command), args_(args) {}
  // Arguments the reader may take JSON values out of instead of copying them.
  CommandArgs(std::string_view command, json::Json& args, bool movable)
      : command_(command), args_(args), movable_(movable) {}

  // Parses the argument text of a call; an empty text means no arguments.
  // On failure returns nothing and sets `error` to the host's text.
  static std::optional<json::Json> parse(std::string_view command, std::string_view text,
                                         std::string& error);

  // A required argument. False (with error()) when missing or invalid.
  template <class T>
  bool get(std::string_view key, T& out) {
    const json::Json* v = find(key);
    if (!v) {
      error_ = missing_text(key);
      return false;
    }
    return read(key, *v, out);
  }

  // An argument that may be null or missing; both read as nothing.
  template <class T>
  bool get_optional(std::string_view key, std::optional<T>& out) {
    const json::Json* v = find(key);
    if (!v || v->is_null()) {
      out.reset();
      return true;
    }
    T value{};
    if (!read(key, *v, value)) return false;
    out = std::move(value);
    return true;
  }

  const std::string& error() const { return error_; }

  std::string missing_text(std::string_view key) const;
  std::string invalid_text(std::string_view key, std::string_view detail) const;

 private:
  const json::Json* find(std::string_view key) const;

  template <class T>
  bool read(std::string_view key, const json::Json& v, T& out) {
    if constexpr (std::is_same_v<T, json::Json>) {
      if (movable_) {
        out = std::move(const_cast<json::Json&>(v));  // ours to take: see the constructor
        return true;
      }
    } else if constexpr (std::is_same_v<T, JsonObject>) {
      if (movable_ && v.is_object()) {
        out.value = std::move(const_cast<json::Json&>(v));
        return true;
      }
    }
    json::ReadError err;
    T value{};
    if (!read_argument(v, value, err)) {
      error_ = invalid_text(key, err.text());
      return false;
    }
    out = std::move(value);
    return true;
  }

  std::string command_;
  const json::Json& args_;
  bool movable_ = false;
  std::string error_;
};

// The host's texts for a call it cannot run, as the page's client knows them.
std::string state_not_managed_text(std::string_view command);
std::string command_not_found_text(std::string_view command);                 // "Command name not found"
std::string missing_key_text(std::string_view command, std::string_view key);  // "command name missing required key key"
// "invalid args `key` for command `name`: reason"
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason);

}  // namespace brivane
