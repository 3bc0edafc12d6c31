// The file-system and command primitives: every touch of the disk, the current folder, the
// environment and the command processor. Each works on the shared buffers that its caller fills
// beforehand and reports nothing back; only check file exists leaves a result, in file_details.
#pragma once

#include <cstdint>

#include "core/fixed_text.h"
#include "primitives/operating_system.h"

namespace zeq {

struct PrimitiveBuffers {
  FixedText<105> work_path;
  FixedText<80> copy_source;
  FixedText<80> copy_target;
  char drive_letter = ' ';
  FileDetails file_details{};
  FixedText<8> environment_name;
  FixedText<80> environment_value;

  PrimitiveBuffers() { work_path.fill('\0'); }  // at start-up the folder name is followed by NULs
  bool file_found() const;
  void clear_file_details() { file_details.fill(0); }
};

class Primitives {
 public:
  Primitives(PrimitiveBuffers& buffers, OperatingSystem& os) : buffers_(buffers), os_(os) {}

  // Position p counts from 1; "a" to "z" become "A" to "Z", every other byte stays.
  void upper_case_character(std::size_t position);
  // Writes the folder from position 1, at most 100 characters, followed by one NUL; positions
  // 101 to 105 are left as they were.
  void get_current_folder();
  void create_folder();
  void set_drive();
  void change_folder();
  // The result is for an installation's own steps; the primitive's callers read none.
  CopyResult copy_file();
  void check_file_exists();
  void run_command_line(CommandWindow window);
  void set_environment_variable();
  void read_environment_variable();
  [[noreturn]] void end_run(std::int32_t return_code);

 private:
  PrimitiveBuffers& buffers_;
  OperatingSystem& os_;
};

}  // namespace zeq
