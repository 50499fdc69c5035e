/*
 * Reads probe lines into host, port, path and expected text, writes the GET request for one and
 * judges its answer. Each line goes through parse_probe_line, which stops at the first thing it
 * refuses, and probe_list sorts the outcomes into probes and refusals. The request builder puts
 * host and path in as they stand, so it depends on the character checks made while parsing.
 */
#include "internet/probe.h"

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "base/unicode.h"

namespace kestrin {
namespace {

constexpr std::string_view kScheme = "http://";

Message refused(std::string_view pattern, std::string_view url) {
  return Message{fill(pattern, {url})};
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

bool is_ipv6_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

// Printable ASCII without blanks: nothing that could end the request line or start a header.
bool is_path_char(char c) { return c > ' ' && c < 0x7F && c != '#'; }

}  // namespace

Result<InternetProbe> parse_probe_line(std::string_view line) {
  line = trim(line);
  const std::size_t bar = line.find('|');
  if (bar == std::string_view::npos) {
    return refused(
        "The internet probe \"{}\" has no \"|\" and text after its address, so Kestrin ignores "
        "it.",
        line);
  }
  InternetProbe probe;
  const std::string_view url = trim(line.substr(0, bar));
  probe.url = std::string(url);
  // Not trimmed by itself, so a blank right after the bar belongs to the expected text, and so do
  // further bars, since the split is at the first.
  probe.text = std::string(line.substr(bar + 1));
  if (probe.text.find_first_of("\r\n") != std::string::npos) {
    return refused("The internet probe \"{}\" has a line break in its text, so Kestrin ignores it.",
                   url);
  }
  if (url.size() < kScheme.size() || ascii_lower(url.substr(0, kScheme.size())) != kScheme) {
    return refused(
        "The internet probe \"{}\" isn't a plain http:// address, so Kestrin ignores it.", url);
  }
  std::string_view rest = url.substr(kScheme.size());
  // The host part ends at the first "/" or "?", or at the end when there is neither:
  // "host:8080/a?b" gives "host:8080" and "/a?b".
  const std::size_t path_at = std::min(rest.find_first_of("/?"), rest.size());
  std::string_view authority = rest.substr(0, path_at);
  const std::string_view path = rest.substr(path_at);

  std::optional<std::string_view> port_text;  // after a colon, perhaps empty
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      return refused("The internet probe \"{}\" has a bad host name, so Kestrin ignores it.", url);
    }
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) {
      return refused("The internet probe \"{}\" has a bad host name, so Kestrin ignores it.", url);
    }
    if (!after.empty()) port_text = after.substr(1);
    // Cuts the brackets off, after the port was taken from what follows them: "[::1]:8080" leaves
    // "::1" here and "8080" in port_text.
    authority = authority.substr(1, close - 1);
    if (authority.empty() || authority.find(':') == std::string_view::npos ||
        !std::all_of(authority.begin(), authority.end(), is_ipv6_char)) {
      return refused("The internet probe \"{}\" has a bad host name, so Kestrin ignores it.", url);
    }
  } else {
    // An IPv6 address without brackets does not get through: "fe80::1" splits into the host "fe80"
    // and the port ":1", which the digit check below refuses.
    const std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      authority = authority.substr(0, colon);
    }
    if (authority.empty()) {
      return refused("The internet probe \"{}\" has no host name, so Kestrin ignores it.", url);
    }
    // Letters, digits, "-" and "." only: a user name ("user@host") or anything else that
    // would change where the request goes is refused.
    if (!std::all_of(authority.begin(), authority.end(), is_name_char) ||
        authority.starts_with('.') || authority.find("..") != std::string_view::npos) {
      return refused("The internet probe \"{}\" has a bad host name, so Kestrin ignores it.", url);
    }
  }
  probe.host = std::string(authority);

  // Without a colon the port stays 80; a colon with nothing after it still lands here and is
  // refused.
  if (port_text) {
    std::uint32_t port = 0;
    // At most five digits keeps the sum below 100000, so it can't overflow before the range is
    // tested.
    const bool digits = !port_text->empty() && port_text->size() <= 5 &&
                        std::all_of(port_text->begin(), port_text->end(),
                                    [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {
      for (const char c : *port_text) port = port * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (!digits || port < 1 || port > 65535) {
      return refused(
          "The internet probe \"{}\" has a port that isn't a number from 1 to 65535, so Kestrin "
          "ignores it.",
          url);
    }
    probe.port = static_cast<std::uint16_t>(port);
  }

  if (!std::all_of(path.begin(), path.end(), is_path_char)) {
    return refused(
        "The internet probe \"{}\" has a blank or a character a web address can't hold, so Kestrin "
        "ignores it.",
        url);
  }
  // A request target has to begin with "/", so "?x=1" becomes "/?x=1".
  probe.path = path.empty()            ? "/"
               : path.starts_with('?') ? "/" + std::string(path)
                                       : std::string(path);
  return probe;
}

ProbeList probe_list(std::span<const std::string> lines) {
  ProbeList list;
  // Only an empty list brings in the defaults; when every given line is refused, probes stays
  // empty.
  if (lines.empty()) {
    // The result is used without a test, so each default line must be one that parse_probe_line
    // accepts.
    for (const std::string_view line : kDefaultProbeLines)
      list.probes.push_back(*parse_probe_line(line));
    return list;
  }
  for (const std::string& line : lines) {
    Result<InternetProbe> probe = parse_probe_line(line);
    // Counted after parsing, so refused lines take no place and a bad line past the limit still
    // gets its own reason. The message spells out the 8 and must change with kMostProbes.
    if (probe && list.probes.size() == kMostProbes) {
      list.refusals.push_back(
          fill("Kestrin asks at most 8 internet probes, so it ignores \"{}\".", {probe->url}));
    } else if (probe) {
      list.probes.push_back(std::move(*probe));
    } else {
      list.refusals.push_back(probe.message());
    }
  }
  return list;
}

std::string probe_request_bytes(const InternetProbe& probe) {
  // Only an IPv6 host can hold a colon, so the colon tells when to put the brackets back: "::1"
  // with port 8080 is sent as "[::1]:8080".
  std::string host =
      probe.host.find(':') != std::string::npos ? fill("[{}]", {probe.host}) : probe.host;
  if (probe.port != 80) host += ":" + decimal(static_cast<unsigned>(probe.port));
  return fill(
      "GET {} HTTP/1.1\r\nHost: {}\r\nUser-Agent: {}\r\nAccept: */*\r\nCache-Control: "
      "no-cache\r\nConnection: close\r\n\r\n",
      {probe.path, host, kProbeUserAgent});
}

bool probe_passes(const InternetProbe& probe, const Result<HttpReply>& answer) {
  if (!answer) return false;
  // An empty text needs its own branch: every body starts with it, so the test below would pass
  // any 200 answer.
  if (probe.text.empty()) return answer->status == 204;
  return answer->status == 200 && answer->body.starts_with(probe.text);
}

}  // namespace kestrin
