/*
 * Maps zoom factors to box indices 1..15 of kZoomSteps and back, with 0 meaning no step, comparing
 * within kZoomTolerance. ZoomStepFloor first rounds a zoom to three decimals, so a third meets the
 * stored 0.333. ZoomStepFrom steps in or out from that floor, and ZoomPercentText writes a factor
 * as the box shows it.
 */
#include "shell/services/ZoomSteps.h"

#include <algorithm>
#include <cmath>
#include <charconv>

#include "platform/texts/Format.h"

namespace qm {

double ZoomStepFactor(int index) {
  return index >= 1 && index <= kZoomStepCount ? kZoomSteps[size_t(index - 1)] : 0.0;
}

int ZoomStepIndexOf(double zoom) {
  for (int i = 1; i <= kZoomStepCount; ++i)
    if (std::abs(ZoomStepFactor(i) - zoom) <= kZoomTolerance) return i;
  return 0;
}

int ZoomStepFloor(double zoom) {
  if (!std::isfinite(zoom)) return 0;
  const double z = std::round(zoom * 1000.0) / 1000.0;
  int floor = 0;
  for (int i = 1; i <= kZoomStepCount; ++i)
    if (ZoomStepFactor(i) <= z + kZoomTolerance) floor = i;
  return floor;
}

int ZoomStepFrom(double zoom, TZoomDirection direction) {
  int i = ZoomStepFloor(zoom);
  if (direction == TZoomDirection::In) return i < kZoomStepCount ? i + 1 : 0;
  // out: a zoom standing on a step goes to the one below it
  if (i >= 1 && std::abs(ZoomStepFactor(i) - std::round(zoom * 1000.0) / 1000.0) <= kZoomTolerance) --i;
  return i >= 1 ? i : 0;
}

int ZoomBoxIndex(double zoom, bool automaticFit) {
  const int i = ZoomStepIndexOf(zoom);
  return i == kZoom100Index && automaticFit ? kZoomAutoIndex : i;
}

std::string ZoomPercentText(double zoom) {
  const double percent = zoom * 100.0;
  if (!(percent > 0) || percent >= 1) return std::to_string(std::lround(percent)) + "%";
  // Two significant digits: 0.095 % has a log10 floor of −2, so 3 decimals. 0.5 % gets 2 decimals,
  // giving "0.50", which is trimmed to "0.5".
  const int decimals = std::clamp(1 - int(std::floor(std::log10(percent))), 1, 9);
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, percent, std::chars_format::fixed, decimals).ptr;
  std::string text(digits, end);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  if (const size_t dot = text.find('.'); dot != std::string::npos)
    text.replace(dot, 1, FormatSettings().DecimalSeparator);
  return text + "%";
}

}  // namespace qm
