// Calls the extraction module as the installer does, for the end-to-end tests of its windows:
//
//   extraction_driver.exe ARCHIVE TARGET [--slow MS] [--in-use NAME] [--twice]
//
// A plain window titled "Instalação (teste)" stands for the installer's current window and owns
// what the module shows. --slow makes every piece written wait MS milliseconds, so a test sees the
// progress window and can tell that it answers while the work goes on. --in-use makes the file
// whose path ends in NAME held by another program at the first attempt to put it in place.
// --twice tells the module of an installation of that archive twice and calls it a second time
// with the same request, as for the next archive of the installation, then ends the plan.
// Prints "action=XXX code=N owner=enabled|disabled" after each call (the state the stand-in window
// is left in), "ended owner=..." after the plan's end, and exits with the module's last return
// value.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/fixed_text.h"
#include "items/module_requests.h"
#include "platform/win32/win32_os.h"
#include "platform/win32/zequnzip.h"
#include "platform/zip/file_system.h"

namespace {

using namespace zeq::zip;

class SlowFile : public WritableFile {
 public:
  SlowFile(std::unique_ptr<WritableFile> file, DWORD delay) : file_(std::move(file)), delay_(delay) {}
  FsResult write(std::span<const std::uint8_t> bytes) override {
    Sleep(delay_);
    return file_->write(bytes);
  }
  FsResult set_time(const FileTime& time) override { return file_->set_time(time); }
  FsResult close() override { return file_->close(); }

 private:
  std::unique_ptr<WritableFile> file_;
  DWORD delay_;
};

class TestFileSystem : public FileSystem {
 public:
  TestFileSystem(std::unique_ptr<FileSystem> real, DWORD delay, std::string held)
      : real_(std::move(real)), delay_(delay), held_(std::move(held)) {}

  FsResult open_for_reading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    return real_->open_for_reading(path, file);
  }
  bool exists(const std::string& path) override { return real_->exists(path); }
  bool is_folder(const std::string& path) override { return real_->is_folder(path); }
  NodeKind kind_of(const std::string& path) override { return real_->kind_of(path); }
  FsResult hold_folder(const std::string& path) override { return real_->hold_folder(path); }
  void release_folders() override { real_->release_folders(); }
  FsResult create_folder(const std::string& path) override { return real_->create_folder(path); }
  FsResult create_new_file(const std::string& path, std::unique_ptr<WritableFile>& file) override {
    FsResult r = real_->create_new_file(path, file);
    if (r.ok() && delay_ > 0) file = std::make_unique<SlowFile>(std::move(file), delay_);
    return r;
  }
  FsResult rename_over(const std::string& from, const std::string& to) override {
    // The extraction's workers put files in place side by side: only one of them may take the
    // one answer "in use".
    if (!held_.empty() && to.size() >= held_.size() &&
        to.compare(to.size() - held_.size(), held_.size(), held_) == 0 && !held_answered_.exchange(true)) {
      return {FsStatus::in_use, "held by the test"};
    }
    return real_->rename_over(from, to);
  }
  FsResult remove_file(const std::string& path) override { return real_->remove_file(path); }
  FsResult remove_empty_folder(const std::string& path) override { return real_->remove_empty_folder(path); }
  std::optional<std::uint64_t> free_space(const std::string& path) override { return real_->free_space(path); }

 private:
  std::unique_ptr<FileSystem> real_;
  DWORD delay_;
  const std::string held_;
  std::atomic<bool> held_answered_{false};
};

std::string utf8(const wchar_t* text) {
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
  if (length > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  return out;
}

HWND stand_in_installer_window() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = L"ZeqExtractionDriver";
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Instala\u00E7\u00E3o (teste)", WS_OVERLAPPEDWINDOW, 40, 40,
                                760, 520, nullptr, nullptr, wc.hInstance, nullptr);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  UpdateWindow(window);
  return window;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: extraction_driver ARCHIVE TARGET [--slow MS] [--in-use NAME] [--twice]\n");
    return 2;
  }
  DWORD delay = 0;
  std::string held;
  int calls = 1;
  for (int i = 3; i < argc; ++i) {
    std::wstring option = argv[i];
    if (option == L"--twice") calls = 2;
    if (i + 1 >= argc) continue;
    if (option == L"--slow") delay = static_cast<DWORD>(_wtoi(argv[++i]));
    if (option == L"--in-use") held = utf8(argv[++i]);
  }

  HWND installer = stand_in_installer_window();
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);

  TestFileSystem file_system(make_native_file_system(), delay, held);
  zeq::win32::Unzip module(file_system);
  zeq::UnzipRequest request;
  zeq::write_padded(request.archive_path_chars(), zeq::win32::narrow(argv[1]));
  request.set_target_folder(zeq::win32::narrow(argv[2]));
  std::int32_t code = 0;
  if (calls == 2) module.plan_archives({std::string(zeq::trim_blanks(request.archive_path())),
                                        std::string(zeq::trim_blanks(request.archive_path()))});
  for (int call = 0; call < calls; ++call) {
    request.set_action("UNZ");
    request.set_mode('2');
    code = module.call(request);
    std::printf("action=%.3s code=%d owner=%s\n", request.action().data(), static_cast<int>(code),
                IsWindowEnabled(installer) ? "enabled" : "disabled");
  }
  if (calls == 2) {
    module.end_plan();
    std::printf("ended owner=%s\n", IsWindowEnabled(installer) ? "enabled" : "disabled");
  }
  module.release();
  DestroyWindow(installer);
  std::fflush(stdout);
  return static_cast<int>(code);
}
