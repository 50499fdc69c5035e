#include "gateway/sign_in.h"

#include "base/text.h"
#include "json/json.h"

namespace kestrin {

std::string sign_in_body(const std::string& password) {
  return fill("{\"username\":\"admin\",\"password\":{}}", {to_json(JsonValue(password))});
}

Result<std::string> token_from_answer(const Result<HttpReply>& answer) {
  if (!answer) return Message{answer.message()};
  switch (answer->status) {
    case 200: break;
    case 401:
    case 403: return Message{"Your T-Mobile box didn't accept the router password."};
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

Result<std::string> sign_in(const std::string& address, const std::string& password) {
  return token_from_answer(box_request(address, "POST", "/TMI/v1/auth/login", std::nullopt, sign_in_body(password)));
}

}  // namespace kestrin
