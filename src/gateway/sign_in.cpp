#include "gateway/sign_in.h"

#include "base/secret_text.h"
#include "base/text.h"
#include "json/json.h"

namespace kestrin {

std::string sign_in_body(std::string_view password) {
  constexpr std::string_view kStart = "{\"username\":\"admin\",\"password\":";
  std::string body;
  body.reserve(kStart.size() + 6 * password.size() + 3);  // every byte escaped as \u00XX at most
  body += kStart;
  append_json_string(body, password);
  body += '}';
  return body;
}

Result<std::string> token_from_answer(const Result<HttpReply>& answer) {
  if (!answer) return Message{answer.message()};
  switch (answer->status) {
    case 200: break;
    case 401:
    case 403: return Message{std::string(kPasswordRefused)};
    default:
      return Message{fill("Your T-Mobile box wouldn't let Kestrin sign in (answer {}).", {decimal(answer->status)})};
  }
  const Result<JsonValue> document = parse_json(answer->body);
  const JsonValue* auth = document ? document->get("auth") : nullptr;
  const JsonValue* token = auth ? auth->get("token") : nullptr;
  std::optional<std::string> text = token ? token->as_text() : std::nullopt;
  if (!text) return Message{"Your T-Mobile box answered in a way Kestrin doesn't understand."};
  return std::move(*text);
}

Result<std::string> sign_in(const std::string& address, std::string_view password) {
  std::optional<std::string> body = sign_in_body(password);
  const Result<HttpReply> answer = box_request(address, "POST", "/TMI/v1/auth/login", std::nullopt, body);
  wipe_string(*body);
  return token_from_answer(answer);
}

}  // namespace kestrin
