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


// A call's arguments as its transport hands them over: the text of the
// call's "args" value, checked as JSON with the whole call, from which the
// dispatcher reads them straight; or a tree (null: none).
class CallArgs {
 public:
  CallArgs() = default;
  CallArgs(json::Json tree) : tree_(std::move(tree)) {}
  // The arguments are text[begin, begin + size).
  static CallArgs of_text(std::string text, std::size_t begin, std::size_t size) {
    CallArgs a;
    a.text_ = std::move(text);
    a.begin_ = begin;
    a.size_ = size;
    a.has_text_ = true;
    return a;
  }

  bool has_text() const { return has_text_; }
  std::string_view text() const { return std::string_view(text_).substr(begin_, size_); }

  // The arguments as a tree, parsed from the text on first use (a text
  // that does not parse gives null).
  json::Json& tree() {
    if (has_text_) {
      tree_ = json::parse(text()).value_or(json::Json());
      has_text_ = false;
      text_ = std::string();
    }
    return tree_;
  }
  // For the dispatchers that take a tree.
  operator json::Json&() { return tree(); }

 private:
  std::string text_;
  std::size_t begin_ = 0, size_ = 0;
  bool has_text_ = false;
  json::Json tree_;
};

// The dispatcher as the host sees it: a command name and its arguments,
// read once by the transport that received the call.
// The arguments are the caller's to give away: a command may take a large
// argument (a show document) out of them instead of copying it.
using CommandDispatch = std::function<CommandResult(const std::string& name, CallArgs& args)>;

}  // namespace brivane
