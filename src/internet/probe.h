#pragma once
// The web addresses Kestrin asks to tell whether the internet answers through the box, and
// how one answer is judged. A probe line reads "URL|TEXT": a plain http:// address and the
// text its answer's body begins with (empty: the address answers 204 with no body).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "gateway/http.h"

namespace kestrin {

struct InternetProbe {
  std::string url;   // as the user wrote it, for messages
  std::string host;  // a host name or address; an IPv6 literal without its brackets
  std::uint16_t port = 80;
  std::string path = "/";  // the request target, always beginning with "/"
  std::string text;        // what the body begins with; empty: a 204 answer
  friend bool operator==(const InternetProbe&, const InternetProbe&) = default;
};

// The addresses Windows itself asks to decide whether a network has internet, used when
// the settings name no probe of their own.
inline constexpr std::string_view kDefaultProbeLines[] = {
    "http://www.msftconnecttest.com/connecttest.txt|Microsoft Connect Test",
    "http://www.msftncsi.com/ncsi.txt|Microsoft NCSI",
};

// One "URL|TEXT" line, or why it is refused ("The internet probe ... so Kestrin ignores it.").
Result<InternetProbe> parse_probe_line(std::string_view line);

// Each probe is a thread at every check: a settings file with hundreds of lines must not
// make hundreds.
inline constexpr std::size_t kMostProbes = 8;

// The probes of the settings' lines (the defaults when there are none) and the refusal of
// each line that does not read, in the lines' order; lines past kMostProbes usable ones are
// refused too.
struct ProbeList {
  std::vector<InternetProbe> probes;
  std::vector<std::string> refusals;
};
ProbeList probe_list(std::span<const std::string> lines);

// The program's name and version as it introduces itself to a probe.
inline constexpr std::string_view kProbeUserAgent = "T-Mobile-Kestrin/1.1";

// The whole GET request for a probe: no cookie, no proxy, nothing kept.
std::string probe_request_bytes(const InternetProbe& probe);

// A probe passes on a 200 whose body begins with its text, or on a 204 when its text is
// empty. Anything else (another status, a body that only begins part of the text, no
// answer at all) fails.
bool probe_passes(const InternetProbe& probe, const Result<HttpReply>& answer);

}  // namespace kestrin
