// Whether the desktop window's web view composites on the GPU. On a software
// OpenGL (no GPU, a virtual machine, a remote display) GPU compositing costs a
// core to redraw an idle page, so the page is then drawn off the GPU path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brivane::host {

// What the window found out about the OpenGL it would composite with.
struct GlFindings {
  // LIBGL_ALWAYS_SOFTWARE asks every OpenGL user for the software renderer.
  bool software_asked = false;
  // GL_RENDERER of a context made for the display; none when none could be made.
  std::optional<std::string> renderer;
};

enum class Compositing { Gpu, Off };

// True for the software rasterisers (llvmpipe, softpipe, swrast and the like).
bool is_software_renderer(std::string_view renderer);

// True when LIBGL_ALWAYS_SOFTWARE holds this value (null: not set), as the
// OpenGL drivers read it: set and not a "no".
bool asks_software_gl(const char* value);

Compositing choose_compositing(const GlFindings& found);

}  // namespace brivane::host
