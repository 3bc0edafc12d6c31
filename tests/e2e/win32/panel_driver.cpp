// panel_driver.exe: one of the installer's panels on screen through the toolkit, as the installer
// shows it, for the end-to-end tests.
//
//   panel_driver.exe PANEL [--state PLACE=CODE]... [--bitmap ID=NAME,TAG]... [--rows N]
//                          [--conversations N]
//   panel_driver.exe --message BOX
//
// PANEL is PSETUP, PSETACT, PSETPAI, PSETLNG or PSETRUN. The panel's definition is loaded, its
// window opened and shown, the bitmap changes made, and PSETUP's list DIR filled as the versions
// list fills it (N rows of installations, 2 by default, behind a copy of the first; ICON-F2
// hidden; without --bitmap, the first row's runtime and country pictures). Then it prints "ready" and converses, N times (1 by default), printing after each
//   key CODE field NAME [data FIELD-DATA]
// with the field name up to its first blank. BOX is one of the installer's four message boxes
// ("cd-error", "cancel", "repeat", "closing"); the reply code is printed as "reply C".
// Output is UTF-8, one line each, flushed at once.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/windows1252.h"
#include "platform/win32/sp2_toolkit.h"
#include "ui/panels.h"
#include "ui/request_blocks.h"
#include "ui/toolkit_operations.h"

namespace {

using namespace zeq::literals;

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string narrow(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) out.push_back(static_cast<char>(*text < 128 ? *text : '?'));
  return out;
}

std::string up_to_blank(std::string_view text) { return std::string(text.substr(0, text.find(' '))); }

bool panel_named(std::string_view name, zeq::Panel& panel) {
  for (zeq::Panel p : zeq::all_panels) {
    if (up_to_blank(zeq::panel_name(p)) == name) {
      panel = p;
      return true;
    }
  }
  return false;
}

// A row of the versions list: folder (40), blank, "X" for a point of sale, two blanks, the
// runtime (7), the version behind a blank with the country digit last.
std::string version_row(std::string_view folder, bool point_of_sale, std::string_view runtime,
                        std::string_view version) {
  std::string row(folder);
  row.resize(40, ' ');
  row += point_of_sale ? " X  " : "    ";
  row += runtime;
  row += version;
  return row;
}

std::vector<std::string> sample_rows(int count) {
  const std::string rows[] = {
      version_row("c:\\usr\\zeq", true, "MfCobol", " 6.400"),
      version_row(std::string("c:\\zeq\\escritório"_w), false, "RmCobol", " 6.401"),
      version_row("d:\\loja\\caixa1", true, "MfCobol", " 6.402"),
      version_row("c:\\zeqapl\\contab", false, "MfCobol", " 6.403"),
  };
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(rows[i % 4]);
  return out;
}

int message_box(zeq::Toolkit& toolkit, std::string_view box) {
  zeq::MessageBlock block;
  block.clear();
  auto fill = [&](char icon, char button, char default_code, std::string_view title, std::string_view text) {
    block.set_kind(1);
    block.set_icon(icon);
    block.set_button(button);
    block.set_default_code(default_code);
    block.set_text(zeq::MessageBlock::title_offset, zeq::MessageBlock::title_width, title);
    block.set_text(zeq::MessageBlock::text_offset, zeq::MessageBlock::text_width, text);
  };
  if (box == "cd-error") {
    fill('s', 0, 0, "ZEQ-Software      Erro de Instalação"_w, "Não foi encontrado \"CD de Instalação\""_w);
  } else if (box == "cancel") {
    fill('q', 'n', 'y', "Cancelamento da Instalação"_w, "Pretende cancelar a Instalação?"_w);
  } else if (box == "repeat") {
    fill('q', 'y', 'y', "Não indicou directório de Instalação"_w, "Pretende repetir directório de Instalação"_w);
  } else if (box == "closing") {
    fill('i', 'o', 0, "Fim da Instalação"_w, "");
    block.set_kind(2);
    std::string_view text = "Instalação concluída em c:\\usr\\zeq"_w;
    block.set_text(zeq::MessageBlock::text_offset, text.size(), text);
  } else {
    say("unknown message box " + std::string(box));
    return 2;
  }
  say("ready");
  std::int32_t result = 0;
  zeq::ToolkitOperations(toolkit, result).message_box(block);
  char reply = block.reply();
  say(std::string("reply ") + (reply ? std::string(1, reply) : std::string("-")) + " result " +
      std::to_string(result));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
  zeq::win32::Sp2Toolkit toolkit;
  if (args.size() == 2 && args[0] == "--message") return message_box(toolkit, args[1]);

  zeq::Panel panel{};
  if (args.empty() || !panel_named(args[0], panel)) {
    say("usage: panel_driver PANEL [--state PLACE=CODE]... [--bitmap ID=NAME,TAG]... [--rows N] "
        "[--conversations N] | --message BOX");
    return 2;
  }
  struct StateCode {
    std::size_t place;
    char code;
  };
  struct BitmapChange {
    std::int16_t id;
    std::string name, tag;
  };
  std::vector<StateCode> states;
  std::vector<BitmapChange> bitmaps;
  int rows = 2, conversations = 1;
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    const std::string& value = args[i + 1];
    std::size_t equals = value.find('=');
    if (args[i] == "--state" && equals != std::string::npos && equals + 1 < value.size()) {
      states.push_back({static_cast<std::size_t>(std::atoi(value.substr(0, equals).c_str())), value[equals + 1]});
    } else if (args[i] == "--bitmap" && equals != std::string::npos && value.find(',') != std::string::npos) {
      std::size_t comma = value.find(',');
      bitmaps.push_back({static_cast<std::int16_t>(std::atoi(value.substr(0, equals).c_str())),
                         value.substr(equals + 1, comma - equals - 1), value.substr(comma + 1)});
    } else if (args[i] == "--rows") {
      rows = std::atoi(value.c_str());
    } else if (args[i] == "--conversations") {
      conversations = std::atoi(value.c_str());
    } else {
      say("unknown option " + args[i]);
      return 2;
    }
  }

  zeq::NameBlock start;
  start.set_name("ZEQ     ");
  // Each operation's result, of which only the panel's loading is looked at.
  std::int32_t result = 0;
  zeq::ToolkitOperations ops(toolkit, result);
  ops.toolkit_start(start);
  std::vector<std::uint8_t> definition = zeq::panel_definition(panel);
  ops.load_panel(definition);
  if (result != 0) {
    say("load panel refused: " + std::to_string(result));
    return 1;
  }
  zeq::WindowBlock window;
  window.prepare(zeq::panel_name(panel));
  zeq::NullItem null;
  ops.open_window(window);
  ops.show_window(null);

  // The main window shows the pictures of the selected row: the first sample row's runtime and country.
  if (panel == zeq::Panel::installed_versions && bitmaps.empty()) {
    bitmaps.push_back({2, "cd_mf.bmp", "1/214"});
    bitmaps.push_back({3, "cd_por.bmp", "1/124"});
  }
  auto field_block = std::make_unique<zeq::FieldBlock>();
  for (const BitmapChange& change : bitmaps) {
    field_block->prepare_get(change.id, zeq::FieldBlock::panel_capacity);
    ops.get_field(*field_block);
    field_block->change_bitmap(change.name, change.tag);
    ops.set_field(*field_block);
  }

  zeq::ConversationBlock conversation(zeq::panel_name(panel), zeq::panel_field_ids(panel),
                                      zeq::field_data_length(panel));
  conversation.reset();
  if (panel == zeq::Panel::installed_versions) {
    // As the versions list does: the first row again in front, every row, then one blank.
    std::vector<std::string> listed = sample_rows(rows);
    std::string value = listed.empty() ? std::string() : listed.front();
    for (const std::string& row : listed) value += row;
    value += ' ';
    field_block->prepare_get(1, zeq::FieldBlock::list_capacity);
    ops.get_field(*field_block);
    auto growth = static_cast<std::int16_t>(value.size()) - field_block->value_length();
    field_block->set_text(zeq::FieldBlock::variable_offset + static_cast<std::size_t>(field_block->format_length()),
                          value.size(), value);
    field_block->set_value_length(static_cast<std::int16_t>(value.size()));
    field_block->set_capacity(static_cast<std::int16_t>(field_block->capacity() + growth));
    ops.set_field(*field_block);
    if (!listed.empty()) {
      std::copy(listed.front().begin(), listed.front().end(), conversation.field_data().begin());
    }
    conversation.set_state(5, 'h');
  }
  for (const StateCode& state : states) {
    if (state.place >= 1 && state.place <= conversation.fields()) conversation.set_state(state.place, state.code);
  }

  HWND shown = GetForegroundWindow();
  char handle[32];
  std::snprintf(handle, sizeof handle, "%p", static_cast<void*>(shown));
  say(std::string("ready ") + handle);
  for (int i = 0; i < conversations; ++i) {
    ops.converse(conversation);
    std::string line = "key " + std::to_string(conversation.key_code()) + " field " +
                       up_to_blank(conversation.field_name());
    if (conversation.data_length() > 0) line += " data " + zeq::cp1252::to_utf8(conversation.field_data_text());
    say(line);
  }
  ops.close_window(null);
  ops.toolkit_end(null);
  return 0;
}
