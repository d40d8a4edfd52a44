// The menu bar as data: its menus, their items and shortcuts, and what each
// item does. The toolkit layer only builds widgets from it and carries out
// the host's own actions.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace nolvi {

// An operation of the page, run through its hostRunOperation(name, argument).
struct PageOperation {
  std::string_view name;
  std::string_view argument;  // empty: none
};

// What the host does itself, without the page.
enum class HostAction {
  quit,
  cut,
  copy,
  paste,
  zoom_in,
  zoom_out,
  zoom_reset,
  full_screen,
  about,
};

using MenuEffect = std::variant<PageOperation, HostAction>;

// One row of a menu; a row with an empty label is a separator.
struct MenuItem {
  std::string_view label;  // with "_" before the mnemonic letter
  // Shortcut in GTK's accelerator syntax ("<Control>n"); empty: none.
  std::string_view accelerator;
  // Further keys for the same item, not shown ("<Control>equal" beside "<Control>plus").
  std::span<const std::string_view> other_accelerators;
  MenuEffect effect;

  bool separator() const { return label.empty(); }
};

struct Menu {
  std::string_view title;  // with its mnemonic
  std::span<const MenuItem> items;
};

// File, Edit, View and Help, in order.
std::span<const Menu> menu_bar();

// The script that runs `operation` in the page, if the page has hostRunOperation.
std::string run_operation_call(const PageOperation& operation);

}  // namespace nolvi
