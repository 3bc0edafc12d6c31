/*
 * Carries values between the shared buffers and the operating system. File and folder names pass
 * through buffer_name on their way out of the fixed-width fields, and environment names and values
 * also lose their blanks. Results come back into the same buffers, so work_path serves in turn as
 * the input of one primitive and the output of another, and a caller must fill it again before
 * each use that needs a different name.
 */
#include "primitives/primitives.h"

#include <algorithm>
#include <cstdlib>

#include "core/text_assembly.h"

namespace zeq {

bool PrimitiveBuffers::file_found() const {
  return std::any_of(file_details.begin(), file_details.end(), [](std::uint8_t b) { return b != 0; });
}

void Primitives::upper_case_character(std::size_t position) {
  // The position must be at least 1: a 0 would wrap round to a huge index.
  char& c = buffers_.work_path[position - 1];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

void Primitives::get_current_folder() {
  std::string folder = os_.current_folder();
  // Longer folders are cut at 100 characters: positions 101 to 105 are not the primitive's.
  std::size_t n = std::min<std::size_t>(folder.size(), 100);
  for (std::size_t i = 0; i < n; ++i) buffers_.work_path[i] = folder[i];
  // A folder of 6 characters fills indexes 0 to 5 and gets its NUL at index 6; what stood behind
  // it stays. At 100 characters or more no NUL is written.
  if (n < 100) buffers_.work_path[n] = '\0';
}

void Primitives::create_folder() { os_.create_folder(buffer_name(buffers_.work_path.bytes())); }

void Primitives::set_drive() { os_.set_drive(buffers_.drive_letter); }

void Primitives::change_folder() { os_.change_folder(buffer_name(buffers_.work_path.bytes())); }

CopyResult Primitives::copy_file() {
  return os_.copy_file(buffer_name(buffers_.copy_source.bytes()), buffer_name(buffers_.copy_target.bytes()));
}

void Primitives::check_file_exists() {
  buffers_.clear_file_details();
  buffers_.file_details = os_.file_details(buffer_name(buffers_.work_path.bytes()));
}

void Primitives::run_command_line(CommandWindow window) {
  // The whole line, trailing blanks included; the command processor ignores them.
  os_.run_command_line(buffers_.work_path.view(), window);
}

void Primitives::set_environment_variable() {
  os_.set_environment(trim_blanks(buffer_name(buffers_.environment_name.bytes())),
                      trim_blanks(buffer_name(buffers_.environment_value.bytes())));
}

void Primitives::read_environment_variable() {
  auto value = os_.environment(trim_blanks(buffers_.environment_name.view()));
  // A variable that isn't set leaves the previous environment_value in place, so a caller wanting
  // a default can put it there first.
  if (value) buffers_.environment_value.assign(*value);
}

void Primitives::end_run(std::int32_t return_code) {
  os_.end_run(return_code);
  std::abort();  // an operating system whose end of the run returned
}

}  // namespace zeq
