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

class PosixFileSystem : public FileSystem {
 public:
  FsResult open_for_reading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return from_errno(errno, path);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return {FsStatus::failed, path + ": not a regular file"};
    }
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

  FsResult create_folder(const std::string& path) override {
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    int error = errno;
    if (error == EEXIST) {
      if (is_folder(path)) return {FsStatus::exists, {}};
      return {FsStatus::failed, path + ": a file holds the name"};
    }
    return from_errno(error, path);
  }

  FsResult create_new_file(const std::string& path, std::unique_ptr<WritableFile>& file) override {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return from_errno(errno, path);
    file = std::make_unique<PosixWritableFile>(fd);
    return {};
  }

  FsResult rename_over(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return from_errno(errno, to);
    return {};
  }

  FsResult remove_file(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return from_errno(errno, path);
    return {};
  }

  FsResult remove_empty_folder(const std::string& path) override {
    if (::rmdir(path.c_str()) != 0) return from_errno(errno, path);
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
};

}  // namespace

std::unique_ptr<FileSystem> make_native_file_system() { return std::make_unique<PosixFileSystem>(); }

}  // namespace zeq::zip

#endif  // _WIN32
