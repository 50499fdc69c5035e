/*
 * Turns the box's status answer into lines of text for the user and the same figures as numbers
 * for the history. read_signal sends the GET and hands the answer to signal_from_answer, which
 * parses it and runs technology_line once for 5G and once for 4G. Numbers pass a finite or bounds
 * test on the way, so a broken figure is left out instead of spoiling the reading. Nothing is kept
 * between calls.
 */
#include "gateway/signal.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "base/text.h"
#include "json/json.h"

namespace kestrin {
namespace {

// Both flags stay unset rather than false, so a failed read isn't taken for a box without signal.
SignalReading failure_reading() {
  return {{"T-Mobile signal: couldn't be read from your box."}, std::nullopt, std::nullopt};
}

std::optional<double> number_of(const JsonValue* parent, std::string_view key) {
  const JsonValue* member = parent ? parent->get(key) : nullptr;
  return member ? member->as_number() : std::nullopt;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// A number that is finite: an infinite or not-a-number `bars` counts as no number at all.
std::optional<double> finite_number_of(const JsonValue* parent, std::string_view key) {
  const std::optional<double> value = number_of(parent, key);
  return value && std::isfinite(*value) ? value : std::nullopt;
}

// One technology's line; `present` tells whether the box has it (more than 0 bars).
std::string technology_line(const JsonValue* cell, std::string_view label, bool& present,
                            SignalFigures& figures) {
  const std::optional<double> bars = finite_number_of(cell, "bars");
  present = cell && cell->is_object() && bars && *bars > 0;
  // Returns before a figure is stored, so a cell with 0 bars but an RSRP leaves figures empty and
  // reads "none".
  if (!present) return fill("T-Mobile {} signal: none", {label});

  // The line says what the box said; the icon and the history never see more than 5.
  figures.bars = std::min(*bars, figure_bounds(SignalFigure::bars).high);
  std::vector<std::string> parts{fill("{} bars", {shortest_decimal(*bars)})};
  // The first entry spells out std::tuple so the list's type can be deduced. The order here is the
  // order in the line.
  for (const auto& [key, name, field, kind] :
       {std::tuple{"rsrp", "RSRP", &SignalFigures::rsrp, SignalFigure::rsrp},
        {"sinr", "SINR", &SignalFigures::sinr, SignalFigure::sinr},
        {"rsrq", "RSRQ", &SignalFigures::rsrq, SignalFigure::rsrq}}) {
    // An implausible figure is missing from both the line and the figures: an rsrp of -200 is
    // below the -160 bound and is skipped.
    if (const std::optional<double> value = plausible(kind, number_of(cell, key))) {
      figures.*field = value;
      parts.push_back(fill("{} {}", {name, shortest_decimal(*value)}));
    }
  }
  if (const JsonValue* bands = cell->get("bands"); bands && bands->is_array()) {
    std::vector<std::string> names;
    for (const JsonValue& band : bands->array()) {
      if (std::optional<std::string> text = band.as_text()) names.push_back(std::move(*text));
    }
    if (!names.empty()) {
      figures.band = join(names, " and ");
      parts.push_back(fill("band {}", {figures.band}));
    }
  }
  std::optional<double> tower = finite_number_of(cell, "gNBID");
  // eNBID is asked for only without a finite gNBID; with neither, the line names no tower.
  if (!tower) tower = finite_number_of(cell, "eNBID");
  if (tower) {
    figures.tower = shortest_decimal(*tower);
    parts.push_back(fill("tower {}", {figures.tower}));
  }
  return fill("T-Mobile {} signal: {}", {label, join(parts, ", ")});
}

}  // namespace

FigureBounds figure_bounds(SignalFigure figure) {
  // No default case, so a compiler can warn when a new figure has no bounds. The return below the
  // switch serves values outside the enum.
  switch (figure) {
    case SignalFigure::bars:
      return {0, 5};
    case SignalFigure::rsrp:
      return {-160, -30};
    case SignalFigure::rsrq:
      return {-40, 0};
    case SignalFigure::sinr:
      return {-30, 60};
    case SignalFigure::rssi:
      return {-130, 0};
  }
  return {0, 0};
}

std::optional<double> plausible(SignalFigure figure, std::optional<double> value) {
  return within_bounds(value, figure_bounds(figure));
}

SignalReading signal_from_answer(const Result<HttpReply>& answer) {
  if (!answer || answer->status != 200) return failure_reading();
  const Result<JsonValue> document = parse_json(answer->body);
  if (!document) return failure_reading();
  // A document without "signal" is no failure: technology_line gets null twice, both lines say
  // "none" and both flags are false.
  const JsonValue* signal = document->get("signal");

  SignalReading reading;
  bool present_5g = false;
  bool present_4g = false;
  reading.lines.push_back(
      technology_line(signal ? signal->get("5g") : nullptr, "5G", present_5g, reading.figures_5g));
  reading.lines.push_back(
      technology_line(signal ? signal->get("4g") : nullptr, "4G", present_4g, reading.figures_4g));
  reading.has_5g = present_5g;
  reading.has_4g = present_4g;
  reading.signal_object = signal && signal->is_object();
  // Tells a restarted box from one that only went away for a while.
  if (const std::optional<double> up = finite_number_of(document->get("time"), "upTime");
      up && *up >= 0) {
    reading.up_time = *up;
  }
  return reading;
}

SignalReading read_signal(const std::string& address) {
  return signal_from_answer(
      box_request(address, "GET", "/TMI/v1/gateway?get=all", std::nullopt, std::nullopt));
}

}  // namespace kestrin
