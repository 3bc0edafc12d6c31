// The installer's message boxes: the CD error, the two questions of the folder dialog, the
// closing message, and those of an installation undone. A box works before toolkit start and after toolkit end.
#pragma once

#include <string_view>

#include "ui/ui_context.h"

namespace zeq {

enum class Question { cancel_installation, repeat_folder };

// Shows the CD error; the reply is not read.
void show_cd_error(UiContext& run);
// Asks a question and returns the reply code as the toolkit wrote it (a BoxReply, message_codes.h).
char ask(UiContext& run, Question question);
// The closing message: kind 2, information icon, OK button; the text is followed by zero bytes.
void show_closing_message(UiContext& run, std::string_view text);
// An installation that could not go on, with what became of the disk; the reply is not read.
void show_installation_error(UiContext& run, std::string_view text);
// What the start found of an installation cut off, and what it did about it.
void show_recovery_message(UiContext& run, std::string_view text);
// The same, when the start cannot go on: the stop icon; the reply is not read.
void show_recovery_refusal(UiContext& run, std::string_view text);
// Another installer runs: this one stops; the reply is not read.
void show_installation_running(UiContext& run, std::string_view text);

}  // namespace zeq
