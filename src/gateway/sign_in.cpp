#include "gateway/sign_in.h"

#include <chrono>
#include <cmath>

#include "base/secret_text.h"
#include "base/text.h"
#include "json/json.h"

namespace kestrin {
namespace {

constexpr std::string_view kLogin = "/TMI/v1/auth/login";

bool is_refusal(const Result<HttpReply>& answer) {
  return answer && (answer->status == 401 || answer->status == 403);
}

// One POST of the password; the body that carries it is wiped once sent.
Result<HttpReply> post_sign_in(const std::string& address, std::string_view password) {
  std::optional<std::string> body = sign_in_body(password);
  Result<HttpReply> answer = box_request(address, "POST", kLogin, std::nullopt, body);
  wipe_string(*body);
  return answer;
}

// A new sign-in, kept when it worked; any failure drops the kept token.
Result<std::string> sign_in_afresh(const BoxAccess& box) {
  const Result<HttpReply> answer = post_sign_in(box.address, box.password.view());
  Result<std::string> token = token_from_answer(answer);
  if (box.tokens) {
    if (token) {
      box.tokens->keep(box.address, *token, expiration_from_answer(*answer));
    } else {
      box.tokens->drop();
    }
  }
  return token;
}

}  // namespace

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
  if (answer->status == 401 || answer->status == 403) return Message{std::string(kPasswordRefused)};
  const Result<JsonValue> document = parse_json(answer->body);
  const JsonValue* auth = document ? document->get("auth") : nullptr;
  const JsonValue* token = auth ? auth->get("token") : nullptr;
  std::optional<std::string> text = token ? token->as_text() : std::nullopt;
  // The lock-out: a successful status, a "result" object and no token.
  const JsonValue* result = document ? document->get("result") : nullptr;
  if (answer->status >= 200 && answer->status <= 299 && !text && result && result->is_object()) {
    return Message{std::string(kSignInLocked)};
  }
  if (answer->status != 200) {
    return Message{fill("Your T-Mobile box wouldn't let Kestrin sign in (answer {}).",
                        {decimal(answer->status)})};
  }
  if (!text) return Message{"Your T-Mobile box answered in a way Kestrin doesn't understand."};
  return std::move(*text);
}

std::optional<std::int64_t> expiration_from_answer(const HttpReply& answer) {
  const Result<JsonValue> document = parse_json(answer.body);
  const JsonValue* auth = document ? document->get("auth") : nullptr;
  const JsonValue* expiration = auth ? auth->get("expiration") : nullptr;
  const std::optional<double> seconds = expiration ? expiration->as_number() : std::nullopt;
  // Far beyond any real date is no date; the keeper's own limit applies then.
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > 1e12) return std::nullopt;
  return static_cast<std::int64_t>(*seconds);
}

Result<std::string> sign_in(const std::string& address, std::string_view password) {
  return token_from_answer(post_sign_in(address, password));
}

Result<std::string> token_for(const BoxAccess& box) {
  if (box.tokens) {
    if (std::optional<std::string> kept = box.tokens->token_for(box.address))
      return std::move(*kept);
  }
  return sign_in_afresh(box);
}

Exchange signed_in_exchange(const BoxAccess& box, std::string_view method, std::string_view path,
                            const std::optional<std::string>& body) {
  Result<std::string> token = token_for(box);
  if (!token) return {Message{token.message()}};
  Exchange exchange = box_exchange(kBoxLimits, box.address, method, path, *token, body);
  if (!is_refusal(exchange.reply)) return exchange;
  // The box no longer knows the token (it expired early, or the box restarted).
  if (box.tokens) box.tokens->drop(*token);
  token = sign_in_afresh(box);
  if (!token) return {Message{token.message()}};
  return box_exchange(kBoxLimits, box.address, method, path, *token, body);
}

Result<HttpReply> signed_in_request(const BoxAccess& box, std::string_view method,
                                    std::string_view path, const std::optional<std::string>& body) {
  return signed_in_exchange(box, method, path, body).reply;
}

}  // namespace kestrin
