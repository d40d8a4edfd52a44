/*
 * Walks the table from menu_bar() and checks it from three sides: the words and keys it shows,
 * that keys and mnemonic letters do not clash, and that the page operations it names come from
 * fixed lists. The last test checks the script text run_operation_call() builds from one such
 * operation. The first two checks read labels through the small helpers below, which treat "_" as
 * the mark before a mnemonic letter. The tests share no state, so their order does not matter.
 */
#include "menu_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace nolvi {
namespace {

// The letter after "_", lower-cased; 0 when there is none.
char mnemonic(std::string_view label) {
  // The first "_" decides, so "Save _As" gives 'a'. A mark at the very end has no letter after it
  // and gives 0 instead of indexing past the label.
  const auto mark = label.find('_');
  if (mark == std::string_view::npos || mark + 1 >= label.size()) return 0;
  // std::tolower is undefined for negative values other than EOF, and a UTF-8 byte is negative
  // where char is signed, hence the cast to unsigned char first.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(label[mark + 1])));
}

std::string without_marks(std::string_view label) {
  std::string words;
  for (const char c : label) {
    if (c != '_') words.push_back(c);
  }
  return words;
}

TEST(MenuBar, ReadsAsALinuxMenuBar) {
  std::vector<std::string> seen;
  for (const Menu& menu : menu_bar()) {
    std::string line = without_marks(menu.title) + ":";
    for (const MenuItem& item : menu.items) {
      // A separator has no label or key to print, so it becomes " |" without a comma and the rest
      // of the loop body is skipped.
      if (item.separator()) {
        line += " |";
        continue;
      }
      line += " " + without_marks(item.label);
      if (!item.accelerator.empty()) line += " [" + std::string(item.accelerator) + "]";
      line += ",";
    }
    seen.push_back(line);
  }
  // The comparison is exact and ordered: moving, renaming or adding an item needs the same edit
  // here. Only the main accelerator is printed, so a change to other_accelerators does not show in
  // this text.
  const std::vector<std::string> expected = {
      "File: New Document [<Control>n], New Spreadsheet, New Plain Text, | Open\u2026 "
      "[<Control>o], Save [<Control>s], Save as Word Document, Export as HTML, | Close Tab "
      "[<Control>w], Quit "
      "[<Control>q],",
      "Edit: Undo [<Control>z], Redo [<Shift><Control>z], | Cut [<Control>x], Copy [<Control>c], "
      "Paste [<Control>v], Select All [<Control>a], | Find\u2026 [<Control>f], Replace\u2026 "
      "[<Control>h],",
      "View: Sidebar, | Zoom In [<Control>plus], Zoom Out [<Control>minus], Normal Size "
      "[<Control>0], | Full Screen [F11],",
      "Help: Keyboard Shortcuts [<Control>question], About Morvane Nolvi,",
  };
  EXPECT_EQ(seen, expected);
}

// Two items on one key or one letter: GTK would silently take only one of them.
TEST(MenuBar, NoKeyOrMnemonicIsTakenTwice) {
  // Keys are collected across the whole bar, while the letters set below starts empty for each
  // menu, so two menus may both use "s" but two items in one menu may not.
  std::set<std::string_view> keys;
  std::set<char> titles;
  for (const Menu& menu : menu_bar()) {
    EXPECT_TRUE(titles.insert(mnemonic(menu.title)).second) << menu.title;
    std::set<char> letters;
    for (const MenuItem& item : menu.items) {
      if (item.separator()) continue;
      // Checked apart from the insert below, which would accept the first item without a letter
      // because 0 is not in the set yet.
      EXPECT_NE(mnemonic(item.label), 0) << item.label;
      EXPECT_TRUE(letters.insert(mnemonic(item.label)).second) << item.label;
      if (!item.accelerator.empty()) {
        EXPECT_TRUE(keys.insert(item.accelerator).second) << item.label;
      }
      // Extra keys go into the same set as the main ones, so an alternative key equal to another
      // item's main key fails as well.
      for (const std::string_view other : item.other_accelerators) {
        EXPECT_TRUE(keys.insert(other).second) << item.label << " " << other;
      }
    }
  }
}

TEST(MenuBar, PageItemsNameOperationsThePageRuns) {
  const std::set<std::string_view> page_operations = {
      "newDocument",    "openFile", "saveFile", "saveAsWordDocument", "exportFile",
      "closeActiveTab", "find",     "replace",  "toggleSidebar",      "showShortcuts",
      "undo",           "redo",     "selectAll"};
  const std::set<std::string_view> document_kinds = {"doc", "sheet", "txt"};
  // Gathers the kinds the menus really offer. The contains() check rejects an unknown kind, and
  // the comparison at the end catches a known kind that no item offers.
  std::set<std::string_view> kinds_offered;
  for (const Menu& menu : menu_bar()) {
    for (const MenuItem& item : menu.items) {
      // get_if gives null when the effect holds another alternative; such items do not name a page
      // operation and are skipped.
      const auto* operation = std::get_if<PageOperation>(&item.effect);
      if (item.separator() || !operation) continue;
      EXPECT_TRUE(page_operations.contains(operation->name)) << item.label;
      if (operation->name == "newDocument") {
        EXPECT_TRUE(document_kinds.contains(operation->argument)) << item.label;
        kinds_offered.insert(operation->argument);
      } else {
        EXPECT_EQ(operation->argument, "") << item.label;
      }
    }
  }
  EXPECT_EQ(kinds_offered, document_kinds);
}

TEST(RunOperationCall, CallsThePageOnlyWhenItHasTheFunction) {
  // An empty argument is left out of the call rather than passed as "". The typeof test keeps the
  // script from throwing a ReferenceError on a page that has not defined the function.
  EXPECT_EQ(run_operation_call({"saveFile", ""}),
            "if (typeof hostRunOperation === 'function') hostRunOperation(\"saveFile\");");
  EXPECT_EQ(
      run_operation_call({"newDocument", "sheet"}),
      "if (typeof hostRunOperation === 'function') hostRunOperation(\"newDocument\", \"sheet\");");
  // The quotes in the name must come out escaped; otherwise the first one would close the literal
  // and the rest would run as script.
  EXPECT_EQ(run_operation_call({"a\"); evil(\"", ""}),
            "if (typeof hostRunOperation === 'function') hostRunOperation(\"a\\\"); evil(\\\"\");");
}

}  // namespace
}  // namespace nolvi
