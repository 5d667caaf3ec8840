// What passes between the host and the command dispatcher.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "base/event_sink.hpp"
#include "base/outcome.hpp"

namespace brivane {

struct CommandResult {
  enum class Kind {
    Value,  // body: the reply as compact JSON text ("null" for nothing)
    Bytes,  // body: raw bytes (tube_preview)
    Error,  // body: the message shown to the user
  };
  Kind kind = Kind::Value;
  std::string body = "null";
  // Freed with the result, once the reply has been sent: what the call
  // brought and replaced that was made by the thread sending the reply.
  std::shared_ptr<const void> after_sending;

  static CommandResult value(std::string json_text) { return made(Kind::Value, std::move(json_text)); }
  static CommandResult bytes(std::string raw) { return made(Kind::Bytes, std::move(raw)); }
  static CommandResult error(std::string message) { return made(Kind::Error, std::move(message)); }
  // A lower module's outcome as the reply.
  static CommandResult of(Outcome o) { return o.ok ? value(std::move(o.body)) : error(std::move(o.body)); }

 private:
  static CommandResult made(Kind kind, std::string body) {
    CommandResult r;
    r.kind = kind;
    r.body = std::move(body);
    return r;
  }
};


// The dispatcher as the host sees it: a command name and its arguments,
// parsed once by the transport that received the call.
// The arguments are the caller's to give away: a command may take a large
// argument (a show document) out of them instead of copying it.
using CommandDispatch = std::function<CommandResult(const std::string& name, json::Json& args)>;

}  // namespace brivane
