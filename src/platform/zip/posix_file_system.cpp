// The file system of the native build (tests and the command-line driver).
#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

#include "platform/zip/file_system.h"
#include "platform/zip/held_folders.h"

namespace zeq::zip {

namespace {

// The error number comes in as an argument, so the caller reads errno before another call can
// change it. A missing name and a path that runs through a file (ENOTDIR) both become not_found; a
// full disk and an exhausted quota both become disk_full. The detail reads like "out/a.txt: No
// such file or directory".
FsResult from_errno(int error, std::string_view what) {
  FsResult r;
  switch (error) {
    case ENOENT:
    case ENOTDIR: r.status = FsStatus::not_found; break;
    case EEXIST: r.status = FsStatus::exists; break;
    case ENOSPC:
    case EDQUOT: r.status = FsStatus::disk_full; break;
    case EBUSY:
    case ETXTBSY: r.status = FsStatus::in_use; break;
    default: r.status = FsStatus::failed; break;
  }
  r.detail = std::string(what) + ": " + std::strerror(error);
  return r;
}

class PosixReadableFile : public ReadableFile {
 public:
  // Takes over the descriptor and closes it when destroyed. The size is the one found at opening
  // and is not looked up again.
  PosixReadableFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~PosixReadableFile() override { ::close(fd_); }

  std::uint64_t size() const override { return size_; }

  // One pread, repeated only when a signal interrupts it. It may deliver fewer bytes than the
  // buffer holds, and success with got at 0 means the end of the file. The offset travels with the
  // call, so no file position is shared between reads.
  FsResult read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) override {
    got = 0;
    while (true) {
      ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
      if (n >= 0) {
        got = static_cast<std::size_t>(n);
        return {};
      }
      if (errno != EINTR) return from_errno(errno, "read");
    }
  }

 private:
  int fd_;
  std::uint64_t size_;
};

// The local calendar time of DOS fields in seconds. Workers set times at once, and mktime reads
// the time zone, which not every C library guards (glibc's guard is invisible to the thread
// checker), and looks at its file each time: each distinct time is converted once, under a lock.
std::time_t local_seconds(const FileTime& time) {
  static std::mutex converting;
  static std::map<std::uint64_t, std::time_t> converted;
  // The year in 16 bits, every other field in 8.
  std::uint64_t key = static_cast<std::uint16_t>(time.year);
  // 2024-03-05 14:30:10 gives 0x07E803050E1E0A: 56 bits, so nothing is shifted out and distinct
  // times within these widths get distinct keys.
  for (int field : {time.month, time.day, time.hour, time.minute, time.second}) {
    key = (key << 8) | static_cast<std::uint8_t>(field);
  }
  std::lock_guard<std::mutex> lock(converting);
  auto found = converted.find(key);
  if (found != converted.end()) return found->second;
  std::tm local{};
  // struct tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
  local.tm_year = time.year - 1900;
  local.tm_mon = time.month - 1;
  local.tm_mday = time.day;
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  local.tm_sec = time.second;
  // A negative value lets mktime work out whether summer time applied on that date; 0 would shift
  // summer times by an hour where the zone has it.
  local.tm_isdst = -1;
  std::time_t seconds = std::mktime(&local);
  // One entry per distinct time met, no more than the files this process extracted.
  converted.emplace(key, seconds);
  return seconds;
}

class PosixWritableFile : public WritableFile {
 public:
  explicit PosixWritableFile(int fd) : fd_(fd) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // The system may take only part of the bytes, so the rest is offered again: of 100 bytes with 60
  // taken, the next round writes 40. After a failure, the part already written stays in the file.
  FsResult write(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return from_errno(errno, "write");
      }
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
  }

  // A UTC time, when present, wins over the calendar fields. It works on the open descriptor, so
  // it must come before close(), and after the last write, which would set the modification time
  // anew.
  FsResult set_time(const FileTime& time) override {
    std::time_t seconds;
    if (time.utc_seconds) {
      seconds = static_cast<std::time_t>(*time.utc_seconds);
    } else {
      seconds = local_seconds(time);
      // mktime reports a time it cannot represent as -1; that result is remembered like any other,
      // so the same fields fail again without another conversion.
      if (seconds == static_cast<std::time_t>(-1)) return {FsStatus::failed, "time out of range"};
    }
    struct timespec times[2];
    times[0].tv_sec = seconds;
    times[0].tv_nsec = 0;
    // The first entry is the access time, the second the modification time; both get the same
    // value.
    times[1] = times[0];
    if (::futimens(fd_, times) != 0) return from_errno(errno, "set time");
    return {};
  }

  FsResult close() override {
    int fd = fd_;
    // Cleared before closing, so the destructor does not close the number again even if this close
    // fails. By then the number could belong to another file. Some write errors only surface here,
    // which is why the result is returned, while the destructor drops it.
    fd_ = -1;
    if (::close(fd) != 0) return from_errno(errno, "close");
    return {};
  }

 private:
  int fd_;
};

// Folders opened as held folders are: never through a link, identified by device and inode.
class PosixOpener : public HeldFolders::Opener {
 public:
  FsResult open_in(HeldFolders::Handle parent, const std::string& name, HeldFolders::Handle& folder,
                   HeldFolders::Identity& identity) override {
    return opened(::openat(static_cast<int>(parent), name.c_str(), folder_flags), name, folder, identity);
  }
  FsResult open_path(const std::string& path, HeldFolders::Handle& folder, HeldFolders::Identity& identity) override {
    return opened(::open(path.c_str(), folder_flags), path, folder, identity);
  }
  bool open_parent(HeldFolders::Handle folder, HeldFolders::Handle& parent, HeldFolders::Identity& identity) override {
    return opened(::openat(static_cast<int>(folder), "..", folder_flags), "..", parent, identity).ok();
  }
  void close(HeldFolders::Handle folder) override { ::close(static_cast<int>(folder)); }

 private:
  // O_NOFOLLOW covers only the last component of a path; links further up are followed by
  // open_path. O_DIRECTORY makes anything but a folder fail.
  static constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

  // The common end of all three ways to open. The folder and identity are filled in only on
  // success, and the caller then owns the descriptor and gives it back through close.
  static FsResult opened(int fd, const std::string& name, HeldFolders::Handle& folder, HeldFolders::Identity& identity) {
    if (fd < 0) {
      int error = errno;
      // Caught before from_errno, which would turn ENOTDIR into not_found and make a file or link
      // in the way look like a missing folder.
      if (error == ELOOP || error == ENOTDIR) return {FsStatus::failed, name + ": not a plain folder"};
      return from_errno(error, name);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      // The result is built before the descriptor is closed, since close may change errno.
      FsResult r = from_errno(errno, name);
      ::close(fd);
      return r;
    }
    folder = fd;
    identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return {};
  }
};

// Every call on a name directly in a held folder goes relative to it (openat, mkdirat, renameat,
// unlinkat, fstatat), so it costs one name whatever the depth, and a folder swapped for a link
// after the check is not followed; names elsewhere go by their whole paths.
class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem() : held_(opener_, "/") {}
  ~PosixFileSystem() override { release_folders(); }

  FsResult open_for_reading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    // Without waiting: opening a FIFO for reading would wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return from_errno(errno, path);
    struct stat st;
    // fstat looks at what was actually opened, so the check and the later reads concern the same
    // file. Links are followed here, unlike in the calls that write.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return {FsStatus::failed, path + ": not a regular file"};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    file = std::make_unique<PosixReadableFile>(fd, static_cast<std::uint64_t>(st.st_size));
    return {};
  }

  // A link counts as existing even when its target is gone, because look does not follow it.
  bool exists(const std::string& path) override {
    struct stat st;
    return look(path, st) == 0;
  }

  // Follows links, so a link to a folder is a folder here, whereas kind_of calls it file_link.
  bool is_folder(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  NodeKind kind_of(const std::string& path) override {
    struct stat st;
    // Every failure to look counts as missing, a denied permission included. Below, whatever is
    // neither link nor folder, such as a FIFO, counts as a file.
    if (look(path, st) != 0) return NodeKind::missing;
    if (S_ISLNK(st.st_mode)) return NodeKind::file_link;  // rename replaces the link itself
    return S_ISDIR(st.st_mode) ? NodeKind::folder : NodeKind::file;
  }

  FsResult hold_folder(const std::string& path) override { return held_.hold(path); }

  void release_folders() override { held_.release(); }

  FsResult create_folder(const std::string& path) override {
    HeldFolders::Place at = held_.place_of(path);
    if (!at.error.ok()) return at.error;
    int made = at.folder.held() ? ::mkdirat(fd_of(at), std::string(at.name).c_str(), 0777) : ::mkdir(path.c_str(), 0777);
    if (made == 0) return {};
    int failure = errno;
    if (failure == EEXIST) {
      // Only a real folder yields exists, which a caller can tell apart from failure; a link to a
      // folder fails, as kind_of does not follow it.
      if (kind_of(path) == NodeKind::folder) return {FsStatus::exists, {}};
      return {FsStatus::failed, path + ": a file holds the name"};
    }
    return from_errno(failure, path);
  }

  FsResult create_new_file(const std::string& path, std::unique_ptr<WritableFile>& file) override {
    HeldFolders::Place at = held_.place_of(path);
    if (!at.error.ok()) return at.error;
    // O_EXCL makes an existing name fail with exists, a dangling link included, so nothing already
    // there is opened or truncated.
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int fd = at.folder.held() ? ::openat(fd_of(at), std::string(at.name).c_str(), flags, 0666)
                              : ::open(path.c_str(), flags, 0666);
    if (fd < 0) return from_errno(errno, path);
    file = std::make_unique<PosixWritableFile>(fd);
    return {};
  }

  FsResult rename_over(const std::string& from, const std::string& to) override {
    HeldFolders::Place source = held_.place_of(from), target = held_.place_of(to);
    if (!source.error.ok()) return source.error;
    if (!target.error.ok()) return target.error;
    // The relative call needs both folders held; if either is not, both names go by whole path. An
    // existing file at the target is replaced in one step.
    int moved = source.folder.held() && target.folder.held()
                    ? ::renameat(fd_of(source), std::string(source.name).c_str(), fd_of(target),
                                 std::string(target.name).c_str())
                    : ::rename(from.c_str(), to.c_str());
    if (moved != 0) return from_errno(errno, to);
    return {};
  }

  FsResult remove_file(const std::string& path) override { return remove(path, 0); }

  FsResult remove_empty_folder(const std::string& path) override {
    // Comes first, so that the folder is no longer held under this path when it is removed.
    held_.forget(path);
    return remove(path, AT_REMOVEDIR);
  }

  std::optional<std::uint64_t> free_space(const std::string& path) override {
    std::string at = path.empty() ? std::string(".") : path;
    while (true) {
      struct statvfs fs;
      if (::statvfs(at.c_str(), &fs) == 0) {
        // Blocks open to ordinary users times their size: 1000 blocks of 4096 bytes are 4,096,000
        // bytes.
        return static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
      }
      // Not there yet: ask the folder above it.
      while (at.size() > 1 && at.back() == '/') at.pop_back();
      auto slash = at.rfind('/');
      // With nothing of "out/a/b" there, it asks "out/a", "out", then ".". Both "." and "/" are
      // their own parent, which ends the climb without an answer.
      std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : at.substr(0, slash);
      if (parent == at) return std::nullopt;
      at = parent;
    }
  }

 private:
  static int fd_of(const HeldFolders::Place& place) { return static_cast<int>(place.folder.handle()); }

  // lstat, relative to the held folder the name is in.
  int look(const std::string& path, struct stat& st) {
    HeldFolders::Place at = held_.place_of(path);
    // errno is not set on this path; the callers only test for zero.
    if (!at.error.ok()) return -1;
    if (!at.folder.held()) return ::lstat(path.c_str(), &st);
    return ::fstatat(fd_of(at), std::string(at.name).c_str(), &st, AT_SYMLINK_NOFOLLOW);
  }

  // The flags are 0 for a file or AT_REMOVEDIR for an empty folder, and choose between unlink and
  // rmdir when the folder is not held. A link is removed itself, not its target.
  FsResult remove(const std::string& path, int flags) {
    HeldFolders::Place at = held_.place_of(path);
    if (!at.error.ok()) return at.error;
    int removed = at.folder.held() ? ::unlinkat(fd_of(at), std::string(at.name).c_str(), flags)
                  : flags ? ::rmdir(path.c_str())
                          : ::unlink(path.c_str());
    if (removed != 0) return from_errno(errno, path);
    return {};
  }

  // Declared before held_, which is constructed with it, and so also destroyed after it.
  PosixOpener opener_;
  HeldFolders held_;
};

}  // namespace

std::unique_ptr<HeldFolders::Opener> make_native_opener() { return std::make_unique<PosixOpener>(); }

std::unique_ptr<FileSystem> make_native_file_system() { return std::make_unique<PosixFileSystem>(); }

}  // namespace zeq::zip

#endif  // _WIN32
