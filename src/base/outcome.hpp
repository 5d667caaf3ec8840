// What an operation of a lower module gives back: the JSON text of its
// result, or the French text of why it failed. The application turns it into
// the command's reply; the modules know nothing of commands.
#pragma once

#include <string>
#include <utility>

namespace brivane {

struct Outcome {
  bool ok = true;
  std::string body = "null";  // JSON text when ok, else the message

  static Outcome value(std::string json_text) { return {true, std::move(json_text)}; }
  static Outcome null() { return {true, "null"}; }
  static Outcome failure(std::string message) { return {false, std::move(message)}; }
};

}  // namespace brivane
