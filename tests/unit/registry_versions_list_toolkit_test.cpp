// The versions list against the toolkit's own core and the stored PSETUP definition: what the
// user sees in the window, and what comes back from it.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sp2/toolkit_core.h"
#include "registry/registry_file.h"
#include "registry/versions_list.h"
#include "support/fakes.h"
#include "support/host_record_files.h"
#include "support/texts.h"
#include "ui/key_codes.h"
#include "ui/window_bookkeeping.h"

namespace zeq {
namespace {

using testing::HostRecordFiles;
using testing::registry_line;
using testing::row;

constexpr std::size_t ling_place = 2;
constexpr std::size_t pais_place = 3;
constexpr std::size_t dir_place = 4;
constexpr std::size_t f2_place = 5;

// Plays the user's part: each conversation is handed to the next step of the script.
class UserAtScreen : public sp2::Screen {
 public:
  using Step = std::function<sp2::ConversationEnd(sp2::Window&, const sp2::Conversation&)>;
  std::deque<Step> steps;

  bool windows_fail = false;

  bool start() override { return true; }
  bool create(sp2::Window&) override { return !windows_fail; }
  void show(sp2::Window&) override {}
  void select(sp2::Window&) override {}
  void destroy(sp2::Window&) override {}
  void field_changed(sp2::Window&, std::size_t) override {}
  sp2::ConversationEnd converse(sp2::Window& window, const sp2::Conversation& conversation) override {
    Step step = std::move(steps.front());
    steps.pop_front();
    return step(window, conversation);
  }
  std::optional<sp2::MessageAnswer> message_box(const sp2::MessageRequest&, sp2::Window*) override {
    return sp2::MessageAnswer::ok;
  }
};

// The installer's run over the toolkit's own core with the user at its screen, and registry files
// on the host.
class OnTheToolkit {
 public:
  OnTheToolkit() : h(std::make_unique<HostRecordFiles>()) {}
  HostRecordFiles& files() { return static_cast<HostRecordFiles&>(*h.record_files); }

  // The toolkit started, the main window on screen and the earlier installations found, as the
  // main flow leaves them before the list, all through `toolkit`.
  Run& started_over(Toolkit& toolkit) {
    h.use_toolkit(toolkit);
    Run& run = *h.run;
    run.ui.name_block.set_name("ZEQ     ");
    run.toolkit.toolkit_start(run.ui.name_block);
    open_panel_window(run, Panel::installed_versions);
    find_previous_installation(run);
    return run;
  }

  UserAtScreen screen;
  sp2::ToolkitCore core{screen};
  testing::Harness h;
};

TEST(VersionsListOnTheToolkit, ShowsTheRowsAndPicturesAndReturnsTheUsersChoice) {
  OnTheToolkit t;
  t.files().put("c:/zeqexemf/zeqinst.dir", registry_line("06.400", "c:\\usr\\zeq", "pos"));
  t.files().put("c:/zeqexerm/zeqinst.dir", registry_line("06.401", "c:\\angola"));
  UserAtScreen& screen = t.screen;
  zeq::Run& run = t.started_over(t.core);

  std::string angola = row("c:\\angola", false, "RmCobol", " 6.401");
  std::string usr_zeq = row("c:\\usr\\zeq", true, "MfCobol", " 6.400");
  std::vector<std::string> shown_pictures;
  auto pictures = [&](const sp2::Window& window) {
    shown_pictures.push_back(window.panel.fields[ling_place - 1].bitmap_name() + " " +
                             window.panel.fields[pais_place - 1].bitmap_name());
  };
  screen.steps.push_back([&](sp2::Window& window, const sp2::Conversation& conversation) {
    EXPECT_EQ(window.panel.fields[dir_place - 1].rows(), (std::vector<std::string>{angola, usr_zeq, angola}));
    EXPECT_EQ(window.selected_rows[dir_place - 1], 0u);
    EXPECT_FALSE(conversation.visible(f2_place));
    pictures(window);
    window.selected_rows[dir_place - 1] = 1;
    return *conversation.selection_changed(dir_place, key::down);
  });
  screen.steps.push_back([&](sp2::Window& window, const sp2::Conversation& conversation) {
    pictures(window);
    EXPECT_EQ(window.selected_rows[dir_place - 1], 1u);
    EXPECT_FALSE(conversation.visible(f2_place));
    return *conversation.key_pressed(key::f2, dir_place);  // hidden, yet its key works
  });
  show_versions_list(run);

  EXPECT_TRUE(screen.steps.empty());
  EXPECT_EQ(run.return_code, sp2::result::ok);
  EXPECT_EQ(shown_pictures, (std::vector<std::string>{"cd_rm.bmp cd_ang.bmp", "cd_mf.bmp cd_por.bmp"}));
  ConversationBlock& main_window = run.ui.conversation(Panel::installed_versions);
  EXPECT_EQ(main_window.key_code(), key::f2);
  EXPECT_EQ(main_window.field_data_text(), usr_zeq);
  EXPECT_EQ(run.destination_folder.trimmed(), "c:\\usr\\zeq");
  EXPECT_EQ(run.ui.window_flag(Panel::installed_versions), '1');
}

// The toolkit, with a bound on the conversations a test may ask for.
class BoundedToolkit : public Toolkit {
 public:
  explicit BoundedToolkit(Toolkit& toolkit) : toolkit_(toolkit) {}
  std::int32_t call(std::int16_t operation, std::span<std::uint8_t> block) override {
    if (operation == toolkit_op::converse && ++conversations > 20) throw std::runtime_error("conversing for ever");
    return toolkit_.call(operation, block);
  }
  int conversations = 0;

 private:
  Toolkit& toolkit_;
};

// The main window could not be made: the list is left as if it had been closed, not shown to
// nobody for ever.
TEST(VersionsListOnTheToolkit, WithoutItsWindowTheListIsLeftAsClosed) {
  OnTheToolkit t;
  t.files().put("c:/zeqexemf/zeqinst.dir", registry_line("06.400", "c:\\usr\\zeq", "pos"));
  t.screen.windows_fail = true;
  BoundedToolkit toolkit(t.core);
  zeq::Run& run = t.started_over(toolkit);
  ASSERT_NO_THROW(show_versions_list(run));

  EXPECT_EQ(toolkit.conversations, 1);
  EXPECT_EQ(run.ui.conversation(Panel::installed_versions).key_code(), key::close_code);
  EXPECT_EQ(run.ui.window_flag(Panel::installed_versions), '0');
}

}  // namespace
}  // namespace zeq
