#include "platform/zip/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <span>

#include "platform/zip/archive_reader.h"

namespace zeq::zip {

namespace {

struct Piece {
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

}  // namespace

// One archive of the plan: its end, then its data from the start up to its end, in pieces; the
// pieces the extraction has read past are given back.
struct ReadAheadFileSystem::Archive {
  enum class State { waiting, reading, read, unreadable };

  std::string path;
  State state = State::waiting;
  bool dropped = false;  // its extraction is over, or a later one began
  std::uint64_t size = 0;
  std::uint64_t end_start = 0;  // the end is [end_start, size), the data [0, end_start)
  std::vector<std::uint8_t> end;
  std::size_t end_read = 0;
  std::deque<Piece> pieces;      // contiguous, up to data_read
  std::uint64_t data_read = 0;   // the data is read up to here
};

// An archive opened by an extraction: what was read ahead of it, and the file itself for the rest.
class ReadAheadFileSystem::AheadFile : public ReadableFile {
 public:
  AheadFile(ReadAheadFileSystem& owner, std::shared_ptr<Archive> archive, std::unique_ptr<ReadableFile> file)
      : owner_(owner), archive_(std::move(archive)), file_(std::move(file)) {}
  ~AheadFile() override {
    Lock lock(owner_.mutex_);
    owner_.drop(*archive_);
  }

  std::uint64_t size() const override { return file_->size(); }

  FsResult read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) override {
    {
      Lock lock(owner_.mutex_);
      got = owner_.take(*archive_, offset, buffer);
      // What was read ahead of a file that has changed size since is not its bytes.
      if (archive_->state != Archive::State::waiting && archive_->size != file_->size()) {
        owner_.drop(*archive_);
        got = 0;
      }
    }
    if (got > 0) return {};
    return file_->read_at(offset, buffer, got);
  }

 private:
  ReadAheadFileSystem& owner_;
  std::shared_ptr<Archive> archive_;
  std::unique_ptr<ReadableFile> file_;
};

// The mutex let go for the length of a read of the drive.
class Unlocked {
 public:
  explicit Unlocked(Mutex& mutex) : mutex_(mutex) { mutex_.unlock(); }
  ~Unlocked() { mutex_.lock(); }
  Unlocked(const Unlocked&) = delete;
  Unlocked& operator=(const Unlocked&) = delete;

 private:
  Mutex& mutex_;
};

ReadAheadFileSystem::ReadAheadFileSystem(FileSystem& inner, std::size_t budget)
    : inner_(inner), budget_(std::max(budget, end_bytes + piece_bytes)) {}

ReadAheadFileSystem::~ReadAheadFileSystem() { stop(); }

void ReadAheadFileSystem::read_ahead(const std::vector<std::string>& archives) {
  stop();
  Lock lock(mutex_);
  for (const std::string& path : archives) {
    plan_.push_back(std::make_shared<Archive>());
    plan_.back()->path = path;
  }
  stopping_ = false;
  thread_ = std::make_unique<Thread>();
  // Without a thread nothing is read ahead: each archive is read by its extraction.
  if (!thread_->start([this] { read_all(); })) {
    thread_.reset();
    plan_.clear();
  }
}

void ReadAheadFileSystem::stop() {
  {
    Lock lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  if (thread_) thread_->join();
  thread_.reset();
  Lock lock(mutex_);
  for (auto& archive : plan_) drop(*archive);
  plan_.clear();
  reading_ = extracting_ = 0;
}

std::size_t ReadAheadFileSystem::held_bytes() {
  Lock lock(mutex_);
  return held_;
}

void ReadAheadFileSystem::drop(Archive& archive) {
  archive.dropped = true;
  held_ -= archive.end.size();
  for (const Piece& piece : archive.pieces) held_ -= piece.bytes.size();
  archive.end = {};
  archive.end_read = 0;
  archive.pieces.clear();
  changed_.notify_all();
}

bool ReadAheadFileSystem::wait_for_room(Archive& archive, std::size_t bytes) {
  while (held_ + bytes > budget_ && !archive.dropped && !stopping_) changed_.wait(mutex_);
  return !archive.dropped && !stopping_;
}

void ReadAheadFileSystem::read_all() {
  Lock lock(mutex_);
  while (!stopping_ && reading_ < plan_.size()) {
    std::shared_ptr<Archive> archive = plan_[reading_];
    if (!archive->dropped) {
      std::unique_ptr<ReadableFile> file;
      bool opened = false;
      {
        Unlocked unlocked(mutex_);
        opened = inner_.open_for_reading(archive->path, file).ok() && file;
      }
      bool whole = false;
      if (opened) {
        archive->size = file->size();
        archive->end_start = archive->size > end_bytes ? archive->size - end_bytes : 0;
        archive->state = Archive::State::reading;
        changed_.notify_all();
        whole = read_archive(*archive, *file);
        Unlocked unlocked(mutex_);
        file.reset();
      }
      // Whatever could not be read ahead is read by the extraction from the file itself.
      archive->state = whole ? Archive::State::read : Archive::State::unreadable;
      changed_.notify_all();
    }
    ++reading_;
  }
}

bool ReadAheadFileSystem::read_archive(Archive& archive, ReadableFile& file) {
  const std::size_t end_size = static_cast<std::size_t>(archive.size - archive.end_start);
  if (!wait_for_room(archive, end_size)) return false;
  archive.end.resize(end_size);
  held_ += end_size;
  std::vector<std::uint8_t> buffer;
  while (archive.end_read < end_size) {
    const std::size_t at = archive.end_read;
    const std::size_t want = std::min(piece_bytes, end_size - at);
    buffer.resize(want);
    FsResult error;
    std::size_t have = 0;
    {
      Unlocked unlocked(mutex_);
      have = read_up_to(file, archive.end_start + at, buffer, error);
    }
    if (archive.dropped || stopping_ || have < want) return false;
    std::memcpy(archive.end.data() + at, buffer.data(), want);
    archive.end_read += want;
    changed_.notify_all();
  }
  while (archive.data_read < archive.end_start) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece_bytes, archive.end_start - archive.data_read));
    if (!wait_for_room(archive, want)) return false;
    held_ += want;
    Piece piece{archive.data_read, std::vector<std::uint8_t>(want)};
    FsResult error;
    std::size_t have = 0;
    {
      Unlocked unlocked(mutex_);
      have = read_up_to(file, piece.offset, piece.bytes, error);
    }
    if (archive.dropped || stopping_ || have < want) {
      held_ -= want;
      return false;
    }
    archive.pieces.push_back(std::move(piece));
    archive.data_read += want;
    changed_.notify_all();
  }
  return true;
}

std::size_t ReadAheadFileSystem::take(Archive& archive, std::uint64_t offset, std::span<std::uint8_t> out) {
  for (;;) {
    if (archive.dropped || stopping_) return 0;
    if (archive.state == Archive::State::waiting) {
      changed_.wait(mutex_);
      continue;
    }
    const bool reading = archive.state == Archive::State::reading;
    if (offset >= archive.size) return 0;
    if (offset >= archive.end_start) {
      const std::uint64_t at = offset - archive.end_start;
      if (at < archive.end_read) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), archive.end_read - at));
        std::memcpy(out.data(), archive.end.data() + at, count);
        return count;
      }
      // The end is read first: once the data is being read, the end is all there is of it.
      if (!reading || archive.data_read > 0 || archive.end_read == archive.end.size()) return 0;
      changed_.wait(mutex_);
      continue;
    }
    // The data: what lies before the offset is not read again.
    while (!archive.pieces.empty() &&
           archive.pieces.front().offset + archive.pieces.front().bytes.size() <= offset) {
      held_ -= archive.pieces.front().bytes.size();
      archive.pieces.pop_front();
      changed_.notify_all();
    }
    if (!archive.pieces.empty() && archive.pieces.front().offset <= offset) {
      const Piece& piece = archive.pieces.front();
      const std::size_t at = static_cast<std::size_t>(offset - piece.offset);
      const std::size_t count = std::min(out.size(), piece.bytes.size() - at);
      std::memcpy(out.data(), piece.bytes.data() + at, count);
      return count;
    }
    // Coming: waited for, unless it lies further than the budget reaches.
    if (reading && offset >= archive.data_read && offset - archive.data_read < budget_) {
      changed_.wait(mutex_);
      continue;
    }
    return 0;
  }
}

FsResult ReadAheadFileSystem::open_for_reading(const std::string& path, std::unique_ptr<ReadableFile>& file) {
  // Opened as ever first: a missing archive is reported as it stands now.
  std::unique_ptr<ReadableFile> own;
  FsResult opened = inner_.open_for_reading(path, own);
  if (!opened.ok()) return opened;
  Lock lock(mutex_);
  std::size_t place = extracting_;
  while (place < plan_.size() && plan_[place]->path != path) ++place;
  if (place == plan_.size()) {
    file = std::move(own);
    return {};
  }
  // The archives before it are not extracted any more.
  for (std::size_t i = 0; i < place; ++i) {
    if (!plan_[i]->dropped) drop(*plan_[i]);
  }
  extracting_ = place + 1;
  changed_.notify_all();
  file = std::make_unique<AheadFile>(*this, plan_[place], std::move(own));
  return {};
}

}  // namespace zeq::zip
