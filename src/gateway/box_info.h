#pragma once
// Display lines about the box and its SIM card for the box settings dialog.

#include <string>
#include <vector>

#include "base/result.h"
#include "gateway/http.h"
#include "gateway/sign_in.h"
#include "json/json.h"

namespace kestrin {

// At most nine lines: phone number, SIM card, ICCID, IMEI, IMSI (or one line saying the
// SIM card's details couldn't be read), then model, software and hardware versions and
// serial number (left out when the gateway status couldn't be had).
using BoxInfo = std::vector<std::string>;

// GETs "/TMI/v1/network/telemetry?get=sim" signed in, then "/TMI/v1/gateway?get=all".
BoxInfo read_box_info(const BoxAccess& box);

// The lines from the two answers.
BoxInfo box_info_from_answers(const Result<HttpReply>& sim_answer, const Result<HttpReply>& gateway_answer);

// The text a member shows: a string trimmed, a number in its shortest plain form, and the
// empty text for anything else or no member (also when `parent` is null or no object).
std::string field_text(const JsonValue* parent, std::string_view key);

}  // namespace kestrin
