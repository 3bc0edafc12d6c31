// The request blocks of the two outside modules, each passed by reference as their only argument:
// the folder dialog (245 characters) and the archive extractor (256 characters).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/fixed_layout.h"

namespace zeq {

class FolderDialogRequest : public FixedLayout<char, 245> {
 public:
  static constexpr std::size_t action_offset = 0;
  static constexpr std::size_t title_offset = 3;
  static constexpr std::size_t options_offset = 83;
  static constexpr std::size_t program_file_offset = 85;
  static constexpr std::size_t folder_offset = 165;
  static constexpr std::size_t path_width = 80;

  std::string_view action() const { return text(action_offset, 3); }
  void set_action(std::string_view v) { set_text(action_offset, 3, v); }
  std::string_view title() const { return text(title_offset, path_width); }
  void set_title(std::string_view v) { set_text(title_offset, path_width, v); }
  std::string_view options() const { return text(options_offset, 2); }
  void set_options(std::string_view v) { set_text(options_offset, 2, v); }
  std::string_view program_file() const { return text(program_file_offset, path_width); }
  void set_program_file(std::string_view v) { set_text(program_file_offset, path_width, v); }
  std::string_view folder() const { return text(folder_offset, path_width); }
  void set_folder(std::string_view v) { set_text(folder_offset, path_width, v); }
  std::span<char> folder_chars() { return chars(folder_offset, path_width); }
};
static_assert(sizeof(FolderDialogRequest) == 245);

class UnzipRequest : public FixedLayout<char, 256> {
 public:
  static constexpr std::size_t action_offset = 0;
  static constexpr std::size_t archive_path_offset = 3;
  static constexpr std::size_t target_folder_offset = 83;
  static constexpr std::size_t mode_offset = 255;
  static constexpr std::size_t path_width = 80;

  UnzipRequest() { bytes_.fill('\0'); }  // the unset part holds zero bytes from the start
  std::string_view action() const { return text(action_offset, 3); }
  void set_action(std::string_view v) { set_text(action_offset, 3, v); }
  std::string_view archive_path() const { return text(archive_path_offset, path_width); }
  std::span<char> archive_path_chars() { return chars(archive_path_offset, path_width); }
  std::string_view target_folder() const { return text(target_folder_offset, path_width); }
  void set_target_folder(std::string_view v) { set_text(target_folder_offset, path_width, v); }
  char mode() const { return bytes_[mode_offset]; }
  void set_mode(char c) { bytes_[mode_offset] = c; }
};
static_assert(sizeof(UnzipRequest) == 256);

// An outside module: called by name with its one request, released at the end of the run.
// Releasing a module that was never called does nothing.
template <typename Request>
class OutsideModule {
 public:
  virtual ~OutsideModule() = default;
  virtual std::int32_t call(Request& request) = 0;
  virtual void release() = 0;
};

using FolderDialogModule = OutsideModule<FolderDialogRequest>;
using UnzipModule = OutsideModule<UnzipRequest>;

}  // namespace zeq
