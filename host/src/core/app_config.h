// The compiled-in application configuration: one immutable record, assembled on
// the configuration thread at start-up and only read afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "page_table.h"

namespace nolvi {

struct PackageInfo {
  std::string product_name;  // "Morvane Nolvi"
  std::string version;       // "1.0.0"
  std::string identifier;    // reverse-domain application id
  std::string authors;       // "you"
  std::string description;
};

struct Size {
  int width = 0;
  int height = 0;
};

struct WindowRecord {
  std::string label;  // "main"
  bool create_at_startup = true;
  std::string url;               // "index.html": the start address itself
  std::string title;             // "Morvane Nolvi"
  Size inner_size;               // 1280 x 800 logical pixels
  Size min_size;                 // 800 x 600
  std::optional<Size> max_size;  // none
  bool centred = true;
  bool resizable = true;
  bool maximisable = true;
  bool minimisable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximised = false;
  bool visible = true;
  bool focused = true;
  bool focusable = true;
  bool decorations = true;
  bool file_drops_handled_by_host = true;
  bool private_storage = false;
  bool keyboard_zoom = false;  // Ctrl+Plus, Ctrl+Minus, Ctrl+0 and Ctrl+wheel zoom the page
  bool developer_tools = false;
};

struct SecuritySettings {
  // Directives without script sources; see PageServerSettings.
  std::string content_security_policy;
  bool freeze_prototypes = false;
  bool serve_local_files = false;
};

struct WindowIcon {
  int width = 32;
  int height = 32;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes
};

struct AppConfig {
  PackageInfo package;
  std::vector<WindowRecord> windows;  // exactly one: the main window
  SecuritySettings security;
  std::string scheme;        // "nolvi": fixed, since local storage is keyed by the origin
  std::string frontend_dir;  // "../dist", filled into the page table at build time
  std::vector<std::string> packaging_icons;
  WindowIcon default_icon;
  const PageTable* page_table = nullptr;

  std::string origin() const;         // "<scheme>://localhost"
  std::string start_address() const;  // the bare origin for "index.html"
  const WindowRecord& main_window() const;
};

// Assembles the record. Runs on the configuration thread.
AppConfig make_app_config();

}  // namespace nolvi
