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
#include <unordered_map>
#include <vector>

#include "platform/zip/file_system.h"

namespace zeq::zip {

namespace {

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
  PosixReadableFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~PosixReadableFile() override { ::close(fd_); }

  std::uint64_t size() const override { return size_; }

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
  for (int field : {time.month, time.day, time.hour, time.minute, time.second}) {
    key = (key << 8) | static_cast<std::uint8_t>(field);
  }
  std::lock_guard<std::mutex> lock(converting);
  auto found = converted.find(key);
  if (found != converted.end()) return found->second;
  std::tm local{};
  local.tm_year = time.year - 1900;
  local.tm_mon = time.month - 1;
  local.tm_mday = time.day;
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  local.tm_sec = time.second;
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

  FsResult set_time(const FileTime& time) override {
    std::time_t seconds;
    if (time.utc_seconds) {
      seconds = static_cast<std::time_t>(*time.utc_seconds);
    } else {
      seconds = local_seconds(time);
      if (seconds == static_cast<std::time_t>(-1)) return {FsStatus::failed, "time out of range"};
    }
    struct timespec times[2];
    times[0].tv_sec = seconds;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    if (::futimens(fd_, times) != 0) return from_errno(errno, "set time");
    return {};
  }

  FsResult close() override {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return from_errno(errno, "close");
    return {};
  }

 private:
  int fd_;
};

// The folder a path is in and its last name: "/a/b/c" gives "/a/b" and "c".
std::pair<std::string, std::string> split_last(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

class PosixFileSystem : public FileSystem {
 public:
  ~PosixFileSystem() override { release_folders(); }

  FsResult open_for_reading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    // Without waiting: opening a FIFO for reading would wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return from_errno(errno, path);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return {FsStatus::failed, path + ": not a regular file"};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    file = std::make_unique<PosixReadableFile>(fd, static_cast<std::uint64_t>(st.st_size));
    return {};
  }

  bool exists(const std::string& path) override {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }

  bool is_folder(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  NodeKind kind_of(const std::string& path) override {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return NodeKind::missing;
    if (S_ISLNK(st.st_mode)) return NodeKind::file_link;  // rename replaces the link itself
    return S_ISDIR(st.st_mode) ? NodeKind::folder : NodeKind::file;
  }

  FsResult hold_folder(const std::string& path) override {
    auto [parent, name] = split_last(path);
    int parent_fd = held(parent);
    int fd = parent_fd >= 0 && !name.empty()
                 ? ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                 : ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      int error = errno;
      if (error == ELOOP || error == ENOTDIR) return {FsStatus::failed, path + ": not a plain folder"};
      return from_errno(error, path);
    }
    std::lock_guard<std::mutex> lock(holding_);
    auto [it, added] = held_.try_emplace(path, fd);
    if (!added) ::close(fd);
    return {};
  }

  void release_folders() override {
    std::lock_guard<std::mutex> lock(holding_);
    for (auto& [path, fd] : held_) ::close(fd);
    held_.clear();
  }

  FsResult create_folder(const std::string& path) override {
    auto [parent, name] = split_last(path);
    int parent_fd = held(parent);
    int made = parent_fd >= 0 ? ::mkdirat(parent_fd, name.c_str(), 0777) : ::mkdir(path.c_str(), 0777);
    if (made == 0) return {};
    int error = errno;
    if (error == EEXIST) {
      if (kind_of(path) == NodeKind::folder) return {FsStatus::exists, {}};
      return {FsStatus::failed, path + ": a file holds the name"};
    }
    return from_errno(error, path);
  }

  FsResult create_new_file(const std::string& path, std::unique_ptr<WritableFile>& file) override {
    auto [parent, name] = split_last(path);
    int parent_fd = held(parent);
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int fd = parent_fd >= 0 ? ::openat(parent_fd, name.c_str(), flags, 0666) : ::open(path.c_str(), flags, 0666);
    if (fd < 0) return from_errno(errno, path);
    file = std::make_unique<PosixWritableFile>(fd);
    return {};
  }

  FsResult rename_over(const std::string& from, const std::string& to) override {
    auto [from_parent, from_name] = split_last(from);
    auto [to_parent, to_name] = split_last(to);
    int from_fd = held(from_parent), to_fd = held(to_parent);
    int moved = from_fd >= 0 && to_fd >= 0 ? ::renameat(from_fd, from_name.c_str(), to_fd, to_name.c_str())
                                           : ::rename(from.c_str(), to.c_str());
    if (moved != 0) return from_errno(errno, to);
    return {};
  }

  FsResult remove_file(const std::string& path) override {
    auto [parent, name] = split_last(path);
    int parent_fd = held(parent);
    int removed = parent_fd >= 0 ? ::unlinkat(parent_fd, name.c_str(), 0) : ::unlink(path.c_str());
    if (removed != 0) return from_errno(errno, path);
    return {};
  }

  FsResult remove_empty_folder(const std::string& path) override {
    auto [parent, name] = split_last(path);
    int parent_fd = held(parent);
    int removed = parent_fd >= 0 ? ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) : ::rmdir(path.c_str());
    if (removed != 0) return from_errno(errno, path);
    return {};
  }

  std::optional<std::uint64_t> free_space(const std::string& path) override {
    std::string at = path.empty() ? std::string(".") : path;
    while (true) {
      struct statvfs fs;
      if (::statvfs(at.c_str(), &fs) == 0) {
        return static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
      }
      // Not there yet: ask the folder above it.
      while (at.size() > 1 && at.back() == '/') at.pop_back();
      auto slash = at.rfind('/');
      std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : at.substr(0, slash);
      if (parent == at) return std::nullopt;
      at = parent;
    }
  }

 private:
  // The descriptor of a held folder, or -1.
  int held(const std::string& path) {
    std::lock_guard<std::mutex> lock(holding_);
    auto found = held_.find(path);
    return found == held_.end() ? -1 : found->second;
  }

  std::mutex holding_;
  std::unordered_map<std::string, int> held_;
};

}  // namespace

std::unique_ptr<FileSystem> make_native_file_system() { return std::make_unique<PosixFileSystem>(); }

}  // namespace zeq::zip

#endif  // _WIN32
