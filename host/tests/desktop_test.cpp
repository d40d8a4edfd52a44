/*
 * Pins down the plain-value helpers that turn desktop settings into what the shell shows. Each
 * test feeds literal inputs and compares the results, mostly from a table of cases, so no window
 * or running desktop is involved. The background test also reads the page's source, which ties the
 * host's colours to the style sheet.
 */
#include "desktop.h"

#include <gtest/gtest.h>

#include <string>

#include "temporary_folder.h"

namespace nolvi {
namespace {

// Encoding and modifier suffixes are dropped, repeats collapse and the order of preference stays:
// "de_DE.UTF-8" and "de_DE" give one "de_DE". "C" and "POSIX" name no language, so a list of only
// those ends as "en_US".
TEST(SpellLanguages, FromTheLocaleNamesWithEnglishForNone) {
  using List = std::vector<std::string>;
  struct Case {
    List names;
    List expected;
  };
  const Case cases[] = {
      {{"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}, {"de_DE", "de"}},
      {{"sr_RS.UTF-8@latin", "sr_RS@latin", "sr_RS", "sr", "C"}, {"sr_RS", "sr"}},
      {{"pt_BR", "pt", "en_GB", "en", "C"}, {"pt_BR", "pt", "en_GB", "en"}},
      {{"C.UTF-8", "C"}, {"en_US"}},
      {{"POSIX"}, {"en_US"}},
      {{}, {"en_US"}},
  };
  for (const Case& c : cases) EXPECT_EQ(spell_languages(c.names), c.expected);
}

// Only an explicit wish for light gives light widgets; no preference (0) and an unknown portal
// value such as 7 both stay dark.
TEST(ColourScheme, DarkUnlessTheDesktopAsksForLight) {
  EXPECT_TRUE(dark_widgets(colour_scheme_from_portal(0)));
  EXPECT_TRUE(dark_widgets(colour_scheme_from_portal(1)));
  EXPECT_FALSE(dark_widgets(colour_scheme_from_portal(2)));
  EXPECT_TRUE(dark_widgets(colour_scheme_from_portal(7)));
  EXPECT_TRUE(dark_widgets(colour_scheme_from_gnome("default")));
  EXPECT_TRUE(dark_widgets(colour_scheme_from_gnome("prefer-dark")));
  EXPECT_FALSE(dark_widgets(colour_scheme_from_gnome("prefer-light")));
}

// The colour the view shows before the page draws is the page's own background,
// as its style sheet gives it for each scheme.
TEST(PageBackground, IsThePagesOwnBackgroundInEachScheme) {
  const std::string page = test_support::read_text(NOLVI_PAGE_INDEX);
  // Reads the first --bg: after the marker as six hex digits, so a three-digit shorthand in the
  // style sheet would break it. A missing marker gives npos, which the outer find passes on to the
  // expectation.
  const auto background_after = [&page](std::string_view from) {
    const std::size_t at = page.find("--bg:", page.find(from));
    EXPECT_NE(at, std::string::npos) << from;
    const std::size_t hash = page.find('#', at);
    return static_cast<std::uint32_t>(std::stoul(page.substr(hash + 1, 6), nullptr, 16));
  };
  EXPECT_EQ(page_background(ColourScheme::no_preference), background_after(":root {"));
  EXPECT_EQ(page_background(ColourScheme::prefer_dark), background_after(":root {"));
  EXPECT_EQ(page_background(ColourScheme::prefer_light),
            background_after("prefers-color-scheme: light"));
}

TEST(ChooserLook, ImagesGetTheirTitleAndFilterOtherwiseEveryFile) {
  using List = std::vector<std::string>;
  const ChooserLook images = chooser_look(List{"image/*"});
  EXPECT_EQ(images.title, "Insert Image");
  EXPECT_EQ(images.filter_name, "Images");
  EXPECT_EQ(images.filter_types, List{"image/*"});
  EXPECT_EQ(chooser_look(List{"image/png", "image/jpeg"}).filter_types,
            (List{"image/png", "image/jpeg"}));
  // One type that is not an image is enough to lose the image title and filter, as is an empty
  // list.
  for (const List& types : {List{}, List{"text/csv"}, List{"image/png", "text/plain"}}) {
    const ChooserLook look = chooser_look(types);
    EXPECT_EQ(look.title, "Open File");
    EXPECT_FALSE(look.filter_name);
  }
}

TEST(DownloadNotice, NamesTheFileAndItsFolder) {
  struct Case {
    const char* folder;
    const char* home;
    const char* expected;
  };
  // Home is shortened to ~ only at a folder boundary, so /home/user2 is not under /home/u. The
  // ".." is resolved before that comparison, and a home of "" or "/" shortens nothing.
  const Case cases[] = {
      {"/home/u/Downloads", "/home/u", "Saved \u201cnotes (1).txt\u201d in ~/Downloads"},
      {"/home/u/Downloads/", "/home/u/", "Saved \u201cnotes (1).txt\u201d in ~/Downloads"},
      {"/home/u", "/home/u", "Saved \u201cnotes (1).txt\u201d in ~"},
      {"/home/user2/Downloads", "/home/u",
       "Saved \u201cnotes (1).txt\u201d in /home/user2/Downloads"},
      {"/home/u/../v/Downloads", "/home/u", "Saved \u201cnotes (1).txt\u201d in /home/v/Downloads"},
      {"/srv/shared", "", "Saved \u201cnotes (1).txt\u201d in /srv/shared"},
      {"/srv/shared", "/", "Saved \u201cnotes (1).txt\u201d in /srv/shared"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(download_notice("notes (1).txt", c.folder, c.home), c.expected) << c.folder;
  }
}

}  // namespace
}  // namespace nolvi
