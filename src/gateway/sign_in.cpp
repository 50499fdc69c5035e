#include "gateway/sign_in.h"

#include <chrono>
#include <cmath>

#include "base/secret_text.h"
#include "base/text.h"
#include "gateway/box_gate.h"
#include "gateway/secret_json.h"
#include "json/json.h"

namespace kestrin {
namespace {

constexpr std::string_view kLogin = "/TMI/v1/auth/login";

bool is_refusal(const Result<HttpReply>& answer) {
  return answer && (answer->status == 401 || answer->status == 403);
}

struct SignedIn {
  Result<std::string> token;
  std::optional<std::chrono::seconds> lifetime{};
};

// One POST of the password to the user's box; the body that carries it and the answer
// that carries the token are wiped once read.
SignedIn post_sign_in(const std::string& address, std::string_view password) {
  if (MaybeMessage refusal = may_send_password(address)) return {Message{std::move(*refusal)}};
  std::optional<std::string> body = sign_in_body(password);
  Result<HttpReply> answer = box_request(address, "POST", kLogin, std::nullopt, body);
  wipe_string(*body);
  SignedIn outcome{token_from_answer(answer), std::nullopt};
  if (outcome.token) {
    outcome.lifetime = token_lifetime(*outcome.token, *answer);
    box_gate().signed_in(address);
  }
  if (answer) wipe_string(answer->body);
  return outcome;
}

// The kept token, else a new sign-in, kept when it worked (unless a password was stored
// meanwhile); any failure drops the kept token. With a keeper, one thread signs in and the
// others wait for it.
Result<std::string> sign_in_afresh(const BoxAccess& box) {
  if (!box.tokens) return post_sign_in(box.address, box.password.view()).token;
  TokenKeeper::Claim claim = box.tokens->claim(box.address);
  if (claim.token) return std::move(*claim.token);
  if (claim.failure) return Message{std::move(*claim.failure)};
  SignedIn outcome = post_sign_in(box.address, box.password.view());
  box.tokens->signed_in(claim, box.address, outcome.token, outcome.lifetime);
  return std::move(outcome.token);
}

// The middle part of a JWT (header.claims.signature), decoded; empty when it isn't one.
SecretText jwt_claims(std::string_view token) {
  const std::size_t first = token.find('.');
  const std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos) return {};
  const std::string_view encoded = token.substr(first + 1, second - first - 1);
  SecretText decoded;
  decoded.reserve(encoded.size());
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : encoded) {
    int digit;
    if (c >= 'A' && c <= 'Z') {
      digit = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      digit = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      digit = c - '0' + 52;
    } else if (c == '-' || c == '+') {
      digit = 62;
    } else if (c == '_' || c == '/') {
      digit = 63;
    } else if (c == '=') {
      break;
    } else {
      return {};
    }
    bits = (bits << 6) | static_cast<std::uint32_t>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      const char byte = static_cast<char>((bits >> count) & 0xFF);
      decoded.append(std::string_view(&byte, 1));
    }
  }
  return decoded;
}

// A whole number of seconds within what a clock could say.
std::optional<std::int64_t> seconds_of(const JsonValue* parent, std::string_view key) {
  const JsonValue* member = parent ? parent->get(key) : nullptr;
  const std::optional<double> seconds = member ? member->as_number() : std::nullopt;
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > 1e12) return std::nullopt;
  return static_cast<std::int64_t>(*seconds);
}

std::optional<std::chrono::seconds> positive(std::optional<std::int64_t> from,
                                             std::optional<std::int64_t> to) {
  if (!from || !to || *to <= *from) return std::nullopt;
  return std::chrono::seconds(*to - *from);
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
  Result<JsonValue> document = parse_json(answer->body);
  std::optional<WipeOnExit> wipe;  // the document holds the token
  if (document) wipe.emplace(*document);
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
  Result<JsonValue> document = parse_json(answer.body);
  if (!document) return std::nullopt;
  WipeOnExit wipe(*document);  // it holds the token
  // Far beyond any real date is no date; the keeper's own limit applies then.
  return seconds_of(document->get("auth"), "expiration");
}

std::optional<std::chrono::seconds> token_lifetime(std::string_view token,
                                                   const HttpReply& answer) {
  const SecretText claims = jwt_claims(token);
  if (Result<JsonValue> document = parse_json(claims.view()); document) {
    WipeOnExit wipe(*document);
    if (auto lifetime = positive(seconds_of(&*document, "iat"), seconds_of(&*document, "exp")))
      return lifetime;
  }
  return positive(answer.date, expiration_from_answer(answer));
}

Result<std::string> sign_in(const std::string& address, std::string_view password) {
  return post_sign_in(address, password).token;
}

Result<std::string> token_for(const BoxAccess& box) { return sign_in_afresh(box); }

Exchange signed_in_exchange(const BoxAccess& box, std::string_view method, std::string_view path,
                            const std::optional<std::string>& body) {
  // A kept token is the password's stand-in: it too goes only to the user's box.
  if (MaybeMessage refusal = may_send_password(box.address)) return {Message{std::move(*refusal)}};
  std::optional<std::string> token;
  if (Result<std::string> got = token_for(box)) {
    token = std::move(*got);
  } else {
    return {Message{got.message()}};
  }
  Exchange exchange = box_exchange(kBoxLimits, box.address, method, path, token, body);
  if (!is_refusal(exchange.reply)) {
    wipe_string(*token);
    return exchange;
  }
  // The box no longer knows the token (it expired early, or the box restarted). Of threads
  // refused at once, one signs in and the others take its token.
  if (box.tokens) box.tokens->drop(*token);
  wipe_string(*token);
  Result<std::string> again = sign_in_afresh(box);
  if (!again) return {Message{again.message()}};
  token = std::move(*again);
  exchange = box_exchange(kBoxLimits, box.address, method, path, token, body);
  wipe_string(*token);
  return exchange;
}

Result<HttpReply> signed_in_request(const BoxAccess& box, std::string_view method,
                                    std::string_view path, const std::optional<std::string>& body) {
  return signed_in_exchange(box, method, path, body).reply;
}

}  // namespace kestrin
