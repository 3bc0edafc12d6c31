// The installer's four message boxes: the CD error, the two questions of the folder dialog and
// the closing message. A box works before toolkit start and after toolkit end.
#pragma once

#include <string_view>

#include "controller/run.h"

namespace zeq {

enum class Question { cancel_installation, repeat_folder };

// Shows the CD error; the reply is not read.
void show_cd_error(Run& run);
// Asks a question and returns the reply code: 'y' for Yes, 'n' for No, anything else when the box
// was closed without an answer.
char ask(Run& run, Question question);
// The closing message: kind 2, information icon, OK button; the text is followed by zero bytes.
void show_closing_message(Run& run, std::string_view text);

}  // namespace zeq
