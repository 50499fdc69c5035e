#pragma once
// How the program names a device, a moment and a Wi-Fi signal to the user.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "gateway/devices.h"
#include "persist/settings.h"

namespace kestrin {

// The name the user gave the MAC, else the box's name for the device, else "No name (...)"
// with its address or, failing that, the MAC. `device` is the box's device with that MAC,
// or null when the box does not list it.
std::string device_label(const Settings& settings, std::string_view mac, const BoxDevice* device);

// A 12-hour clock: "3:05 PM", "12:07 AM". Without an argument, the local time now.
std::string clock_text(const std::tm& time);
std::string clock_text();

// "very good", "good", "fair", "weak" or "very weak": fixed bands, whatever the threshold.
std::string_view signal_quality(std::int32_t dbm);

}  // namespace kestrin
