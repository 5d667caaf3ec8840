/*
 * Assembles the start-up context from default settings, the given assets and resolved permissions,
 * with one window for main_window() to return.
 */
#include "context/app_context.hpp"

namespace brivane::context {

AppContext build_generated_context(const AssetTable& assets) {
  AppContext ctx;
  ctx.config.windows.push_back(WindowSettings{});
  ctx.assets = AssetStore(assets);
  ctx.permissions = build_resolved_permissions(build_permission_manifests());
  return ctx;
}

}  // namespace brivane::context
