/*
 * Constant tables describe the whole menu bar, and two small builders fill their rows: one for
 * operations the page runs, one for actions the host performs. The menus are spans over these
 * static arrays, so nothing is allocated or copied when the bar is read. For a page row, the
 * toolkit layer passes the row's operation to run_operation_call and gets the script to run.
 */
#include "menu_table.h"

#include <array>

#include "page_calls.h"

namespace nolvi {
namespace {

// The empty label makes this a separator. The effect must hold some value, so quit is mere filler
// here: test separator() before acting on an effect.
constexpr MenuItem kSeparator{"", "", {}, HostAction::quit};

// The row keeps views, not copies, so the texts must outlive the table; string literals do.
constexpr MenuItem page(std::string_view label, std::string_view accelerator,
                        std::string_view operation, std::string_view argument = "") {
  return {label, accelerator, {}, PageOperation{operation, argument}};
}

// The further keys are kept as a span, so they must be static arrays like those below, not
// temporaries.
constexpr MenuItem host(std::string_view label, std::string_view accelerator, HostAction action,
                        std::span<const std::string_view> others = {}) {
  return {label, accelerator, others, action};
}

// Ctrl with "+" needs Shift on most layouts; "=" on the same key and the keypad
// keys are taken as well.
constexpr std::array<std::string_view, 2> kZoomInKeys{"<Control>equal", "<Control>KP_Add"};
constexpr std::array<std::string_view, 1> kZoomOutKeys{"<Control>KP_Subtract"};
constexpr std::array<std::string_view, 1> kNormalSizeKeys{"<Control>KP_0"};

// The three new-document rows share one operation and differ only in its argument. The letters
// after "_" are distinct within each menu, so a mnemonic picks one row.
constexpr std::array kFileMenu{
    page("_New Document", "<Control>n", "newDocument", "doc"),
    page("New S_preadsheet", "", "newDocument", "sheet"),
    page("New Plain _Text", "", "newDocument", "txt"),
    kSeparator,
    page("_Open\u2026", "<Control>o", "openFile"),
    page("_Save", "<Control>s", "saveFile"),
    page("Save as _Word Document", "", "saveAsWordDocument"),
    page("_Export as HTML", "", "exportFile"),
    kSeparator,
    page("_Close Tab", "<Control>w", "closeActiveTab"),
    host("_Quit", "<Control>q", HostAction::quit),
};

constexpr std::array kEditMenu{
    // The page decides what is undone: a grid's own steps, or the engine's editing history.
    page("_Undo", "<Control>z", "undo"),
    page("_Redo", "<Shift><Control>z", "redo"),
    kSeparator,
    host("Cu_t", "<Control>x", HostAction::cut),
    host("_Copy", "<Control>c", HostAction::copy),
    host("_Paste", "<Control>v", HostAction::paste),
    // A grid selects all its cells, a document its text: the page decides.
    page("Select _All", "<Control>a", "selectAll"),
    kSeparator,
    page("_Find\u2026", "<Control>f", "find"),
    page("R_eplace\u2026", "<Control>h", "replace"),
};

constexpr std::array kViewMenu{
    page("_Sidebar", "", "toggleSidebar"),
    kSeparator,
    host("Zoom _In", "<Control>plus", HostAction::zoom_in, kZoomInKeys),
    host("Zoom _Out", "<Control>minus", HostAction::zoom_out, kZoomOutKeys),
    host("_Normal Size", "<Control>0", HostAction::zoom_reset, kNormalSizeKeys),
    kSeparator,
    host("_Full Screen", "F11", HostAction::full_screen),
};

// "question" is the key name of "?".
constexpr std::array kHelpMenu{
    page("_Keyboard Shortcuts", "<Control>question", "showShortcuts"),
    host("_About Morvane Nolvi", "", HostAction::about),
};

constexpr std::array kMenuBar{
    Menu{"_File", kFileMenu},
    Menu{"_Edit", kEditMenu},
    Menu{"_View", kViewMenu},
    Menu{"_Help", kHelpMenu},
};

}  // namespace

// The span refers to static storage and stays valid for the life of the program.
std::span<const Menu> menu_bar() { return kMenuBar; }

std::string run_operation_call(const PageOperation& operation) {
  std::string arguments = json_string(operation.name);
  // An empty argument is left out, not passed as "". A new document gives
  // hostRunOperation("newDocument", "doc"), while saving gives hostRunOperation("saveFile").
  if (!operation.argument.empty()) arguments += ", " + json_string(operation.argument);
  return "if (typeof hostRunOperation === 'function') hostRunOperation(" + arguments + ");";
}

}  // namespace nolvi
