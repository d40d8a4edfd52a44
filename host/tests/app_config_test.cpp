/*
 * Pins the configuration that make_app_config builds to literal values, so a change to a shipped
 * setting has to be made here as well. One test walks through the package, window, security,
 * address and packaging fields; the other samples the default icon's pixels.
 */
#include "app_config.h"

#include <gtest/gtest.h>

namespace nolvi {
namespace {

TEST(AppConfig, HoldsTheShippedSettings) {
  const AppConfig config = make_app_config();

  EXPECT_EQ(config.package.product_name, "Morvane Nolvi");
  EXPECT_EQ(config.package.version, "1.0.0");
  EXPECT_EQ(config.package.identifier, "org.morvane.Nolvi");
  EXPECT_EQ(config.package.authors, "you");
  EXPECT_FALSE(config.package.description.empty());

  // main_window() is read next, so a wrong window count stops the test here instead of letting it
  // carry on.
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowRecord& window = config.main_window();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Morvane Nolvi");
  EXPECT_EQ(window.inner_size.width, 1280);
  EXPECT_EQ(window.inner_size.height, 800);
  EXPECT_EQ(window.min_size.width, 800);
  EXPECT_EQ(window.min_size.height, 600);
  EXPECT_FALSE(window.max_size.has_value());
  EXPECT_TRUE(window.create_at_startup && window.centred && window.resizable &&
              window.maximisable && window.minimisable && window.closable && window.visible &&
              window.focused && window.focusable && window.decorations &&
              window.file_drops_handled_by_host && window.keyboard_zoom);
  EXPECT_FALSE(window.fullscreen || window.maximised || window.private_storage ||
               window.developer_tools);

  EXPECT_EQ(config.security.content_security_policy,
            "default-src 'none'; style-src 'unsafe-inline'; img-src 'self' data: blob:; "
            "font-src 'self' data:; worker-src blob:; frame-src 'none'; object-src 'none'; "
            "base-uri 'none'; form-action 'none'");
  EXPECT_FALSE(config.security.freeze_prototypes || config.security.serve_local_files);

  EXPECT_EQ(config.scheme, "nolvi");
  EXPECT_EQ(config.origin(), "nolvi://localhost");
  EXPECT_EQ(config.start_address(), "nolvi://localhost");
  EXPECT_EQ(config.frontend_dir, "../dist");
  EXPECT_EQ(
      config.packaging_icons,
      (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"}));
  // Compares addresses: the config must point at the embedded table itself, and a copy with equal
  // contents would fail.
  EXPECT_EQ(config.page_table, &embedded_page_table());
}

TEST(AppConfig, DefaultIconIsA32By32RgbaImageWithVisiblePixels) {
  const WindowIcon icon = make_app_config().default_icon;
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  // 32 * 32 pixels of 4 bytes make 4096. The sizes are asserted, not just expected, because
  // subspan below has undefined behaviour past the end.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Gives a pixel's four bytes, red first and alpha last: (16, 16) starts at byte (16 * 32 + 16) *
  // 4 = 2112.
  const auto pixel = [&](int x, int y) { return icon.rgba.subspan((y * 32 + x) * 4, 4); };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "corner transparent";
  EXPECT_EQ(pixel(16, 16)[0], 0x81);
  EXPECT_EQ(pixel(16, 16)[1], 0x8c);
  EXPECT_EQ(pixel(16, 16)[2], 0xf8);
  EXPECT_EQ(pixel(16, 16)[3], 0xff);
}

}  // namespace
}  // namespace nolvi
