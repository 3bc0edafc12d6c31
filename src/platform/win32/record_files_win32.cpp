/*
 * Opens files by name and moves whole records in and out of them, turning each Win32 outcome into
 * a registry status. A file object owns one handle and keeps the mode it was opened with, which
 * decides whether reading, rewriting or writing is accepted. A read notes where its record began
 * and a rewrite goes back there, so a rewrite has to follow a successful read.
 */
#include "platform/win32/record_files_win32.h"

#include <windows.h>

#include <string>

#include "platform/win32/win32_os.h"

namespace zeq::win32 {

namespace {

std::wstring file_name(std::string_view name) {
  std::wstring path = wide(name);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

class RecordFileWin32 : public RecordFile {
 public:
  RecordFileWin32(HANDLE file, OpenMode mode) : file_(file), mode_(mode) {}
  ~RecordFileWin32() override { close(); }
  RecordFileWin32(const RecordFileWin32&) = delete;
  RecordFileWin32& operator=(const RecordFileWin32&) = delete;

  // The flag goes down first, so a read that fails or meets the end leaves nothing to rewrite.
  FileStatus read(Record& record) override {
    have_read_ = false;
    if (!open_for_reading()) return status_failure;
    if (!position(0, FILE_CURRENT, &read_at_)) return status_failure;
    DWORD got = 0;
    // ReadFile may deliver fewer bytes than asked, so it is called until the record is full or it
    // gives 0 bytes, the end. A tail of 30 bytes gives 30, then 0, and counts as end of file.
    while (got < record.size()) {
      DWORD now = 0;
      if (!ReadFile(file_, record.data() + got, static_cast<DWORD>(record.size()) - got, &now, nullptr)) {
        return status_failure;
      }
      if (now == 0) break;
      got += now;
    }
    if (got != record.size()) return status_end_of_file;
    have_read_ = true;
    return status_ok;
  }

  // Uses up the last read: a second rewrite fails until another record is read. The write leaves
  // the file pointer just after the record, so the next read takes the following one.
  FileStatus rewrite(const Record& record) override {
    if (file_ == INVALID_HANDLE_VALUE || mode_ != OpenMode::input_output || !have_read_) return status_failure;
    have_read_ = false;
    if (!position(read_at_, FILE_BEGIN, nullptr)) return status_failure;
    return write_whole(record);
  }

  FileStatus write(const Record& record) override {
    if (file_ == INVALID_HANDLE_VALUE || (mode_ != OpenMode::output && mode_ != OpenMode::extend)) {
      return status_failure;
    }
    if (mode_ == OpenMode::extend && !position_after_last_record()) return status_failure;
    return write_whole(record);
  }

  void close() override {
    // Clearing the handle makes a second close, such as the destructor's, do nothing, and later
    // calls fail by status.
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }

 private:
  bool open_for_reading() const {
    return file_ != INVALID_HANDLE_VALUE && (mode_ == OpenMode::input || mode_ == OpenMode::input_output);
  }

  bool position(LONGLONG offset, DWORD from, LONGLONG* now) {
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER result{};
    if (!SetFilePointerEx(file_, distance, &result, from)) return false;
    if (now) *now = result.QuadPart;
    return true;
  }

  // At the end of the last whole record: a shorter tail is what an append cut short left.
  bool position_after_last_record() {
    LONGLONG size = 0;
    if (!position(0, FILE_END, &size)) return false;
    // With 80-byte records a size of 200 gives 160: the new record covers the 40 stray bytes and
    // ends at 240.
    const auto offset = append_offset(static_cast<std::uint64_t>(size));
    return position(static_cast<LONGLONG>(offset), FILE_BEGIN, nullptr);
  }

  FileStatus write_whole(const Record& record) {
    DWORD written = 0;
    if (!WriteFile(file_, record.data(), static_cast<DWORD>(record.size()), &written, nullptr)) return status_failure;
    return written == record.size() ? status_ok : status_failure;
  }

  HANDLE file_;
  OpenMode mode_;
  LONGLONG read_at_ = 0;
  bool have_read_ = false;
};

}  // namespace

std::unique_ptr<RecordFile> RecordFilesWin32::open(std::string_view name, OpenMode mode, FileStatus& status) {
  DWORD access = 0;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case OpenMode::input: access = GENERIC_READ; break;
    case OpenMode::input_output: access = GENERIC_READ | GENERIC_WRITE; break;
    case OpenMode::extend: access = GENERIC_WRITE; break;
    case OpenMode::output:
      access = GENERIC_WRITE;
      disposition = CREATE_NEW;  // an existing file is refused, never emptied
      break;
  }
  // Both kinds of sharing are granted, so this handle does not keep others from opening the file
  // to read or write.
  HANDLE file = CreateFileW(file_name(name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Creating a file in a missing folder is a failure of its own, not a missing file.
    status = mode != OpenMode::output && is_missing(GetLastError()) ? status_not_found : status_failure;
    return nullptr;
  }
  status = status_ok;
  return std::make_unique<RecordFileWin32>(file, mode);
}

}  // namespace zeq::win32
