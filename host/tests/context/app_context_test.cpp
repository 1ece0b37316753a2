/*
 * Checks what build_app_context returns: the fixed application identity, exactly one frameless,
 * transparent, always-on-top main window, and the caller's page asset table, the default
 * permission grant and the default window icon carried into the context.
 */
#include "lib/context/app_context.h"

#include <gtest/gtest.h>

namespace glimmerleaf {
namespace {

TEST(AppContextTest, IdentityValues) {
  AppContext context = build_app_context({});
  const AppIdentity& id = context.identity;
  EXPECT_EQ(id.display_name, "Glimmerleaf");
  EXPECT_EQ(id.version_text, "0.1.0");
  EXPECT_EQ(id.version.major, 0);
  EXPECT_EQ(id.version.minor, 1);
  EXPECT_EQ(id.version.patch, 0);
  EXPECT_EQ(id.identifier, "local.glimmerleaf");
  EXPECT_EQ(id.authors, "local");
  EXPECT_EQ(id.description, "A glimmerleaf transparent desktop reader.");
  EXPECT_EQ(id.short_name, "glimmerleaf");
  EXPECT_TRUE(context.inject_page_interface);
}

TEST(AppContextTest, OneFramelessTransparentMainWindow) {
  AppContext context = build_app_context({});
  ASSERT_EQ(context.windows.size(), 1u);
  const WindowConfig& w = context.windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Glimmerleaf");
  EXPECT_EQ(w.width, 820);
  EXPECT_EQ(w.height, 520);
  EXPECT_EQ(w.min_width, 360);
  EXPECT_EQ(w.min_height, 170);
  EXPECT_TRUE(w.center);
  EXPECT_TRUE(w.transparent);
  EXPECT_FALSE(w.decorations);
  EXPECT_FALSE(w.shadow);
  EXPECT_TRUE(w.always_on_top);
  // The window has no decorations or shadow, yet every window control stays enabled.
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_TRUE(w.visible && w.focus);
  EXPECT_FALSE(w.skip_taskbar);
  EXPECT_TRUE(w.drag_drop_enabled);
  EXPECT_FALSE(w.zoom_hotkeys_enabled);
  EXPECT_FALSE(w.incognito);
}

TEST(AppContextTest, CarriesTheTableGrantAndIcon) {
  PageAsset asset{"/index.html", "text/html", {}, 0};
  AppContext context = build_app_context(PageAssetTable(&asset, 1));
  // Equal data pointers show that the context refers to the caller's asset array rather than a
  // copy of it, so that array must outlive the context.
  EXPECT_EQ(context.page_assets.data(), &asset);
  // The same 94 commands counted module by module in the permission grant tests.
  EXPECT_EQ(context.permission_grant.command_ids.size(), 94u);
  EXPECT_EQ(context.default_window_icon.width, 32);
}

}  // namespace
}  // namespace glimmerleaf
