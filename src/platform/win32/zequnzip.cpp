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

// The archive's place in the whole: the bytes of the archives before it, its own and all of them
// (on the CD).
struct Share {
  std::uint64_t before = 0;
  std::uint64_t own = 0;
  std::uint64_t total = 0;
};

// Shows the extraction's progress and asks about files in use, from the extractor's calls. The
// bytes of the archive's files written stand for the same part of the archive's own bytes.
class WindowObserver : public zip::ExtractionObserver {
 public:
  WindowObserver(ProgressWindow& window, Share share) : window_(window), share_(share) {}

  void archive_started(std::string_view, std::uint64_t total_bytes, std::size_t) override {
    written_total_ = total_bytes;
    window_.refresh(true);
  }
  void entry_started(std::string_view name) override {
    window_.show_file(wide_from_utf8(name));
    window_.refresh();
  }
  void bytes_done(std::uint64_t done) override {
    const double part = written_total_ == 0 ? 0.0 : static_cast<double>(std::min(done, written_total_)) /
                                                         static_cast<double>(written_total_);
    window_.show_bytes(share_.before + static_cast<std::uint64_t>(part * static_cast<double>(share_.own)),
                       share_.total);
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
  const Share share_;
  std::uint64_t written_total_ = 0;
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

  // Its place in the plan: the next planned archive of that name, those skipped counted as done.
  std::size_t place = next_;
  while (place < plan_.size() && plan_[place].path != archive_utf8) ++place;
  const bool planned = place < plan_.size();
  Share share;
  std::size_t number = 1, count = 1;
  if (planned) {
    for (std::size_t i = 0; i < place; ++i) share.before += plan_[i].bytes;
    share.own = plan_[place].bytes;
    share.total = plan_bytes_;
    number = place + 1;
    count = plan_.size();
  } else {
    share.own = share.total = archive_bytes(archive_utf8);
  }

  window_.open(installer_window());
  window_.show_archive(number, count, wide(file_name_of(archive)));
  window_.show_bytes(share.before, share.total);
  WindowObserver observer(window_, share);
  const zip::Outcome outcome = zip::extract_archive(archive_utf8, target_utf8, reading(), observer);
  if (outcome.ok()) {
    window_.show_bytes(share.before + share.own, share.total);
    window_.refresh(true);
    if (planned) {
      // The next archive follows in the same window.
      next_ = place + 1;
      return 0;
    }
    window_.close();
    return 0;
  }

  // The window goes before the message: it takes its place over the installer's own window.
  window_.close();
  show_failure(installer_window(), outcome, archive_utf8, keeping_ ? keeping_->keeper() : nullptr);
  request.set_action("ERR");
  return 1;
}

zip::FileSystem& Unzip::files() {
  if (!file_system_) {
    own_file_system_ = zip::make_native_file_system();
    file_system_ = own_file_system_.get();
  }
  return *file_system_;
}

zip::ReadAheadFileSystem& Unzip::reading() {
  if (!read_ahead_) read_ahead_ = std::make_unique<zip::ReadAheadFileSystem>(files());
  return *read_ahead_;
}

// From the file's entry in its folder: under Wine an opened file's type is asked of its first
// bytes, which costs a CD drive a seek for each archive of the plan.
std::uint64_t Unzip::archive_bytes(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA found{};
  if (!GetFileAttributesExW(wide_from_utf8(path).c_str(), GetFileExInfoStandard, &found) ||
      (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return 0;
  }
  return (std::uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

void Unzip::plan_archives(const std::vector<std::string>& archives) {
  end_plan();
  std::vector<std::string> paths;
  for (const std::string& archive : archives) {
    Planned planned{cp1252::to_utf8(archive), 0};
    // A missing archive counts nothing: its extraction fails and ends the installation.
    planned.bytes = archive_bytes(planned.path);
    plan_bytes_ += planned.bytes;
    paths.push_back(planned.path);
    plan_.push_back(std::move(planned));
  }
  reading().read_ahead(paths);
}

void Unzip::make_way() { window_.close(); }

void Unzip::end_plan() {
  window_.close();
  if (read_ahead_) read_ahead_->stop();
  plan_.clear();
  next_ = 0;
  plan_bytes_ = 0;
}

void Unzip::release() {
  end_plan();
  window_.release();
}

}  // namespace zeq::win32
