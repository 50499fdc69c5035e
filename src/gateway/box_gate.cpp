/*
 * Decides whether the router password may go to an address, judging by what answered a read of the
 * gateway path there. box_seen boils an exchange down to a few facts; BoxGate keeps the latest
 * ones with their address and time and judges them against the expected identity.
 * may_send_password uses that verdict while it is fresh and otherwise reads again through
 * read_gateway. The gate remembers one address at a time, and its mutex guards all of that state.
 */
#include "gateway/box_gate.h"

#include "base/text.h"
#include "gateway/box_info.h"
#include "json/json.h"

namespace kestrin {

BoxSeen box_seen(const Exchange& read) {
  BoxSeen seen;
  // Whether anything answered is read off the message, so the phrase searched for must match the
  // wording used for failed connections.
  if (!read.reply) {
    // A box that sends something unreadable is still something that answers.
    seen.reached =
        read.reply.message().find("couldn't be reached") == std::string::npos && read.port != 0;
    seen.failure = read.reply.message();
    return seen;
  }
  seen.reached = true;
  seen.not_found_on_80 = read.reply->status == 404 && read.port == 80;
  if (read.reply->status != 200) return seen;
  const Result<JsonValue> document = parse_json(read.reply->body);
  if (!document || !document->is_object()) return seen;
  const JsonValue* device = document->get("device");
  const JsonValue* signal = document->get("signal");
  if (!device || !device->is_object() || !signal || !signal->is_object()) return seen;
  // Both objects, "device" and "signal", are required before the answer counts as a box's.
  seen.is_box = true;
  seen.identity = field_text(device, "serial");
  // The macId stands in as the identity when there is no serial.
  if (seen.identity.empty()) seen.identity = field_text(device, "macId");
  seen.model = field_text(device, "model");
  return seen;
}

BoxGate::BoxGate(Clock now) : now_(std::move(now)) {}

// The caller must hold mutex_. Nothing returned means that the password may be sent.
MaybeMessage BoxGate::judge_locked(const std::string& address, const BoxSeen& seen) const {
  if (!seen.reached) return seen.failure;
  if (!seen.is_box) {
    constexpr std::string_view kNotABox =
        "Something answers at {}, but it isn't a T-Mobile box, so Kestrin didn't send your "
        "router password";
    std::string text = fill(kNotABox, {address});
    // Newer boxes serve their API on 8080 only, and port 80 may hold a plain web page.
    text += seen.not_found_on_80
                ? " (answer 404). If your box is newer, try its address with :8080."
                : ".";
    return text;
  }
  // Identities are compared only when both are known.
  if (!expected_.empty() && !seen.identity.empty() && seen.identity != expected_) {
    const std::string which =
        seen.model.empty() ? seen.identity : fill("{} {}", {seen.model, seen.identity});
    return fill(
        "A different box answers at {} ({}), so Kestrin didn't send your router password. If you "
        "replaced your box, type the router password again.",
        {address, which});
  }
  return std::nullopt;
}

MaybeMessage BoxGate::saw(const std::string& address, const BoxSeen& seen) {
  std::lock_guard lock(mutex_);
  address_ = address;
  seen_ = seen;
  seen_at_ = now_();
  return judge_locked(address, seen);
}

// The outer optional is empty when nothing usable is known and the address has to be read; an
// empty inner one means no objection.
std::optional<MaybeMessage> BoxGate::verdict(const std::string& address) {
  std::lock_guard lock(mutex_);
  const auto now = now_();
  // A time before seen_at_ means the clock went back, so the age can't be told.
  if (address_.empty() || address != address_ || now < seen_at_ || now - seen_at_ > kFreshFor)
    return std::nullopt;
  // Judged anew, so a change by expect_box or accept_new_box counts at once.
  return judge_locked(address, seen_);
}

void BoxGate::expect_box(std::string identity) {
  std::lock_guard lock(mutex_);
  knows_boxes_ = true;
  expected_ = std::move(identity);
}

std::string BoxGate::expected_box() {
  std::lock_guard lock(mutex_);
  return expected_;
}

void BoxGate::accept_new_box() {
  std::lock_guard lock(mutex_);
  // With nothing expected, any identity passes, and signed_in can then remember the new one.
  expected_.clear();
}

// Remembers the box only if the sign-in was at the address last seen; another address says nothing
// about seen_.
void BoxGate::signed_in(const std::string& address) {
  std::lock_guard lock(mutex_);
  // A box that sends no identity leaves the one remembered as it is.
  if (knows_boxes_ && address == address_ && seen_.is_box && !seen_.identity.empty())
    expected_ = seen_.identity;
}

BoxGate& box_gate() {
  static BoxGate gate;
  return gate;
}

GatewayRead read_gateway(const std::string& address) {
  Exchange exchange =
      box_exchange(kBoxLimits, address, "GET", kGatewayPath, std::nullopt, std::nullopt);
  // box_seen must read the exchange before the next line moves it away.
  MaybeMessage refusal = box_gate().saw(address, box_seen(exchange));
  return {std::move(exchange), std::move(refusal)};
}

MaybeMessage may_send_password(const std::string& address) {
  if (std::optional<MaybeMessage> known = box_gate().verdict(address)) return std::move(*known);
  // Asks the box over the network, so the call can take as long as that exchange.
  return read_gateway(address).refusal;
}

}  // namespace kestrin
