/*
 * Turns two answers from the box, one about its SIM card and one about the gateway itself, into
 * labelled display lines. The fetching is kept apart from the wording, so the lines can be built
 * from answers obtained elsewhere. Each answer is judged on its own: a failure of one still leaves
 * the lines of the other. Missing members travel as null pointers down to the text lookup, which
 * turns them into empty text.
 */
#include "gateway/box_info.h"

#include "base/text.h"
#include "base/unicode.h"

namespace kestrin {
namespace {

// Ten digits (after dropping the leading 1 of eleven) read as (555) 123-4567; anything
// else stays as the box wrote it.
std::string phone_number(const std::string& text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  // "+1 555-123-4567" leaves 15551234567, eleven digits, and becomes (555) 123-4567; twelve digits
  // fail the next test and the text is returned untouched.
  if (digits.size() == 11 && digits.front() == '1') digits.erase(0, 1);
  if (digits.size() != 10) return text;
  return fill("({}) {}-{}", {digits.substr(0, 3), digits.substr(3, 3), digits.substr(6)});
}

// A document that didn't parse gives null, the same as a missing member, so callers need one check
// for both.
const JsonValue* member_of(const Result<JsonValue>& document, std::string_view key) {
  return document ? document->get(key) : nullptr;
}

}  // namespace

std::string field_text(const JsonValue* parent, std::string_view key) {
  const JsonValue* member = parent ? parent->get(key) : nullptr;
  if (!member) return "";
  if (member->is_string()) return std::string(trim(member->string()));
  if (member->is_number()) return shortest_decimal(member->number());
  return "";
}

BoxInfo box_info_from_answers(const Result<HttpReply>& sim_answer, const Result<HttpReply>& gateway_answer) {
  BoxInfo lines;
  if (!sim_answer || sim_answer->status != 200) {
    lines.push_back("The SIM card's details couldn't be read from your box.");
  } else {
    // A body that does not read still gives the lines, mostly empty.
    const Result<JsonValue> document = parse_json(sim_answer->body);
    const JsonValue* sim = member_of(document, "sim");
    const JsonValue* status = sim ? sim->get("status") : nullptr;
    lines.push_back(fill("Phone number: {}", {phone_number(field_text(sim, "msisdn"))}));
    // A missing "status" also reads as "not active".
    lines.push_back(fill("SIM card: {}", {status && status->is_true() ? "active" : "not active"}));
    lines.push_back(fill("SIM card number (ICCID): {}", {field_text(sim, "iccId")}));
    lines.push_back(fill("IMEI: {}", {field_text(sim, "imei")}));
    lines.push_back(fill("IMSI: {}", {field_text(sim, "imsi")}));
  }
  if (!gateway_answer || gateway_answer->status != 200) return lines;
  const Result<JsonValue> gateway = parse_json(gateway_answer->body);
  const JsonValue* device = member_of(gateway, "device");
  // Unlike the SIM part, an unreadable body or a missing "device" adds no lines at all, not even
  // empty ones.
  if (!device) return lines;
  lines.push_back(fill("Model: {} {}", {field_text(device, "manufacturer"), field_text(device, "model")}));
  lines.push_back(fill("Software version: {}", {field_text(device, "softwareVersion")}));
  lines.push_back(fill("Hardware version: {}", {field_text(device, "hardwareVersion")}));
  lines.push_back(fill("Serial number: {}", {field_text(device, "serial")}));
  return lines;
}

BoxInfo read_box_info(const BoxAccess& box) {
  const Result<HttpReply> sim =
      signed_in_request(box, "GET", "/TMI/v1/network/telemetry?get=sim", std::nullopt);
  // Sent without a token, so it doesn't depend on the sign-in above having worked.
  const Result<HttpReply> gateway =
      box_request(box.address, "GET", "/TMI/v1/gateway?get=all", std::nullopt, std::nullopt);
  return box_info_from_answers(sim, gateway);
}

}  // namespace kestrin
