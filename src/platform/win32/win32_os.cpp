#include "platform/win32/win32_os.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <map>
#include <set>
#include <cstdint>
#include <vector>

#include "core/little_endian.h"
#include "core/windows1252.h"

namespace zeq::win32 {

std::wstring wide(std::string_view cp1252_text) {
  std::u16string text = cp1252::to_utf16(cp1252_text);
  return std::wstring(text.begin(), text.end());
}

std::string narrow(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t unit = static_cast<char16_t>(text[i]);
    bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
                text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (pair) {
      ++i;  // one character outside the character set, written as one '?'
      out += '?';
      continue;
    }
    auto byte = cp1252::from_code_point(unit);
    out += byte ? static_cast<char>(*byte) : '?';
  }
  return out;
}

namespace {

// The text a W function delivers into a buffer it sizes itself: asks again when it was too small.
template <typename Call>
std::wstring fetch_text(Call call) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(length + 1);
  }
  return {};
}

// Attributes less some of them; none left is FILE_ATTRIBUTE_NORMAL, which must stand alone.
DWORD without(DWORD attributes, DWORD taken) {
  DWORD left = attributes & ~taken & ~DWORD(FILE_ATTRIBUTE_NORMAL);
  return left ? left : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace

std::string WindowsOs::current_folder() {
  return narrow(fetch_text([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); }));
}

void WindowsOs::create_folder(std::string_view name) { CreateDirectoryW(wide(name).c_str(), nullptr); }

void WindowsOs::set_drive(char letter) {
  const wchar_t drive[] = {static_cast<wchar_t>(static_cast<unsigned char>(letter)), L':', L'\0'};
  SetCurrentDirectoryW(drive);
}

void WindowsOs::change_folder(std::string_view name) {
  if (!SetCurrentDirectoryW(wide(name).c_str())) return;
  // Remember the folder as its drive's current one, as the command processor and the C runtime
  // do, so that making the drive current later ("X:") comes back to it.
  std::wstring folder = fetch_text([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
  if (folder.size() >= 2 && folder[1] == L':') {
    wchar_t letter = folder[0] >= L'a' && folder[0] <= L'z' ? wchar_t(folder[0] - 32) : folder[0];
    const wchar_t variable[] = {L'=', letter, L':', L'\0'};
    SetEnvironmentVariableW(variable, folder.c_str());
  }
}

CopyResult WindowsOs::copy_file(std::string_view source, std::string_view target) {
  std::wstring from = wide(source), to = wide(target);
  // An existing target is replaced whatever its attributes, as Explorer replaces it: CopyFileW
  // refuses a read-only or hidden target, and a system one.
  constexpr DWORD in_the_way = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  DWORD before = GetFileAttributesW(to.c_str());
  bool cleared = before != INVALID_FILE_ATTRIBUTES && !(before & FILE_ATTRIBUTE_DIRECTORY) &&
                 (before & in_the_way) && SetFileAttributesW(to.c_str(), without(before, in_the_way));
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
    if (cleared) SetFileAttributesW(to.c_str(), before);
    return exists(source) ? CopyResult::failed : CopyResult::source_missing;
  }
  // The copy keeps its source's attributes, and a CD's files are read-only: the copy is not, so
  // that the next update, and the user, can replace it.
  DWORD copied = GetFileAttributesW(to.c_str());
  if (copied != INVALID_FILE_ATTRIBUTES && (copied & FILE_ATTRIBUTE_READONLY)) {
    SetFileAttributesW(to.c_str(), without(copied, FILE_ATTRIBUTE_READONLY));
  }
  copied_.emplace_back(target);
  return CopyResult::copied;
}

bool WindowsOs::exists(std::string_view name) {
  DWORD attributes = GetFileAttributesW(wide(name).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return true;
  DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME;
}

namespace {

// A read-only file is still ours to replace or remove.
void make_writable(const std::wstring& name) {
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    SetFileAttributesW(name.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  }
}

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

void WindowsOs::let_go_of(std::string_view name) {
  if (append_file_ == INVALID_HANDLE_VALUE || lstrcmpiW(wide(name).c_str(), wide(append_name_).c_str()) != 0) return;
  CloseHandle(append_file_);
  append_file_ = INVALID_HANDLE_VALUE;
  append_name_.clear();
}

bool WindowsOs::rename(std::string_view from, std::string_view to, bool replace_existing) {
  let_go_of(from);
  let_go_of(to);
  std::wstring target = wide(to);
  DWORD flags = MOVEFILE_WRITE_THROUGH;
  if (replace_existing) {
    flags |= MOVEFILE_REPLACE_EXISTING;
    make_writable(target);
  }
  return MoveFileExW(wide(from).c_str(), target.c_str(), flags) != 0;
}

bool WindowsOs::remove_file(std::string_view name) {
  let_go_of(name);
  std::wstring file = wide(name);
  make_writable(file);
  return DeleteFileW(file.c_str()) != 0;
}

bool WindowsOs::remove_empty_folder(std::string_view name) { return RemoveDirectoryW(wide(name).c_str()) != 0; }

bool WindowsOs::append(std::string_view name, std::string_view bytes) {
  if (append_file_ != INVALID_HANDLE_VALUE && name != append_name_) let_go_of(append_name_);
  if (append_file_ == INVALID_HANDLE_VALUE) {
    // Shared with nobody while it is written: another installer can neither read nor recover it.
    append_file_ = CreateFileW(wide(name).c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (append_file_ == INVALID_HANDLE_VALUE) return false;
    append_name_ = std::string(name);
  }
  return write_all(append_file_, bytes);
}

bool WindowsOs::append_durably(std::string_view name, std::string_view bytes) {
  return append(name, bytes) && FlushFileBuffers(append_file_);
}

FileContents WindowsOs::read_file(std::string_view name) {
  let_go_of(name);
  FileContents out;
  // A link is opened as itself, never followed, and read as nothing of ours.
  HANDLE file = CreateFileW(wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    bool absent = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    out.state = absent                               ? FileContents::State::absent
                : error == ERROR_SHARING_VIOLATION ? FileContents::State::busy
                                                   : FileContents::State::unreadable;
    return out;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    CloseHandle(file);
    out.state = FileContents::State::unreadable;
    return out;
  }
  out.state = FileContents::State::read;
  char buffer[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      out.state = FileContents::State::unreadable;
      out.bytes.clear();
      break;
    }
    if (got == 0) break;
    out.bytes.append(buffer, got);
  }
  CloseHandle(file);
  return out;
}

bool WindowsOs::write_file_durably(std::string_view name, std::string_view bytes) {
  let_go_of(name);
  std::wstring temporary = wide(name) + L".~zqw";
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = write_all(file, bytes) && FlushFileBuffers(file);
  CloseHandle(file);
  if (!written || !rename(narrow(temporary), name, true)) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

namespace {

// The device of the volume that holds the file: "\\.\C:" for a drive, the volume's own name
// where it is mounted in a folder; nothing for a network share.
std::wstring volume_device(const std::wstring& file) {
  std::vector<wchar_t> root(file.size() + MAX_PATH);
  if (!GetVolumePathNameW(file.c_str(), root.data(), static_cast<DWORD>(root.size()))) return {};
  std::wstring path(root.data());
  if (path.size() == 3 && path[1] == L':' && path[2] == L'\\') return L"\\\\.\\" + path.substr(0, 2);
  wchar_t volume[MAX_PATH];
  if (path.rfind(L"\\\\", 0) == 0 || !GetVolumeNameForVolumeMountPointW(path.c_str(), volume, MAX_PATH)) return {};
  std::wstring device(volume);
  if (!device.empty() && device.back() == L'\\') device.pop_back();
  return device;
}

// Everything of the volume that the system still holds, written out: one flush, however many
// files. False where the volume cannot be flushed so (no administrator, a network drive, Wine).
bool flush_volume(const std::wstring& device) {
  HANDLE volume = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (volume == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(volume) != 0;
  CloseHandle(volume);
  return flushed;
}

struct FlushWork {
  const std::vector<std::wstring>* files;
  volatile LONG next;
  volatile LONG failed;
};

DWORD WINAPI flush_files(void* context) {
  FlushWork& work = *static_cast<FlushWork*>(context);
  for (;;) {
    const LONG at = InterlockedIncrement(&work.next) - 1;
    if (at >= static_cast<LONG>(work.files->size())) return 0;
    HANDLE file = CreateFileW((*work.files)[static_cast<std::size_t>(at)].c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      // Held by another program that shares no writing (a registry file it keeps open, which the
      // installation could not write either): no handle reaches it to flush, so it is passed
      // over and the system writes it from its cache.
      if (GetLastError() != ERROR_SHARING_VIOLATION) InterlockedExchange(&work.failed, 1);
      continue;
    }
    if (!FlushFileBuffers(file)) InterlockedExchange(&work.failed, 1);
    CloseHandle(file);
  }
}

// Each file on its own: a few at once, so that the system writes them out together.
bool flush_each(const std::vector<std::wstring>& files) {
  constexpr std::size_t most_threads = 8;
  FlushWork work{&files, 0, 0};
  std::vector<HANDLE> threads;
  for (std::size_t i = 1; i < std::min(files.size(), most_threads); ++i) {
    HANDLE thread = CreateThread(nullptr, 64 * 1024, flush_files, &work, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread) threads.push_back(thread);
  }
  flush_files(&work);
  for (HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  return work.failed == 0;
}

}  // namespace

bool WindowsOs::flush_to_disk(const std::vector<std::string>& names) {
  std::map<std::wstring, std::vector<std::wstring>> by_volume;
  std::set<std::wstring> seen;
  // The files of one folder are on one volume: it is asked once for each folder.
  std::map<std::wstring, std::wstring> volume_of_folder;
  auto add = [&](std::string_view name) {
    std::wstring file = wide(name);
    std::replace(file.begin(), file.end(), L'/', L'\\');
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    std::wstring key = file;
    CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    if (!seen.insert(key).second) return;
    const std::wstring folder = key.substr(0, key.find_last_of(L'\\') + 1);
    auto known = volume_of_folder.find(folder);
    if (known == volume_of_folder.end()) {
      std::wstring device = volume_device(file);
      CharUpperBuffW(device.data(), static_cast<DWORD>(device.size()));
      known = volume_of_folder.emplace(folder, std::move(device)).first;
    }
    by_volume[known->second].push_back(std::move(file));
  };
  for (const std::string& name : names) add(name);
  for (const std::string& name : copied_) add(name);
  bool all_flushed = true;
  for (const auto& [device, files] : by_volume) {
    if (!device.empty() && flush_volume(device)) continue;
    if (!flush_each(files)) all_flushed = false;
  }
  return all_flushed;
}

FileDetails WindowsOs::file_details(std::string_view name) {
  FileDetails details{};
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // The drive probe looks at drives that may hold no disk: no system box may ask for one.
  // The process's mode (XP has no thread's own): this runs on the installer's thread, never
  // while the extractor's workers run.
  UINT previous_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  BOOL found = GetFileAttributesExW(wide(name).c_str(), GetFileExInfoStandard, &data);
  SetErrorMode(previous_mode);
  if (!found || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return details;

  std::uint64_t size = (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  SYSTEMTIME written{};
  if (!FileTimeToSystemTime(&data.ftLastWriteTime, &written)) written.wYear = 1601;  // the clock's origin
  le::store64(std::span(details).subspan(0, 8), size);
  le::store16(std::span(details).subspan(8, 2), written.wYear);
  details[10] = static_cast<std::uint8_t>(written.wMonth);
  details[11] = static_cast<std::uint8_t>(written.wDay);
  details[12] = static_cast<std::uint8_t>(written.wHour);
  details[13] = static_cast<std::uint8_t>(written.wMinute);
  details[14] = static_cast<std::uint8_t>(written.wSecond);
  details[15] = static_cast<std::uint8_t>(written.wMilliseconds / 10);
  return details;
}

std::wstring WindowsOs::command_processor() {
  std::wstring comspec =
      fetch_text([](wchar_t* buffer, DWORD size) { return GetEnvironmentVariableW(L"ComSpec", buffer, size); });
  if (!comspec.empty()) return comspec;
  std::wstring system = fetch_text([](wchar_t* buffer, DWORD size) { return GetSystemDirectoryW(buffer, size); });
  return system + L"\\cmd.exe";
}

void WindowsOs::run_command_line(std::string_view line, CommandWindow window) {
  std::wstring processor = command_processor();
  // /S: the command processor drops exactly the outer pair of quotes and takes the rest as it
  // stands, whatever quotes the line holds itself.
  std::wstring command = L"\"" + processor + L"\" /S /C \"" + wide(line) + L"\"";

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  DWORD flags = 0;
  if (window == CommandWindow::hidden) {
    startup.wShowWindow = SW_HIDE;
    flags = CREATE_NO_WINDOW;
  } else {
    startup.wShowWindow = SW_SHOWNORMAL;
    flags = CREATE_NEW_CONSOLE;
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(processor.c_str(), command.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                      &startup, &process)) {
    return;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

void WindowsOs::set_environment(std::string_view name, std::string_view value) {
  SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}

std::optional<std::string> WindowsOs::environment(std::string_view name) {
  std::wstring wide_name = wide(name);
  SetLastError(ERROR_SUCCESS);
  DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (needed == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value = fetch_text(
      [&](wchar_t* buffer, DWORD size) { return GetEnvironmentVariableW(wide_name.c_str(), buffer, size); });
  return narrow(value);
}

namespace {

// A drive without a disk in it answers without a system box asking for one.
class QuietDrives {
 public:
  QuietDrives() : previous_(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {}
  ~QuietDrives() { SetErrorMode(previous_); }
  QuietDrives(const QuietDrives&) = delete;
  QuietDrives& operator=(const QuietDrives&) = delete;

 private:
  UINT previous_;
};

}  // namespace

OperatingSystem::OwnFolder WindowsOs::own_folder() {
  OwnFolder out;
  std::wstring windows =
      fetch_text([](wchar_t* buffer, DWORD size) { return GetSystemWindowsDirectoryW(buffer, size); });
  while (windows.size() > 3 && windows.back() == L'\\') windows.pop_back();
  if (windows.empty()) return out;
  const std::wstring folder = windows + L"\\zeqinst";
  out.windows = narrow(windows);
  out.name = narrow(folder);
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return out;
    // Administrators and SYSTEM only, nothing taken from the Windows folder: no other account
    // may read, make, replace or hold open anything in it.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)",
                                                              SDDL_REVISION_1, &descriptor, nullptr)) {
      return out;
    }
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    CreateDirectoryW(folder.c_str(), &security);
    LocalFree(descriptor);
    attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return out;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    out.state = OwnFolder::State::link;
  } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    out.state = OwnFolder::State::not_a_folder;
  } else {
    out.state = OwnFolder::State::ready;
  }
  return out;
}

OperatingSystem::Lock WindowsOs::hold_lock(std::string_view name) {
  // Shared with nobody, never inherited, and gone with the process however it ends.
  HANDLE lock = CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (lock == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION ? Lock::held_elsewhere : Lock::failed;
  lock_file_ = lock;
  return Lock::held;
}

OperatingSystem::Presence WindowsOs::presence(std::string_view name) {
  QuietDrives quiet;
  const std::wstring path = wide(name);
  // The drive first: a drive that is not there must not read as an empty one.
  if (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) {
    const wchar_t root[] = {path[0], L':', L'\\', L'\0'};
    if (GetFileAttributesW(root) == INVALID_FILE_ATTRIBUTES) return Presence::unreachable;
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Presence::link;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Presence::folder : Presence::file;
  }
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
      return Presence::absent;
    case ERROR_PATH_NOT_FOUND:
      return Presence::no_folder;
    default:
      return Presence::unreachable;
  }
}

bool WindowsOs::remove_at_restart(std::string_view name) {
  let_go_of(name);
  return MoveFileExW(wide(name).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

void WindowsOs::end_run(std::int32_t code) { ExitProcess(static_cast<UINT>(code)); }

// ---- Trust in places: owners and access lists, with XP's functions only. ----

namespace {

// A well-known account or group, by its authority and sub-authorities (AllocateAndInitializeSid,
// which XP has, where CreateWellKnownSid lacks the service accounts).
class KnownSid {
 public:
  KnownSid(std::initializer_list<DWORD> parts) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    DWORD p[8] = {};
    std::size_t n = 0;
    for (DWORD part : parts) p[n++] = part;
    if (!AllocateAndInitializeSid(&nt, static_cast<BYTE>(n), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], &sid_)) {
      sid_ = nullptr;
    }
  }
  ~KnownSid() {
    if (sid_) FreeSid(sid_);
  }
  KnownSid(const KnownSid&) = delete;
  KnownSid& operator=(const KnownSid&) = delete;
  PSID get() const { return sid_; }
  bool is(PSID other) const { return sid_ && other && EqualSid(sid_, other); }

 private:
  PSID sid_ = nullptr;
};

const KnownSid& administrators() {
  static const KnownSid sid{SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS};
  return sid;
}
const KnownSid& local_system() {
  static const KnownSid sid{SECURITY_LOCAL_SYSTEM_RID};
  return sid;
}
const KnownSid& users() {
  static const KnownSid sid{SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS};
  return sid;
}
// The service that owns the system's own files from Vista on.
const KnownSid& trusted_installer() {
  static const KnownSid sid{80, 956008885u, 3418522649u, 1831038044u, 1853292631u, 2271478464u};
  return sid;
}

// Whether the account that runs the installer is `sid` (the user of the process's token).
bool is_running_account(PSID sid) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> buffer(size ? size : 1);
  bool same = GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
              EqualSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, sid);
  CloseHandle(token);
  return same;
}

// The root of the volume the name is on, such as "C:\", or a mount point's folder.
std::wstring volume_root(const std::wstring& name) {
  std::vector<wchar_t> root(name.size() + MAX_PATH + 1);
  if (!GetVolumePathNameW(name.c_str(), root.data(), static_cast<DWORD>(root.size()))) return {};
  return root.data();
}

// Whether the volume keeps owners and access lists (FAT keeps none).
bool keeps_access_lists(const std::wstring& name) {
  std::wstring root = volume_root(name);
  DWORD flags = 0;
  if (root.empty() || !GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
    return true;  // cannot tell: take it that it does, and trust nothing unread
  }
  return (flags & FS_PERSISTENT_ACLS) != 0;
}

OwnerKind owner_kind(PSID owner) {
  if (administrators().is(owner)) return OwnerKind::administrators;
  if (local_system().is(owner)) return OwnerKind::system;
  if (trusted_installer().is(owner)) return OwnerKind::trusted_installer;
  if (is_running_account(owner)) return OwnerKind::running_account;
  return OwnerKind::someone_else;
}

// The entry itself, never what a link there leads to.
HANDLE open_entry(const std::wstring& name, DWORD access) {
  return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

DWORD attributes_of(HANDLE entry) {
  BY_HANDLE_FILE_INFORMATION information{};
  return GetFileInformationByHandle(entry, &information) ? information.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

constexpr DWORD read_and_run = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;

// What the drive's root hands down to its folders, to be handed on unchanged by a folder above
// the destination: the root's inheritable entries, inherited-only here so that they do not apply
// to that folder itself.
bool add_root_inheritance(const std::wstring& folder, std::vector<std::uint8_t>& entries) {
  std::wstring root = volume_root(folder);
  if (root.empty()) return false;
  PACL root_list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(root.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &root_list,
                            nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  for (DWORD i = 0; root_list && i < root_list->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(root_list, i, &ace)) continue;
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (!(header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE))) continue;
    const std::size_t at = entries.size();
    entries.insert(entries.end(), static_cast<std::uint8_t*>(ace), static_cast<std::uint8_t*>(ace) + header->AceSize);
    auto* copy = reinterpret_cast<ACE_HEADER*>(entries.data() + at);
    copy->AceFlags = static_cast<BYTE>((copy->AceFlags & ~INHERITED_ACE) | INHERIT_ONLY_ACE);
  }
  LocalFree(descriptor);
  return true;
}

}  // namespace

std::optional<std::string> WindowsOs::full_name(std::string_view name) {
  std::wstring given = wide(name);
  std::wstring whole = fetch_text(
      [&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(given.c_str(), size, buffer, nullptr); });
  if (whole.empty()) return std::nullopt;
  return narrow(whole);
}

NameFacts WindowsOs::examine(std::string_view name) {
  NameFacts facts;
  const std::wstring path = wide(name);
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    facts.kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? NameKind::absent : NameKind::unknown;
    return facts;
  }
  HANDLE entry = open_entry(path, READ_CONTROL | FILE_READ_ATTRIBUTES);
  if (entry == INVALID_HANDLE_VALUE) {
    facts.kind = attributes & FILE_ATTRIBUTE_REPARSE_POINT ? NameKind::link : NameKind::unknown;
    return facts;
  }
  // Asked again of the entry opened: the name may have been made a link in between.
  const DWORD opened = attributes_of(entry);
  if (opened == INVALID_FILE_ATTRIBUTES) {
    facts.kind = attributes & FILE_ATTRIBUTE_REPARSE_POINT ? NameKind::link : NameKind::unknown;
  } else if ((attributes | opened) & FILE_ATTRIBUTE_REPARSE_POINT) {
    facts.kind = NameKind::link;
  } else {
    facts.kind = opened & FILE_ATTRIBUTE_DIRECTORY ? NameKind::folder : NameKind::file;
  }
  // The owner of the entry itself, a link's too (a drive's root is never taken for a link).
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(entry, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) == ERROR_SUCCESS &&
      owner) {
    facts.owner = owner_kind(owner);
  }
  if (descriptor) LocalFree(descriptor);
  if ((facts.owner == OwnerKind::unknown || facts.owner == OwnerKind::someone_else) && !keeps_access_lists(path)) {
    facts.owner = OwnerKind::not_kept;
  }
  CloseHandle(entry);
  return facts;
}

ProtectResult WindowsOs::protect_folder(std::string_view name, FolderAccess access) {
  const std::wstring path = wide(name);
  if (!keeps_access_lists(path)) return ProtectResult::not_kept;
  if (!administrators().get() || !local_system().get() || !users().get()) return ProtectResult::failed;

  // Full control for administrators and the system, read and run for users; for the runtime
  // folders on everything below as well, for a folder above the destination on itself alone.
  const BYTE own_inheritance =
      access == FolderAccess::installer_only ? BYTE(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : BYTE(0);
  std::vector<std::uint8_t> handed_down;
  if (access == FolderAccess::above_destination && !add_root_inheritance(path, handed_down)) {
    return ProtectResult::failed;
  }
  const std::pair<PSID, DWORD> own[] = {
      {administrators().get(), FILE_ALL_ACCESS}, {local_system().get(), FILE_ALL_ACCESS}, {users().get(), read_and_run}};
  DWORD size = sizeof(ACL) + static_cast<DWORD>(handed_down.size());
  for (const auto& [sid, mask] : own) size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
  std::vector<std::uint8_t> list_bytes((size + 3) & ~DWORD(3));
  PACL list = reinterpret_cast<PACL>(list_bytes.data());
  if (!InitializeAcl(list, static_cast<DWORD>(list_bytes.size()), ACL_REVISION)) return ProtectResult::failed;
  // What the root hands down first: its refusals stay ahead of every grant.
  if (!handed_down.empty() &&
      !AddAce(list, ACL_REVISION, MAXDWORD, handed_down.data(), static_cast<DWORD>(handed_down.size()))) {
    return ProtectResult::failed;
  }
  for (const auto& [sid, mask] : own) {
    if (!AddAccessAllowedAceEx(list, ACL_REVISION, own_inheritance, mask, sid)) return ProtectResult::failed;
  }

  // Asked of the name first: Wine opens what a link leads to even when told not to follow it.
  const DWORD named = GetFileAttributesW(path.c_str());
  if (named == INVALID_FILE_ATTRIBUTES || (named & FILE_ATTRIBUTE_REPARSE_POINT)) return ProtectResult::failed;
  HANDLE folder = open_entry(path, READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES);
  if (folder == INVALID_HANDLE_VALUE) return ProtectResult::failed;
  const DWORD attributes = attributes_of(folder);
  bool done = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
              !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
              SetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, list, nullptr) == ERROR_SUCCESS;
  CloseHandle(folder);
  return done ? ProtectResult::done : ProtectResult::failed;
}

}  // namespace zeq::win32
