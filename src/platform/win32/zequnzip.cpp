#include "platform/win32/zequnzip.h"

#include <windows.h>

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "core/fixed_text.h"
#include "core/windows1252.h"
#include "platform/win32/message_box.h"
#include "platform/win32/win32_os.h"
#include "platform/zip/extraction.h"
#include "platform/zip/outcome.h"

namespace zeq::win32 {

namespace {

using namespace zeq::literals;

constexpr auto error_title = "ZEQ-Software      Erro de Instalação"_w;
constexpr auto question_title = "A instalar ZEQ-Software"_w;

// UTF-16 of the extractor's UTF-8 names; Windows' own separator in place of the archive's '/'.
std::wstring wide_from_utf8(std::string_view utf8) {
  std::wstring out;
  if (utf8.empty()) return out;
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  out.resize(static_cast<std::size_t>(length));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
  std::replace(out.begin(), out.end(), L'/', L'\\');
  return out;
}

// The name after the last separator of a path.
std::string_view file_name_of(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The window the installer shows now: the owner of the module's windows, which keep it disabled
// while they are up. Nothing when the installer has no window (or another program's is in front
// and ours has none active).
HWND installer_window() {
  HWND window = GetForegroundWindow();
  DWORD process = 0;
  if (window) GetWindowThreadProcessId(window, &process);
  if (window && process == GetCurrentProcessId()) return window;
  return GetActiveWindow();
}

// A message box of the module: owned by `owner` or, without one, modal to every window of the
// installer.
int message_box(HWND owner, const std::wstring& text, std::string_view title, UINT style) {
  if (!owner || !IsWindow(owner)) {
    owner = nullptr;
    style |= MB_TASKMODAL;
  }
  return win32::message_box(owner, text.c_str(), wide(title).c_str(), style | MB_SETFOREGROUND);
}

// Shows the extraction's progress and asks about files in use, from the extractor's calls.
class WindowObserver : public zip::ExtractionObserver {
 public:
  explicit WindowObserver(ProgressWindow& window) : window_(window) {}

  void archive_started(std::string_view, std::uint64_t total_bytes, std::size_t) override {
    total_bytes_ = total_bytes;
    window_.refresh(true);
  }
  void entry_started(std::string_view name) override {
    window_.show_file(wide_from_utf8(name));
    window_.refresh();
  }
  void bytes_done(std::uint64_t done) override {
    window_.show_bytes(done, total_bytes_);
    window_.refresh();
  }
  bool retry_when_in_use(std::string_view path) override {
    window_.refresh(true);
    std::wstring text = wide("O ficheiro «"_w) + wide_from_utf8(path) +
                        wide("» está a ser usado por outro programa e não pode ser substituído.\n\n"
                             "Feche esse programa (o ZEQ-Software, se estiver aberto) e tente novamente, "
                             "ou cancele para desistir da instalação."_w);
    return message_box(window_.handle(), text, question_title, MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
  }

 private:
  ProgressWindow& window_;
  std::uint64_t total_bytes_ = 0;
};

void show_failure(HWND owner, const zip::Outcome& outcome, std::string_view archive_utf8, const FileKeeper* keeper) {
  std::wstring text = wide(zip::failure_message(outcome, archive_utf8));
  text += L"\n\n";
  text += wide("A instalação não pode continuar."_w);
  if (keeper) text += L" " + wide(keeper->failure_note());
  message_box(owner, text, error_title, MB_OK | MB_ICONERROR);
}

}  // namespace

Unzip::Unzip() = default;

Unzip::Unzip(zip::FileSystem& file_system) : file_system_(&file_system) {}

Unzip::Unzip(zip::KeepingFileSystem& file_system) : file_system_(&file_system), keeping_(&file_system) {}

Unzip::~Unzip() = default;

std::int32_t Unzip::call(UnzipRequest& request) {
  // Nothing thrown leaves the module: the archive is refused with a message, as for any failure
  // (the extraction has removed its temporaries before it returns or throws).
  try {
    return extract(request);
  } catch (...) {
    window_.close();
    zip::Outcome outcome;
    outcome.kind = zip::FailureKind::extraction_failed;
    outcome.reason = zip::Reason::internal_error;
    try {
      std::rethrow_exception(std::current_exception());
    } catch (const std::bad_alloc&) {
      outcome.reason = zip::Reason::out_of_memory;
    } catch (...) {
    }
    try {
      show_failure(installer_window(), outcome, cp1252::to_utf8(trim_blanks(request.archive_path())),
                   keeping_ ? keeping_->keeper() : nullptr);
    } catch (...) {
    }
    request.set_action("ERR");
    return 1;
  }
}

std::int32_t Unzip::extract(UnzipRequest& request) {
  const std::string_view archive = trim_blanks(request.archive_path());
  const std::string archive_utf8 = cp1252::to_utf8(archive);
  const std::string target_utf8 = cp1252::to_utf8(trim_blanks(request.target_folder()));
  if (!file_system_) {
    own_file_system_ = zip::make_native_file_system();
    file_system_ = own_file_system_.get();
  }

  HWND owner = installer_window();
  window_.open(owner, wide(file_name_of(archive)));
  WindowObserver observer(window_);
  const zip::Outcome outcome = zip::extract_archive(archive_utf8, target_utf8, *file_system_, observer);
  // The window goes before anything else is shown: the installer's next window, or the message
  // below, takes its place over the installer's own.
  window_.close();
  if (outcome.ok()) return 0;

  show_failure(owner, outcome, archive_utf8, keeping_ ? keeping_->keeper() : nullptr);
  request.set_action("ERR");
  return 1;
}

void Unzip::release() { window_.release(); }

}  // namespace zeq::win32
