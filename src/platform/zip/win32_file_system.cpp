// The file system of setup.exe: wide-character Windows calls only, paths converted from UTF-8 to
// UTF-16 here, so the extraction behaves the same whatever the machine's ANSI code page.
#ifdef _WIN32

#include <windows.h>
#include <winternl.h>

#include <string>
#include <vector>

#include "platform/zip/file_system.h"
#include "platform/zip/held_folders.h"

namespace zeq::zip {

namespace {

constexpr std::size_t short_path_limit = MAX_PATH - 12;  // CreateDirectoryW's own limit

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The path Windows is given: backslashes, and the long-path form where the short form would not
// reach (entries of an archive may nest deeper than MAX_PATH below the target).
std::wstring windows_path(const std::string& utf8) {
  std::wstring path = widen(utf8);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  bool plain = path.find(L"\\.\\") == std::wstring::npos && path.find(L"\\..\\") == std::wstring::npos;
  if (path.size() >= short_path_limit && plain) {
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\" + path;
    if (path.rfind(L"\\\\", 0) == 0 && path.rfind(L"\\\\?\\", 0) != 0) return L"\\\\?\\UNC\\" + path.substr(2);
  }
  return path;
}

std::string system_text(DWORD error) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  return narrow(message) + " (" + std::to_string(error) + ")";
}

// `replacing`: the error came from putting a file over another, where a denied access means
// that a program holds the file (the suite still running during an update).
FsResult from_error(DWORD error, const std::string& what, bool replacing = false) {
  FsResult r;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: r.status = FsStatus::not_found; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: r.status = FsStatus::exists; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: r.status = FsStatus::disk_full; break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: r.status = FsStatus::in_use; break;
    case ERROR_ACCESS_DENIED: r.status = replacing ? FsStatus::in_use : FsStatus::failed; break;
    default: r.status = FsStatus::failed; break;
  }
  r.detail = what + ": " + system_text(error);
  return r;
}

class Win32ReadableFile : public ReadableFile {
 public:
  Win32ReadableFile(HANDLE handle, std::uint64_t size) : handle_(handle), size_(size) {}
  ~Win32ReadableFile() override { CloseHandle(handle_); }

  std::uint64_t size() const override { return size_; }

  FsResult read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) override {
    got = 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    DWORD read = 0;
    if (!ReadFile(handle_, buffer.data(), want, &read, &at)) {
      DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) return {};
      return from_error(error, "read");
    }
    got = read;
    return {};
  }

 private:
  HANDLE handle_;
  std::uint64_t size_;
};

class Win32WritableFile : public WritableFile {
 public:
  explicit Win32WritableFile(HANDLE handle) : handle_(handle) {}
  ~Win32WritableFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  FsResult write(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!WriteFile(handle_, bytes.data(), want, &written, nullptr)) return from_error(GetLastError(), "write");
      bytes = bytes.subspan(written);
    }
    return {};
  }

  FsResult set_time(const FileTime& time) override {
    FILETIME when{};
    if (time.utc_seconds) {
      // FILETIME counts 100-nanosecond steps from 1601.
      std::uint64_t ticks = static_cast<std::uint64_t>(*time.utc_seconds + 11644473600LL) * 10000000ULL;
      when.dwLowDateTime = static_cast<DWORD>(ticks);
      when.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    } else {
      SYSTEMTIME local{};
      local.wYear = static_cast<WORD>(time.year);
      local.wMonth = static_cast<WORD>(time.month);
      local.wDay = static_cast<WORD>(time.day);
      local.wHour = static_cast<WORD>(time.hour);
      local.wMinute = static_cast<WORD>(time.minute);
      local.wSecond = static_cast<WORD>(time.second);
      SYSTEMTIME utc{};
      if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || !SystemTimeToFileTime(&utc, &when)) {
        return from_error(GetLastError(), "time");
      }
    }
    if (!SetFileTime(handle_, nullptr, nullptr, &when)) return from_error(GetLastError(), "set time");
    return {};
  }

  FsResult close() override {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) return from_error(GetLastError(), "close");
    return {};
  }

 private:
  HANDLE handle_;
};

// A name relative to an open folder, for the system's own calls (ntdll, on every Windows).
struct RelativeName {
  RelativeName(HANDLE folder, std::string_view utf8_name) : name(widen(utf8_name)) {
    unicode.Buffer = name.data();
    unicode.Length = unicode.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    InitializeObjectAttributes(&attributes, &unicode, OBJ_CASE_INSENSITIVE, folder, nullptr);
  }
  std::wstring name;
  UNICODE_STRING unicode{};
  OBJECT_ATTRIBUTES attributes{};
};

// Opens `name` in `folder`; a link is opened itself, never followed.
NTSTATUS open_relative(HANDLE folder, std::string_view name, ACCESS_MASK access, ULONG share, ULONG disposition,
                       ULONG options, HANDLE& opened) {
  RelativeName relative(folder, name);
  IO_STATUS_BLOCK io{};
  return NtCreateFile(&opened, access | SYNCHRONIZE, &relative.attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                      disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
}

FsResult from_status(NTSTATUS status, const std::string& what, bool replacing = false) {
  return from_error(RtlNtStatusToDosError(status), what, replacing);
}

// Held folders: opened without following a reparse point and without sharing deletion, so that
// one cannot be renamed or removed (and another folder or a junction put under its name) while it
// is open; identified by the volume's serial and the file index. Writes stay shared: other
// programs may have the folder open (a drive's root always is), and a folder with something in
// it cannot be made a junction.
class Win32Opener : public HeldFolders::Opener {
 public:
  FsResult open_in(HeldFolders::Handle parent, const std::string& name, HeldFolders::Handle& folder,
                   HeldFolders::Identity& identity) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    NTSTATUS status = open_relative(reinterpret_cast<HANDLE>(parent), name, folder_access, folder_sharing, FILE_OPEN,
                                    FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT, handle);
    if (status == static_cast<NTSTATUS>(0xC0000103L)) return {FsStatus::failed, name + ": not a plain folder"};
    if (status < 0) return from_status(status, name);
    return checked(handle, name, folder, identity);
  }
  FsResult open_path(const std::string& path, HeldFolders::Handle& folder, HeldFolders::Identity& identity) override {
    HANDLE handle = CreateFileW(windows_path(path).c_str(), folder_access, folder_sharing, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return from_error(GetLastError(), path);
    return checked(handle, path, folder, identity);
  }
  // Names relative to a handle have no ".." here: the folder above is reached from its ancestors.
  bool open_parent(HeldFolders::Handle, HeldFolders::Handle&, HeldFolders::Identity&) override { return false; }
  void close(HeldFolders::Handle folder) override { CloseHandle(reinterpret_cast<HANDLE>(folder)); }

  static constexpr ACCESS_MASK folder_access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  static constexpr ULONG folder_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

  static FsResult checked(HANDLE handle, const std::string& name, HeldFolders::Handle& folder,
                          HeldFolders::Identity& identity) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      CloseHandle(handle);
      return {FsStatus::failed, name + ": not a plain folder"};
    }
    folder = reinterpret_cast<HeldFolders::Handle>(handle);
    identity = {information.dwVolumeSerialNumber,
                (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
    return {};
  }
};

// Folders in held folders are made by their one name relative to the folder above (NtCreateFile
// with it as root) and held by the handle they are made with. Files in a held folder are made,
// renamed and removed, and folders removed, by their whole path while it is short: the folder is
// open for the call without sharing deletion, and Windows renames no folder that has something
// open in it, so no folder on the way can be put aside and a junction put in its place meanwhile;
// a short path costs Windows no more than one name, and Wine (whose server takes a name relative
// to a folder far more slowly than a whole path) about a second less for each archive of the
// installation. Names deeper than a short path reaches go by their one name relative to their
// folder, so a call costs the same however deep. Names are looked at by their whole paths
// (GetFileAttributesW), which shows a link as a reparse point everywhere, Wine included; names
// outside the held folders go by their whole paths too.
class Win32FileSystem : public FileSystem {
 public:
  Win32FileSystem() : held_(opener_, "/\\") {}
  ~Win32FileSystem() override { release_folders(); }

  FsResult open_for_reading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    HANDLE handle = CreateFileW(windows_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return from_error(GetLastError(), path);
    // A pipe or a device would be read without end; a drive opened whole is no file either.
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      CloseHandle(handle);
      return {FsStatus::failed, path + ": not a regular file"};
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size)) {
      FsResult r = from_error(GetLastError(), path);
      CloseHandle(handle);
      return r;
    }
    file = std::make_unique<Win32ReadableFile>(handle, static_cast<std::uint64_t>(size.QuadPart));
    return {};
  }

  bool exists(const std::string& path) override {
    return GetFileAttributesW(windows_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  bool is_folder(const std::string& path) override {
    DWORD attributes = GetFileAttributesW(windows_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  NodeKind kind_of(const std::string& path) override {
    DWORD attributes = GetFileAttributesW(windows_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return NodeKind::missing;
    bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return folder ? NodeKind::folder_link : NodeKind::file_link;
    return folder ? NodeKind::folder : NodeKind::file;
  }

  // Checked by its name first (Wine opens a host link as the folder it points to). A folder that
  // cannot be held (another program holds it so) was still checked: it is used.
  FsResult hold_folder(const std::string& path) override {
    if (kind_of(path) != NodeKind::folder) return {FsStatus::failed, path + ": not a plain folder"};
    FsResult held = held_.hold(path);
    if (held.status == FsStatus::in_use) return {};
    return held;
  }

  void release_folders() override { held_.release(); }

  FsResult create_folder(const std::string& path) override {
    HeldFolders::Place at = held_.place_of(path);
    if (!at.error.ok()) return at.error;
    DWORD failure = ERROR_SUCCESS;
    if (at.folder.held()) {
      // Held at once by the handle it is made with: one open for the folder, not two.
      HANDLE made = INVALID_HANDLE_VALUE;
      NTSTATUS status = open_relative(handle_of(at), at.name, Win32Opener::folder_access, Win32Opener::folder_sharing,
                                      FILE_CREATE, FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT, made);
      if (status >= 0) {
        HeldFolders::Handle folder = 0;
        HeldFolders::Identity identity;
        if (Win32Opener::checked(made, path, folder, identity).ok()) {
          at.folder = {};
          held_.adopt(path, folder, identity);
        }
        return {};
      }
      failure = RtlNtStatusToDosError(status);
    } else {
      if (CreateDirectoryW(windows_path(path).c_str(), nullptr)) return {};
      failure = GetLastError();
    }
    if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS) {
      if (kind_of(path) == NodeKind::folder) return {FsStatus::exists, {}};
      return {FsStatus::failed, path + ": a file holds the name"};
    }
    return from_error(failure, path);
  }

  FsResult create_new_file(const std::string& path, std::unique_ptr<WritableFile>& file) override {
    HeldFolders::Place at = held_.place_of(path);
    if (!at.error.ok()) return at.error;
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (at.folder.held() && is_long(path)) {
      NTSTATUS status = open_relative(handle_of(at), at.name, GENERIC_WRITE, 0, FILE_CREATE, FILE_NON_DIRECTORY_FILE,
                                      handle);
      if (status < 0) return from_status(status, path);
    } else {
      handle = CreateFileW(windows_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
      if (handle == INVALID_HANDLE_VALUE) return from_error(GetLastError(), path);
    }
    file = std::make_unique<Win32WritableFile>(handle);
    return {};
  }

  // Written through (the rename is on the disk when it returns). A read-only file of an earlier
  // installation is replaced too; only a file that a program holds stays in the way.
  FsResult rename_over(const std::string& from, const std::string& to) override {
    HeldFolders::Place source = held_.place_of(from), destination = held_.place_of(to);
    if (!source.error.ok()) return source.error;
    if (!destination.error.ok()) return destination.error;
    std::wstring target = windows_path(to);
    if (!source.folder.held() || !destination.folder.held() || (!is_long(from) && !is_long(to))) {
      std::wstring moved = windows_path(from);
      auto move = [&] {
        return MoveFileExW(moved.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? ERROR_SUCCESS
                   : GetLastError();
      };
      return replacing(move, target, to);
    }
    HANDLE moving = INVALID_HANDLE_VALUE;
    NTSTATUS opened = open_relative(handle_of(source), source.name, DELETE | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                    FILE_NON_DIRECTORY_FILE | FILE_WRITE_THROUGH, moving);
    if (opened < 0) return from_status(opened, from);
    // A name is one component: at most 255 units, and a temporary's.
    std::wstring name = widen(destination.name);
    alignas(FILE_RENAME_INFORMATION) std::uint8_t block[sizeof(FILE_RENAME_INFORMATION) + 512 * sizeof(wchar_t)];
    if (name.size() > 512) {
      CloseHandle(moving);
      return {FsStatus::failed, to + ": name too long"};
    }
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(block);
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = handle_of(destination);
    rename->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), rename->FileName);
    auto move = [&] {
      IO_STATUS_BLOCK io{};
      NTSTATUS status = NtSetInformationFile(
          moving, &io, rename, static_cast<ULONG>(sizeof(FILE_RENAME_INFORMATION) + name.size() * sizeof(wchar_t)),
          FileRenameInformation);
      return status >= 0 ? DWORD(ERROR_SUCCESS) : RtlNtStatusToDosError(status);
    };
    FsResult r = replacing(move, target, to);
    CloseHandle(moving);
    return r;
  }

  FsResult remove_file(const std::string& path) override { return remove(path, FILE_NON_DIRECTORY_FILE); }

  // Its own handle is let go first: a held folder cannot be removed.
  FsResult remove_empty_folder(const std::string& path) override {
    held_.forget(path);
    return remove(path, FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT);
  }

  std::optional<std::uint64_t> free_space(const std::string& path) override {
    std::wstring at = widen(path);
    for (wchar_t& c : at) {
      if (c == L'/') c = L'\\';
    }
    while (!at.empty()) {
      ULARGE_INTEGER available{};
      std::wstring folder = at.back() == L'\\' ? at : at + L'\\';
      if (GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return available.QuadPart;
      // Not there yet: ask the folder above it, up to the drive's root.
      while (!at.empty() && at.back() == L'\\') at.pop_back();
      auto slash = at.find_last_of(L'\\');
      if (slash == std::wstring::npos) return std::nullopt;
      at.resize(slash + 1);
    }
    return std::nullopt;
  }

 private:
  static HANDLE handle_of(const HeldFolders::Place& place) { return reinterpret_cast<HANDLE>(place.folder.handle()); }

  // A name in a held folder goes by itself, relative to the folder, where its whole path would
  // be a long one (UTF-8 is never shorter than the path Windows is given).
  static bool is_long(const std::string& path) { return path.size() >= short_path_limit; }

  // A move over `target`, once more with its read-only attribute cleared when that was what refused it.
  template <typename Move>
  FsResult replacing(Move move, const std::wstring& target, const std::string& to) {
    DWORD error = move();
    if (error == ERROR_SUCCESS) return {};
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
      error = move();
      if (error == ERROR_SUCCESS) return {};
      SetFileAttributesW(target.c_str(), attributes);
    }
    // Denied on a folder, or where no file is, means no right to write there: no program to close.
    bool file_there = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    return from_error(error, to, file_there);
  }

  FsResult remove(const std::string& path, ULONG kind) {
    HeldFolders::Place at = held_.place_of(path);
    if (!at.error.ok()) return at.error;
    if (!at.folder.held() || !is_long(path)) {
      BOOL removed = (kind & FILE_DIRECTORY_FILE) ? RemoveDirectoryW(windows_path(path).c_str())
                                                   : DeleteFileW(windows_path(path).c_str());
      if (!removed) return from_error(GetLastError(), path);
      return {};
    }
    HANDLE removing = INVALID_HANDLE_VALUE;
    NTSTATUS status = open_relative(handle_of(at), at.name, DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, kind, removing);
    if (status >= 0) {
      FILE_DISPOSITION_INFORMATION disposition{};
      disposition.DoDeleteFile = TRUE;
      IO_STATUS_BLOCK io{};
      status = NtSetInformationFile(removing, &io, &disposition, sizeof disposition, FileDispositionInformation);
      CloseHandle(removing);
    }
    if (status < 0) return from_status(status, path);
    return {};
  }

  Win32Opener opener_;
  HeldFolders held_;
};

}  // namespace

std::unique_ptr<HeldFolders::Opener> make_native_opener() { return std::make_unique<Win32Opener>(); }

std::unique_ptr<FileSystem> make_native_file_system() { return std::make_unique<Win32FileSystem>(); }

}  // namespace zeq::zip

#endif  // _WIN32
