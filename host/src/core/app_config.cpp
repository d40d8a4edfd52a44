/*
 * Builds the application's fixed configuration in code: package details, one main window, security
 * settings, the page scheme, a computed icon and the address of the embedded page table.
 * make_app_config fills these in, and the AppConfig methods then derive the page origin and start
 * address from the stored scheme and windows. The label and start page constants tie the two
 * halves together, since the window is built from them and later looked up and compared by them.
 */
#include "app_config.h"

#include <algorithm>
#include <array>

namespace nolvi {
namespace {

constexpr std::string_view kProductName = "Morvane Nolvi";
constexpr std::string_view kStartPagePath = "index.html";
constexpr std::string_view kMainWindowLabel = "main";

// Scripts are allowed by their hashes alone, which the page server appends as
// the script-src directive.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; worker-src blob:; frame-src 'none'; object-src 'none'; "
    "base-uri 'none'; form-action 'none'";

constexpr int kIconSide = 32;
constexpr std::size_t kIconBytes = kIconSide * kIconSide * 4;

// The default window icon: an indigo (#818cf8) diamond on transparency,
// computed at compile time so that no image file has to be read at run time.
constexpr std::array<std::uint8_t, kIconBytes> make_diamond_icon() {
  constexpr int kRadius = 14;  // in pixels, from the centre to a tip
  std::array<std::uint8_t, kIconBytes> rgba{};
  for (int y = 0; y < kIconSide; ++y) {
    for (int x = 0; x < kIconSide; ++x) {
      // Doubled coordinates keep the centre (15.5, 15.5) on integers.
      const int dx = 2 * x + 1 - kIconSide;
      const int dy = 2 * y + 1 - kIconSide;
      // Both distances are odd, so their sum is even and the edge is symmetric. In row 15, dy is
      // -1, so x = 2 gives 27 + 1 = 28 and is inside, while x = 1 gives 30 and is not. The row is
      // filled from x = 2 to 29.
      const bool inside = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) <= 2 * kRadius;
      // Skipped pixels keep the zeros from the initialiser, alpha included, which makes them
      // transparent.
      if (!inside) continue;
      const std::size_t pixel = static_cast<std::size_t>(y * kIconSide + x) * 4;
      rgba[pixel + 0] = 0x81;
      rgba[pixel + 1] = 0x8c;
      rgba[pixel + 2] = 0xf8;
      rgba[pixel + 3] = 0xff;
    }
  }
  return rgba;
}

constexpr std::array<std::uint8_t, kIconBytes> kDefaultIconRgba = make_diamond_icon();

WindowRecord make_main_window() {
  WindowRecord window;
  window.label = kMainWindowLabel;
  window.create_at_startup = true;
  window.url = kStartPagePath;
  window.title = kProductName;
  window.inner_size = {1280, 800};
  window.min_size = {800, 600};
  window.max_size = std::nullopt;
  window.centred = true;
  window.resizable = true;
  window.maximisable = true;
  window.minimisable = true;
  window.closable = true;
  window.fullscreen = false;
  window.maximised = false;
  window.visible = true;
  window.focused = true;
  window.focusable = true;
  window.decorations = true;
  window.file_drops_handled_by_host = true;
  window.private_storage = false;
  window.keyboard_zoom = true;
  window.developer_tools = false;
  return window;
}

}  // namespace

std::string AppConfig::origin() const { return scheme + "://localhost"; }

std::string AppConfig::start_address() const {
  const std::string& url = main_window().url;
  if (url == kStartPagePath) return origin();
  return origin() + "/" + url;
}

// Falls back to the first window when no label matches, so the list must not be empty. The
// reference points into that list and lasts only while the list is unchanged.
const WindowRecord& AppConfig::main_window() const {
  const auto main = std::ranges::find(windows, kMainWindowLabel, &WindowRecord::label);
  return main != windows.end() ? *main : windows.front();
}

AppConfig make_app_config() {
  AppConfig config;
  config.package = {
      .product_name = std::string(kProductName),
      .version = "1.0.0",
      .identifier = NOLVI_APP_ID,
      .authors = "you",
      .description = "A small offline document editor",
  };
  config.windows = {make_main_window()};
  config.security = {
      .content_security_policy = std::string(kContentSecurityPolicy),
      .freeze_prototypes = false,
      .serve_local_files = false,
  };
  config.scheme = "nolvi";
  config.frontend_dir = "../dist";
  config.packaging_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                            "icons/icon.icns", "icons/icon.ico"};
  config.default_icon = {.width = kIconSide, .height = kIconSide, .rgba = kDefaultIconRgba};
  // Only the address is kept, so the table must outlive the config.
  config.page_table = &embedded_page_table();
  return config;
}

}  // namespace nolvi
