/*
 * Decides between GPU and non-GPU compositing by matching lowercased text against fixed lists. A
 * request for software rendering is tested first, then the renderer's name.
 */
#include "host/gl_policy.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace brivane::host {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // Taking unsigned char matters: tolower is undefined for negative values other than EOF.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  // Mesa's rasterisers (also under zink or virgl's host names), Google's
  // SwiftShader, and the software adapters of Windows and macOS remote desktops.
  static constexpr std::array<std::string_view, 8> kSoftware{
      "llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader",
      "basic render driver", "gdi generic", "software renderer"};
  const std::string r = lower(renderer);
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [&](std::string_view name) { return r.find(name) != std::string::npos; });
}

bool asks_software_gl(const char* value) {
  if (!value) return false;
  static constexpr std::array<std::string_view, 6> kNo{"0", "n", "no", "f", "false", "off"};
  const std::string v = lower(value);
  // The whole word must match, so "OFF" gives false, while "2" or an empty value counts as asking.
  return std::find(kNo.begin(), kNo.end(), v) == kNo.end();
}

Compositing choose_compositing(const GlFindings& found) {
  if (found.software_asked) return Compositing::Off;
  // Without a renderer name there is no evidence of a GPU, so the answer is Off.
  if (!found.renderer || found.renderer->empty()) return Compositing::Off;
  return is_software_renderer(*found.renderer) ? Compositing::Off : Compositing::Gpu;
}

}  // namespace brivane::host
