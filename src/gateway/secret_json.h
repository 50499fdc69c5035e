#pragma once
// JSON documents that hold secrets (a sign-in answer's token, the Wi-Fi passwords of the
// box's Wi-Fi document): their strings are wiped before their memory goes back to the heap.

#include <string>

#include "json/json.h"

namespace kestrin {

// Zeroes every string value, at any depth, and leaves their lengths at 0.
void wipe_json(JsonValue& value);

// Wipes the document when it goes, on every path.
class WipeOnExit {
 public:
  explicit WipeOnExit(JsonValue& value) : value_(value) {}
  ~WipeOnExit() { wipe_json(value_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  JsonValue& value_;
};

// The document as JSON text (to_json) in one buffer sized beforehand, so that it never
// grows and leaves no copy behind: the caller wipes the text once sent.
std::string secret_to_json(const JsonValue& value);

}  // namespace kestrin
