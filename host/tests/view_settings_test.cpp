/*
 * Covers the zoom setting from stepping through its levels, through its text form, to the file
 * that keeps it. Reading never reports an error: whatever is missing or broken shows up as the
 * default of 100, whereas writing returns false when it fails. The file test works in a temporary
 * folder and its steps build on each other, so their order matters.
 */
#include "view_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temporary_folder.h"

namespace nolvi {
namespace {

using test_support::read_text;
using test_support::TemporaryFolder;

TEST(Zoom, StepsThroughTheLevelsAndStopsAtTheEnds) {
  EXPECT_EQ(zoom_in(100), 110);
  EXPECT_EQ(zoom_out(100), 90);
  EXPECT_EQ(zoom_in(250), 300);
  EXPECT_EQ(zoom_in(300), 300);
  EXPECT_EQ(zoom_out(50), 50);
  EXPECT_EQ(zoom_out(67), 50);
  // From between two steps, to the next one in that direction.
  EXPECT_EQ(zoom_in(105), 110);
  EXPECT_EQ(zoom_out(105), 100);
  // Walks from the lowest level to the highest and expects one call per gap, so no level is
  // skipped or repeated. The limit of 100 ends the loop if zoom_in ever stops advancing.
  int percent = 50;
  int steps = 0;
  while (percent != 300 && steps < 100) percent = zoom_in(percent), ++steps;
  EXPECT_EQ(steps, std::size(kZoomSteps) - 1);
}

TEST(ViewSettingsText, ReadsWhatItWritesAndDefaultsWhatIsBroken) {
  struct Case {
    const char* text;
    int zoom;
  };
  // Values from 50 to 300 snap to the nearest level: 120 is 5 away from 125 but 10 away from 110.
  // Values outside that range are not clamped but dropped, so 49 and 301 give 100 and not 50 or
  // 300.
  const Case cases[] = {
      {"zoom=125\n", 125},
      {"# comment\r\n  zoom = 150 \r\n", 150},
      {"zoom=200%", 200},
      {"zoom=120\n", 125},  // to the nearest step
      {"zoom=130\n", 125},
      {"", 100},
      {"zoom=\n", 100},
      {"zoom=big\n", 100},
      {"zoom=125px\n", 100},
      {"zoom=1.25\n", 100},
      {"zoom=-125\n", 100},
      {"zoom=49\n", 100},
      {"zoom=301\n", 100},
      {"zoom=99999999999999999999\n", 100},
      {"zoom 125\n", 100},
      {"# zoom=125\n", 100},
      {"zoomed=125\n", 100},
      {"zoom=150\nzoom=bad\n", 150},  // a broken line leaves the earlier value
      {"\x89PNG\r\n\x1a\n\0\0garbage", 100},
      {"[view]\nzoom=75\nunknown=1\n", 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_view_settings(c.text).zoom_percent, c.zoom) << c.text;
  }
  // A level that did not survive formatting and parsing would change the user's zoom at the next
  // start.
  for (const int step : kZoomSteps) {
    EXPECT_EQ(parse_view_settings(format_view_settings({.zoom_percent = step})).zoom_percent, step);
  }
}

TEST(ViewSettingsFile, MissingUnreadableAndWrittenFiles) {
  TemporaryFolder folder;
  const auto file = view_settings_file(folder.path(), "org.example.App");
  EXPECT_EQ(file, folder.path() / "org.example.App" / "settings");
  EXPECT_EQ(read_view_settings(file).zoom_percent, 100);  // missing, folder too

  // Neither the folder nor the file exists yet, so the write has to create both. ASSERT is used
  // because the reads after it depend on it.
  ASSERT_TRUE(write_view_settings(file, {.zoom_percent = 175}));
  EXPECT_EQ(read_view_settings(file).zoom_percent, 175);
  // No file with the ".new" suffix may remain beside the settings after a successful write.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".new"));
  ASSERT_TRUE(write_view_settings(file, {.zoom_percent = 67}));
  EXPECT_EQ(read_view_settings(file).zoom_percent, 67);

  // The last line is a valid setting, so a result of 100 and not 150 shows that the size alone
  // rules the file out.
  folder.write("org.example.App/settings", std::string(100 * 1024, 'x') + "\nzoom=150\n");
  EXPECT_EQ(read_view_settings(file).zoom_percent, 100);  // too large to be ours

  // A folder in place of the file: nothing read, nothing written, no exception.
  std::filesystem::remove(file);
  // The inner folder keeps "settings" from being empty, so it can be neither removed by a plain
  // remove nor replaced by renaming a file over it.
  std::filesystem::create_directories(file / "inside");
  EXPECT_EQ(read_view_settings(file).zoom_percent, 100);
  EXPECT_FALSE(write_view_settings(file, {.zoom_percent = 150}));
  // A file in place of the folder.
  const auto blocked = view_settings_file(folder.write("blocked", "file").parent_path() / "blocked",
                                          "org.example.App");
  // The parent of the settings folder is a regular file here, so the folder cannot be created.
  EXPECT_FALSE(write_view_settings(blocked, {.zoom_percent = 150}));
}

}  // namespace
}  // namespace nolvi
