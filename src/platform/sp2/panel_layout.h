// Where the window draws each field, in grid units. Fields stand where the definition puts them,
// with one exception: a picture that the definition places over part of a list (PSETUP's icons
// lie over the lower part of DIR) is drawn just below that list, where both can be seen and the
// list keeps all its rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sp2/panel_model.h"

namespace zeq::sp2 {

// Grid units between a list and a picture moved below it.
inline constexpr int list_clearance = 6;

// The row of every field as drawn, by place (index place - 1).
std::vector<int> display_rows(const PanelModel& panel);

// An icon's caption on the lines it is shown in: the key in brackets on a line of its own
// ("Sair [F3]" becomes "Sair" and "[F3]").
std::vector<std::string> caption_lines(const std::string& caption);

}  // namespace zeq::sp2
