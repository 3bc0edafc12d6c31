#include "platform/sp2/panel_layout.h"

#include <gtest/gtest.h>

#include "platform/sp2/panel_reader.h"
#include "sp2_test_panels.h"

namespace zeq::sp2 {
namespace {

PanelModel load(const testing::PanelSpec& spec) { return *read_panel_definition(testing::build_definition(spec)); }

TEST(Sp2PanelLayout, IconsOverTheListAreDrawnBelowIt) {
  // DIR covers rows 194 to 274 and columns 72 to 562; the four icons stand at row 244.
  EXPECT_EQ(display_rows(load(testing::psetup())), (std::vector<int>{15, 70, 70, 194, 280, 280, 280, 280, 364}));
  EXPECT_EQ(display_rows(load(testing::psetact())), (std::vector<int>{10, 90, 140, 190, 240, 364}));
}

TEST(Sp2PanelLayout, APictureBesideOrBelowAListStaysWhereItIs) {
  testing::PanelSpec spec = testing::psetup();
  spec.fields[4].column = 563;  // right of DIR
  spec.fields[5].row = 274;     // just below it
  spec.fields[6].row = 480;     // would leave the panel if moved: kept inside
  spec.fields[6].column = 300;
  spec.fields[6].height = 100;
  spec.fields[7].row = 280;
  std::vector<int> rows = display_rows(load(spec));
  EXPECT_EQ(rows[4], 244);
  EXPECT_EQ(rows[5], 274);
  EXPECT_EQ(rows[6], 480);
  EXPECT_EQ(rows[7], 280);
  spec.fields[6].row = 260;
  EXPECT_EQ(display_rows(load(spec))[6], 280);
  spec.fields[6].height = 3000;  // 300 units: room only up to row 200
  EXPECT_EQ(display_rows(load(spec))[6], 260);
}

TEST(Sp2PanelLayout, CaptionsPutTheKeyOnALineOfItsOwn) {
  struct Case {
    std::string caption;
    std::vector<std::string> lines;
  } cases[] = {
      {"Sair [F3]", {"Sair", "[F3]"}},
      {"Cancelar [Ctrl+C]", {"Cancelar", "[Ctrl+C]"}},
      {"OK [Ctrl+O]", {"OK", "[Ctrl+O]"}},
      {"[F3]", {"[F3]"}},
      {"Sair", {"Sair"}},
      {"Sair [F3] agora", {"Sair [F3] agora"}},
      {"", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(caption_lines(c.caption), c.lines) << c.caption;
}

}  // namespace
}  // namespace zeq::sp2
