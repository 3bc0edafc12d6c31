#include "platform/zip/extraction.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/little_endian.h"
#include "platform/zip/archive_blocks.h"
#include "platform/zip/archive_index.h"
#include "platform/zip/decoding_workers.h"
#include "platform/zip/entry_decoder.h"
#include "platform/zip/entry_names.h"
#include "platform/zip/worker_threads.h"

namespace zeq::zip {

namespace {

// The archive is read in blocks of the size the decoder hands its output over in, so a stored
// piece is never larger than a decoded one.
constexpr std::size_t block_size = Inflater::output_piece;
// One thread decodes each piece as it is read: one block in hand and the next.
constexpr std::size_t single_thread_blocks = 2;
// With workers: enough read ahead for all of them to have files to decode.
constexpr std::size_t parallel_blocks = 48;
constexpr unsigned most_threads_chosen = 8;
constexpr unsigned most_threads = 64;
// Below this much compressed data, starting threads costs more than it saves.
constexpr std::uint64_t parallel_threshold = 1024 * 1024;
// While the calling thread waits for workers, it tells the observer this often.
constexpr unsigned progress_interval_ms = 25;
// File systems give whole clusters; counting each file so keeps the space check honest for
// archives of many small files.
constexpr std::uint64_t cluster_size = 4096;
constexpr int temporary_name_attempts = 10000;
constexpr std::uint16_t zip64_extra_id = 0x0001;
// "/~zeq" with twenty digits and ".tmp".
constexpr std::size_t longest_temporary = 30;

// An exception become a failure: out of memory, or one with no words of its own.
Outcome failure_of_exception(std::exception_ptr thrown, const std::string& entry) {
  Outcome o;
  o.kind = FailureKind::extraction_failed;
  o.reason = Reason::internal_error;
  try {
    std::rethrow_exception(thrown);
  } catch (const std::bad_alloc&) {
    o.reason = Reason::out_of_memory;
  } catch (...) {
  }
  try {
    o.entry = entry;
  } catch (...) {
  }
  return o;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// "~zeq", digits and ".tmp" in its last component, in any case.
bool has_temporary_form(std::string_view relative) {
  std::string last = folded_name(relative.substr(relative.rfind('/') + 1));
  if (last.size() <= 8 || !last.starts_with("~ZEQ") || !last.ends_with(".TMP")) return false;
  return std::all_of(last.begin() + 4, last.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}

// The folder a path below the target is in: "a/b/c" gives "a/b", "c" gives "" (the target).
std::string_view folder_of(std::string_view relative) {
  auto slash = relative.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
}

// The folder above a path ("" when there is none): "C:\Zeq\x" gives "C:\Zeq", "C:\Zeq" gives
// "C:\", "/a" gives "/".
std::string parent_of(std::string_view path) {
  while (path.size() > 1 && is_separator(path.back())) path.remove_suffix(1);
  if (path.size() == 3 && path[1] == ':' && is_separator(path[2])) return {};  // a drive's root
  auto at = path.find_last_of("/\\");
  if (at == std::string_view::npos) return {};
  if (at == 0) return std::string(path.substr(0, 1));
  std::string parent(path.substr(0, at));
  if (parent.size() == 2 && parent[1] == ':') parent.push_back(path[at]);
  return parent;
}

// The target without trailing separators, except where they make the root ("/" or "C:\").
std::string clean_target(std::string_view target) {
  std::string out(target);
  while (out.size() > 1 && is_separator(out.back()) && !(out.size() == 3 && out[1] == ':')) out.pop_back();
  return out;
}

// The folders below the target that the archive's names go through, each by the folder above it
// and its one name (a part of an entry's path, never copied): finding a folder costs its name,
// however deep it lies.
class FolderTree {
 public:
  static constexpr std::uint32_t target = 0;
  struct Folder {
    bool looked_at = false;                 // phase one looked at it on the disk...
    NodeKind on_disk = NodeKind::missing;  // ...and found this
    bool known = false;                     // made, or found and held, while extracting
  };

  FolderTree() : folders_(1) {}
  // The folder `name` in `parent`, added when it is new.
  std::uint32_t child(std::uint32_t parent, std::string_view name) {
    auto [it, added] = children_.try_emplace(Key{parent, name}, static_cast<std::uint32_t>(folders_.size()));
    if (added) folders_.emplace_back();
    return it->second;
  }
  Folder& operator[](std::uint32_t folder) { return folders_[folder]; }

 private:
  struct Key {
    std::uint32_t parent;
    std::string_view name;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<std::string_view>()(key.name) ^ (std::size_t(key.parent) * 0x9E3779B97F4A7C15ull);
    }
  };
  std::vector<Folder> folders_;
  std::unordered_map<Key, std::uint32_t, KeyHash> children_;
};

// Goes down the folders of one path after another ("a/b/c": a, a/b, a/b/c), handing each to a
// visitor until it says stop. A path that begins as the one before resumes at the last folder
// they share (visited again), so archives that go deeper entry by entry cost the length of their
// names, not a walk from the target each time. Visiting a folder again must give what it gave.
class FolderWalk {
 public:
  explicit FolderWalk(FolderTree& tree) : tree_(tree) {}

  // True when every folder was visited and none said stop. `path` must live as long as this.
  template <typename Visit>
  bool walk(std::string_view path, Visit visit) {
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(path.begin(), path.begin() + std::min(path.size(), last_.size()), last_.begin()).first -
        path.begin());
    std::size_t shared = static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), same) - ends_.begin());
    if (shared > 0 && ends_[shared - 1] < path.size() && path[ends_[shared - 1]] != '/') --shared;
    folders_.resize(shared);
    ends_.resize(shared);
    last_ = path;
    std::uint32_t above = FolderTree::target;
    std::size_t start = 0;
    if (shared > 0) {
      above = folders_.back();
      start = ends_.back() + 1;
      if (!visit(above, path.substr(0, ends_.back()))) return false;
    }
    while (start < path.size()) {
      const std::size_t end = std::min(path.find('/', start), path.size());
      above = tree_.child(above, path.substr(start, end - start));
      folders_.push_back(above);
      ends_.push_back(end);
      if (!visit(above, path.substr(0, end))) return false;
      start = end + 1;
    }
    return true;
  }

 private:
  FolderTree& tree_;
  std::string_view last_;
  std::vector<std::uint32_t> folders_;  // the folders of last_ visited, from the top
  std::vector<std::size_t> ends_;       // where each one's name ends in last_
};

// Writes a file's decoded bytes and counts them for the progress; gives up as soon as an earlier
// entry has failed.
class FileOutput : public EntryDecoder::Output {
 public:
  FileOutput(WritableFile& file, std::atomic<std::uint64_t>& written, ExtractionObserver* observer,
             const FirstFailure& failure, std::size_t index)
      : file_(file), written_(written), observer_(observer), failure_(failure), index_(index) {}

  bool write(std::span<const std::uint8_t> bytes) override {
    if (failure_.after(index_)) return false;
    FsResult r = file_.write(bytes);
    if (!r.ok()) {
      error_ = r;
      return false;
    }
    std::uint64_t total = written_ += bytes.size();
    if (observer_) observer_->bytes_done(total);
    return true;
  }
  const FsResult& error() const { return error_; }

 private:
  WritableFile& file_;
  std::atomic<std::uint64_t>& written_;
  ExtractionObserver* observer_;  // with one thread only: workers never call it
  const FirstFailure& failure_;
  std::size_t index_;
  FsResult error_;
};

// With one thread: the entry's data straight from the reader, block by block.
class DirectInput : public EntryDecoder::Input {
 public:
  DirectInput(BlockReader& reader, BlockPool& pool, Job& job, std::uint64_t at)
      : reader_(reader), pool_(pool), job_(job), at_(at), left_(job.entry_size) {}
  ~DirectInput() override { give_back(); }

  std::span<const std::uint8_t> next() override {
    give_back();
    if (left_ == 0) return {};
    std::optional<Piece> piece =
        reader_.piece(at_, static_cast<std::size_t>(std::min<std::uint64_t>(left_, block_size)));
    if (!piece) {
      job_.read_failed = true;
      job_.read_detail = reader_.error().detail;
      return {};
    }
    held_ = *piece;
    at_ += held_.bytes.size();
    left_ -= held_.bytes.size();
    return held_.bytes;
  }

 private:
  void give_back() {
    if (held_.block) pool_.give_back(held_.block);
    held_ = {};
  }

  BlockReader& reader_;
  BlockPool& pool_;
  Job& job_;
  std::uint64_t at_;
  std::uint64_t left_;
  Piece held_;
};

class Extraction : public DecodingWorkers::Runner {
 public:
  Extraction(std::string_view archive, std::string_view target, FileSystem& fs, ExtractionObserver& observer,
             const ExtractionOptions& options)
      : archive_(archive), target_(clean_target(target)), fs_(fs), observer_(observer), options_(options) {}

  Outcome run() {
    std::unique_ptr<ReadableFile> file;
    FsResult opened = fs_.open_for_reading(archive_, file);
    if (!opened.ok()) {
      return failed(FailureKind::archive_missing,
                     opened.status == FsStatus::not_found ? Reason::not_found : Reason::cannot_open, {},
                     opened.detail);
    }
    // Kept to the end: the folders made are named by the entries' paths, for the clean-up too.
    ArchiveIndex& index = index_;
    if (Outcome o = read_index(*file, index); !o.ok()) return o;
    observer_.archive_started(archive_, index.total_bytes, index.entries.size());

    std::uint64_t needed = 0, data_bytes = 0;
    std::size_t files = 0;
    for (const Entry& entry : index.entries) {
      if (entry.folder) continue;
      needed += (entry.uncompressed_size + cluster_size - 1) / cluster_size * cluster_size;
      data_bytes += entry.compressed_size;
      ++files;
    }
    if (auto free = fs_.free_space(target_); free && *free < needed) {
      Outcome o = failed(FailureKind::disk_full, Reason::not_enough_space, {});
      o.needed_bytes = needed;
      o.free_bytes = *free;
      return o;
    }

    // Everything the names and the disk decide is found before the first folder or file is made.
    if (Outcome o = check_target(index); !o.ok()) {
      fs_.release_folders();
      return o;
    }
    // Only a name of a temporary's form can meet one of ours.
    for (const Entry& entry : index.entries) {
      if (has_temporary_form(entry.relative)) taken_names_.insert(folded_name(entry.relative));
    }
    jobs_.reserve(files);
    Outcome o = extract_all(*file, index, decoding_threads(options_, files, data_bytes));
    if (o.ok()) o = put_in_place();
    workers_.reset();
    if (!o.ok()) clean_up();
    fs_.release_folders();
    return o;
  }

  // After an exception: the workers stopped and every temporary and new folder removed.
  void abandon() {
    // A worker may wait for the rest of a file the calling thread no longer reads.
    if (workers_) {
      for (const auto& job : jobs_) workers_->end_input(*job);
    }
    workers_.reset();
    clean_up();
    fs_.release_folders();
  }

  // On a worker, or on the calling thread with one thread. Nothing thrown leaves a worker: it
  // becomes the job's failure.
  void run(Job& job, EntryDecoder& decoder, EntryDecoder::Input& input) override {
    try {
      decode(job, decoder, input);
    } catch (...) {
      job.outcome = failure_of_exception(std::current_exception(), job.entry->name);
      failure_.mark(job.index);
      if (workers_) workers_->wake();
    }
  }

  void decode(Job& job, EntryDecoder& decoder, EntryDecoder::Input& input) {
    const Entry& entry = *job.entry;
    if (failure_.after(job.index)) {
      job.cancelled = true;
      return;
    }
    Outcome o;
    std::unique_ptr<WritableFile> file;
    o = create_temporary(entry, job.temporary, file);
    if (o.ok()) {
      FileOutput output(*file, written_, workers_ ? nullptr : &observer_, failure_, job.index);
      EntryDecoder::Result result = decoder.decode(entry, input, output);
      if (result.status == EntryDecoder::Status::damaged) {
        o = failed(FailureKind::archive_damaged, result.reason, entry.name);
      } else if (result.status == EntryDecoder::Status::stopped) {
        o = write_failure(output.error(), entry.name);
      } else {
        // A time that cannot be set leaves the time of extraction; not worth failing for.
        if (auto time = entry.time()) file->set_time(*time);
        FsResult closed = file->close();
        if (!closed.ok()) o = write_failure(closed, entry.name);
      }
    }
    if (failure_.after(job.index)) {
      job.cancelled = true;
      return;
    }
    if (!o.ok()) {
      job.outcome = std::move(o);
      failure_.mark(job.index);
      if (workers_) workers_->wake();
    }
  }

 private:
  std::string path_of(std::string_view relative) const {
    if (relative.empty()) return target_;
    std::string out = target_;
    if (!is_separator(out.back())) out.push_back('/');
    out.append(relative);
    return out;
  }

  // Phase one: every folder on the way to each name that is already on the disk is a plain
  // folder (never a link or junction, which would lead the writes elsewhere), no file stands
  // where the archive has a folder nor a folder where it has a file, and every path fits what
  // Windows can hold. The folders found are held until the end, so that the files are made in the
  // very folders checked wherever the system allows it.
  Outcome check_target(const ArchiveIndex& index) {
    auto refuse = [](Reason reason, std::string path) {
      return failed(FailureKind::target_refused, reason, std::move(path));
    };
    // Each folder once, by its path below the target.
    auto check_folder = [&](FolderTree::Folder& folder, std::string_view relative) -> std::optional<Outcome> {
      if (folder.looked_at) return std::nullopt;
      folder.looked_at = true;
      std::string path = path_of(relative);
      folder.on_disk = fs_.kind_of(path);
      switch (folder.on_disk) {
        case NodeKind::folder: {
          FsResult held = fs_.hold_folder(path);
          if (!held.ok()) return refuse(Reason::link_on_the_way, path);
          return std::nullopt;
        }
        case NodeKind::missing: return std::nullopt;
        case NodeKind::file: return refuse(Reason::file_where_folder_goes, path);
        default: return refuse(Reason::link_on_the_way, path);
      }
    };
    // The target itself is the caller's choice, as are the folders above it: a link there (or a
    // drive mounted there) is followed. Only a file in its place stops the extraction.
    NodeKind target_kind = fs_.kind_of(target_);
    if (target_kind == NodeKind::folder) {
      fs_.hold_folder(target_);
    } else if (target_kind != NodeKind::missing && !fs_.is_folder(target_)) {
      return refuse(Reason::file_where_folder_goes, target_);
    }
    const std::size_t target_length = windows_length(target_) + 1;
    FolderWalk walk(folders_);
    for (const Entry& entry : index.entries) {
      // A temporary goes beside each file: its name must fit too.
      std::size_t length = target_length + windows_length(entry.relative) + (entry.folder ? 0 : longest_temporary);
      if (length > longest_path) return failed(FailureKind::entry_refused, Reason::name_too_long, entry.name);
      if (target_kind == NodeKind::missing) continue;
      const std::string_view relative = entry.relative;
      std::optional<Outcome> refusal;
      const std::string_view folders = entry.folder ? relative : folder_of(relative);
      const bool reached = walk.walk(folders, [&](std::uint32_t at, std::string_view prefix) {
        refusal = check_folder(folders_[at], prefix);
        // Below a folder not there yet, nothing is.
        return !refusal && folders_[at].on_disk != NodeKind::missing;
      });
      if (refusal) return *refusal;
      if (reached && !entry.folder) {
        std::string path = path_of(relative);
        NodeKind kind = fs_.kind_of(path);
        // A link where a file goes is replaced, not followed; a folder (or a link standing for
        // one, which Windows cannot replace by a file) stays in the way.
        if (kind == NodeKind::folder || kind == NodeKind::folder_link) {
          return refuse(Reason::folder_where_file_goes, path);
        }
      }
    }
    return {};
  }

  // The target and the folders above it that are missing, made and remembered. The target and
  // above are the caller's: a link there is followed.
  Outcome make_target() {
    std::vector<std::string> missing;
    for (std::string at = target_; !at.empty() && !known_above_.count(at); at = parent_of(at)) {
      if (fs_.is_folder(at)) {
        known_above_.insert(at);
        break;
      }
      missing.push_back(at);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      FsResult r = fs_.create_folder(*it);
      if (r.status == FsStatus::ok) {
        created_above_.push_back(*it);
        // Ours now: held like those found, so that nothing can take its place meanwhile.
        if (!fs_.hold_folder(*it).ok()) return failed(FailureKind::target_refused, Reason::link_on_the_way, *it);
      } else if (r.status != FsStatus::exists) {
        return failed(r.status == FsStatus::disk_full ? FailureKind::disk_full : FailureKind::write_failed,
                       r.status == FsStatus::disk_full ? Reason::no_space_left : Reason::cannot_create_folder, *it,
                       r.detail);
      }
      known_above_.insert(*it);
    }
    return {};
  }

  // Creates a folder below the target (by its path there, a part of an entry's) and those above
  // it that are missing, remembering what it made. Each is made in the folder above it, then held:
  // one that appeared since phase one is found as it is made (a folder is held as it is, a file or
  // a link refuses the archive). Each folder on the way is found by its one name.
  Outcome make_folders(std::string_view folder, std::string_view name) {
    if (folder.empty()) return make_target();
    Outcome o;
    // Known folders are known with every folder above them: the first one that is not is where
    // making starts, after the target when it is the top one.
    making_.walk(folder, [&](std::uint32_t at, std::string_view relative) {
      if (folders_[at].known) return true;
      if (relative.find('/') == std::string_view::npos) o = make_target();
      if (o.ok()) o = make_folder(at, relative, name);
      return o.ok();
    });
    return o;
  }

  // One folder below the target, the one above it known.
  Outcome make_folder(std::uint32_t folder, std::string_view relative, std::string_view name) {
    std::string path = path_of(relative);
    FsResult r = fs_.create_folder(path);
    if (r.status == FsStatus::ok) {
      created_folders_.push_back(relative);
    } else if (r.status != FsStatus::exists) {
      NodeKind kind = fs_.kind_of(path);
      if (kind == NodeKind::file) return failed(FailureKind::target_refused, Reason::file_where_folder_goes, path);
      if (kind != NodeKind::missing) return failed(FailureKind::target_refused, Reason::link_on_the_way, path);
      return failed(r.status == FsStatus::disk_full ? FailureKind::disk_full : FailureKind::write_failed,
                     r.status == FsStatus::disk_full ? Reason::no_space_left : Reason::cannot_create_folder,
                     std::string(name), r.detail);
    }
    if (!fs_.hold_folder(path).ok()) return failed(FailureKind::target_refused, Reason::link_on_the_way, path);
    folders_[folder].known = true;
    return {};
  }

  // While the calling thread waits: the bytes written so far, even when they have not changed,
  // as the observer keeps its window alive from these calls.
  void report_progress(bool even_unchanged) {
    std::uint64_t done = written_.load();
    if (!even_unchanged && done == reported_) return;
    reported_ = done;
    observer_.bytes_done(done);
  }

  Outcome extract_all(ReadableFile& file, const ArchiveIndex& index, unsigned threads) {
    if (Outcome o = make_target(); !o.ok()) return o;
    data_end_ = index.data_end;
    BlockPool pool(block_size, threads > 1 ? parallel_blocks : single_thread_blocks);
    if (threads > 1) {
      workers_ = std::make_unique<DecodingWorkers>(threads, pool, *this, failure_);
      if (workers_->started() == 0) workers_.reset();
    }
    std::size_t current = 0;
    // The reader waits for blocks only while workers hold them all; it gives up once an entry
    // before the one it reads has failed.
    BlockReader reader(file, pool, [&] {
      report_progress(true);
      return !failure_.after(current);
    });
    std::unique_ptr<EntryDecoder> decoder;
    if (!workers_) decoder = std::make_unique<EntryDecoder>();

    std::optional<std::pair<std::size_t, Outcome>> reader_failure;
    for (current = 0; current < index.entries.size() && !failure_.after(current); ++current) {
      const Entry& entry = index.entries[current];
      if (workers_) report_progress(false);
      observer_.entry_started(entry.name);
      bool zip64_local = false;
      std::uint64_t data_start = 0;
      Outcome o = check_local_header(reader, entry, zip64_local, data_start);
      if (o.ok()) {
        o = make_folders(entry.folder ? std::string_view(entry.relative) : folder_of(entry.relative), entry.name);
      }
      if (!o.ok()) {
        reader_failure.emplace(current, std::move(o));
        failure_.mark(current);
        break;
      }
      if (entry.folder) continue;

      jobs_.push_back(std::make_unique<Job>());
      Job& job = *jobs_.back();
      job.index = current;
      job.entry = &entry;
      job.entry_size = entry.compressed_size;
      if (workers_) {
        workers_->submit(job);
        feed(reader, job, data_start);
        workers_->end_input(job);
      } else {
        DirectInput input(reader, pool, job, data_start);
        run(job, *decoder, input);
      }
      if (job.read_failed) {
        failure_.mark(current);
        break;
      }
      if ((entry.flags & flag_data_descriptor) && !failure_.after(current) &&
          !data_descriptor_matches(reader, entry, zip64_local, data_start + entry.compressed_size)) {
        job.descriptor_outcome = failed(FailureKind::archive_damaged, Reason::bad_data_descriptor, entry.name);
        failure_.mark(current);
        if (workers_) workers_->wake();
      }
    }
    if (workers_) {
      while (!workers_->all_done()) {
        workers_->wait(progress_interval_ms);
        report_progress(true);
      }
      report_progress(false);
    }
    return first_outcome(reader_failure);
  }

  // Hands the entry's data to its job as the blocks are read.
  void feed(BlockReader& reader, Job& job, std::uint64_t at) {
    std::uint64_t left = job.entry_size;
    while (left > 0 && failure_.first() > job.index) {
      std::optional<Piece> piece =
          reader.piece(at, static_cast<std::size_t>(std::min<std::uint64_t>(left, block_size)));
      if (!piece) {
        if (!failure_.after(job.index)) {
          job.read_failed = true;
          job.read_detail = reader.error().detail;
        }
        return;
      }
      at += piece->bytes.size();
      left -= piece->bytes.size();
      workers_->add_piece(job, *piece);
    }
  }

  // The failure of the first entry that failed, as one thread would have found it: the
  // decoder's before a data descriptor's; a failed read before either.
  Outcome first_outcome(const std::optional<std::pair<std::size_t, Outcome>>& reader_failure) {
    for (const auto& job : jobs_) {
      if (reader_failure && job->index > reader_failure->first) break;
      if (job->cancelled) continue;
      if (job->read_failed) {
        return failed(FailureKind::archive_damaged, Reason::read_failed, job->entry->name, job->read_detail);
      }
      if (!job->outcome.ok()) return job->outcome.get();
      if (!job->descriptor_outcome.ok()) return job->descriptor_outcome.get();
    }
    if (reader_failure) return reader_failure->second;
    return {};
  }

  // The local header must say what the index says; the index has already placed the entry.
  Outcome check_local_header(BlockReader& reader, const Entry& entry, bool& zip64_local, std::uint64_t& data_start) {
    auto damaged = [&](Reason reason) { return failed(FailureKind::archive_damaged, reason, entry.name); };
    auto unreadable = [&] {
      return failed(FailureKind::archive_damaged, Reason::read_failed, entry.name, reader.error().detail);
    };
    std::array<std::uint8_t, local_header_size> header{};
    if (!reader.read(entry.local_offset, header)) return unreadable();
    if (le::u32_at(header, 0) != local_header_signature) return damaged(Reason::bad_local_header);
    std::uint16_t flags = le::u16_at(header, 6), method = le::u16_at(header, 8);
    std::uint32_t crc = le::u32_at(header, 14);
    std::uint64_t compressed = le::u32_at(header, 18), uncompressed = le::u32_at(header, 22);
    std::size_t name_length = le::u16_at(header, 26), extra_length = le::u16_at(header, 28);
    local_.resize(name_length + extra_length);
    if (!reader.read(entry.local_offset + local_header_size, local_)) return unreadable();
    std::span<const std::uint8_t> extra = std::span<const std::uint8_t>(local_).subspan(name_length);
    zip64_local = !find_extra_field(extra, zip64_extra_id).empty();
    if (!apply_zip64_extra(extra, uncompressed, compressed, nullptr, nullptr)) {
      return damaged(Reason::bad_local_header);
    }

    std::string_view local_name(reinterpret_cast<const char*>(local_.data()), name_length);
    bool descriptor = (entry.flags & flag_data_descriptor) != 0;
    if (!entry.raw_name_is(local_name) || method != entry.method ||
        (flags & (flag_encrypted | flag_data_descriptor)) != (entry.flags & (flag_encrypted | flag_data_descriptor))) {
      return damaged(Reason::local_header_mismatch);
    }
    // With a data descriptor the local header may leave the values at zero.
    auto agrees = [&](std::uint64_t local, std::uint64_t central) {
      return local == central || (descriptor && local == 0);
    };
    if (!agrees(crc, entry.crc) || !agrees(compressed, entry.compressed_size) ||
        !agrees(uncompressed, entry.uncompressed_size)) {
      return damaged(Reason::local_header_mismatch);
    }
    data_start = entry.local_offset + local_header_size + name_length + extra_length;
    std::uint64_t after = descriptor ? 12 : 0;
    if (data_start > entry.data_limit || entry.data_limit - data_start < entry.compressed_size + after) {
      return damaged(entry.data_limit == data_end_ ? Reason::size_beyond_archive : Reason::overlapping_entries);
    }
    return {};
  }

  // A data descriptor follows the data: with or without its signature, with 32- or 64-bit
  // sizes. Whichever form matches the index is the one the writer used.
  bool data_descriptor_matches(BlockReader& reader, const Entry& entry, bool zip64_local, std::uint64_t at) {
    std::array<std::uint8_t, 24> bytes{};
    std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(24, entry.data_limit - at));
    if (!reader.read(at, std::span<std::uint8_t>(bytes).first(available))) return false;
    auto matches = [&](std::size_t offset, bool wide) {
      std::size_t need = offset + (wide ? 20 : 12);
      if (need > available) return false;
      std::uint64_t compressed = wide ? le::u64_at(bytes, offset + 4) : le::u32_at(bytes, offset + 4);
      std::uint64_t uncompressed = wide ? le::u64_at(bytes, offset + 12) : le::u32_at(bytes, offset + 8);
      return le::u32_at(bytes, offset) == entry.crc && compressed == entry.compressed_size &&
             uncompressed == entry.uncompressed_size;
    };
    bool signed_form = le::u32_at(bytes, 0) == data_descriptor_signature;
    for (bool wide : {zip64_local, !zip64_local}) {
      if (signed_form && matches(4, wide)) return true;
      if (matches(0, wide)) return true;
    }
    return false;
  }

  // Thread-safe: workers make their files' temporaries at the same time.
  Outcome create_temporary(const Entry& entry, std::string& temporary, std::unique_ptr<WritableFile>& file) {
    auto slash = entry.relative.rfind('/');
    std::string folder_relative = slash == std::string::npos ? std::string() : entry.relative.substr(0, slash);
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
      std::string name = "~zeq" + std::to_string(temporary_counter_++) + ".tmp";
      std::string relative = folder_relative.empty() ? name : folder_relative + "/" + name;
      // Never a name the archive itself uses: its file would later replace our temporary.
      if (taken_names_.count(folded_name(relative))) continue;
      std::string path = path_of(relative);
      FsResult r = fs_.create_new_file(path, file);
      if (r.ok()) {
        temporary = path;
        return {};
      }
      if (r.status == FsStatus::exists) continue;
      return write_failure(r, entry.name);
    }
    return failed(FailureKind::write_failed, Reason::cannot_write, entry.name, "no free temporary name");
  }

  static Outcome write_failure(const FsResult& r, const std::string& name) {
    if (r.status == FsStatus::disk_full) return failed(FailureKind::disk_full, Reason::no_space_left, name, r.detail);
    return failed(FailureKind::write_failed, Reason::cannot_write, name, r.detail);
  }

  // Every file is complete and checked: each replaces its real name now. With workers they
  // share the renames until one fails; then the calling thread goes on in archive order, from
  // the first file not in place, and asks about a file in use.
  Outcome put_in_place() {
    std::vector<std::string> placing;
    for (const auto& job : jobs_) placing.push_back(path_of(job->entry->relative));
    if (FsResult r = fs_.before_placing(placing); !r.ok()) {
      return failed(FailureKind::write_failed, Reason::cannot_replace, jobs_.empty() ? std::string() : jobs_[0]->entry->name,
                     r.detail);
    }
    if (workers_ && jobs_.size() > 1) {
      std::atomic<std::size_t> next{0};
      std::atomic<bool> stop{false};
      workers_->run_everywhere([&] {
        while (!stop.load()) {
          const std::size_t i = next++;
          if (i >= jobs_.size()) break;
          Job& job = *jobs_[i];
          FsResult r = fs_.rename_over(job.temporary, path_of(job.entry->relative));
          if (r.ok()) {
            job.placed = true;
            continue;
          }
          job.place_failure = std::move(r);
          job.place_failed = true;
          stop = true;
        }
      });
    }
    for (auto& job : jobs_) {
      if (job->placed) continue;
      std::string path = path_of(job->entry->relative);
      FsResult r = job->place_failed ? job->place_failure : fs_.rename_over(job->temporary, path);
      while (!r.ok()) {
        if (r.status == FsStatus::in_use) {
          if (!observer_.retry_when_in_use(path)) {
            return failed(FailureKind::file_in_use, Reason::in_use, job->entry->name, r.detail);
          }
          r = fs_.rename_over(job->temporary, path);
          continue;
        }
        if (r.status == FsStatus::disk_full) {
          return failed(FailureKind::disk_full, Reason::no_space_left, job->entry->name, r.detail);
        }
        return failed(FailureKind::write_failed, Reason::cannot_replace, job->entry->name, r.detail);
      }
      job->placed = true;
    }
    return {};
  }

  void clean_up() {
    for (const auto& job : jobs_) {
      if (!job->placed && !job->temporary.empty()) fs_.remove_file(job->temporary);
    }
    // Folders that hold files put in place before the failure are not empty and stay. Each goes
    // by its name in the held folder above it, which is removed after it.
    for (auto it = created_folders_.rbegin(); it != created_folders_.rend(); ++it) fs_.remove_empty_folder(path_of(*it));
    for (auto it = created_above_.rbegin(); it != created_above_.rend(); ++it) fs_.remove_empty_folder(*it);
    fs_.release_folders();
  }

  std::string archive_;
  std::string target_;
  FileSystem& fs_;
  ExtractionObserver& observer_;
  ExtractionOptions options_;
  std::vector<std::uint8_t> local_;  // name and extra field of the local header in hand
  std::unordered_set<std::string> taken_names_;  // read-only once the files are extracted
  ArchiveIndex index_;
  // Folders below the target: what phase one found of them, and which are known since; the
  // target and those above it by their whole paths.
  FolderTree folders_;
  FolderWalk making_{folders_};
  std::unordered_set<std::string> known_above_;
  std::vector<std::string_view> created_folders_;
  std::vector<std::string> created_above_;
  // One per file, in archive order, from the moment its data is reached.
  std::vector<std::unique_ptr<Job>> jobs_;
  std::unique_ptr<DecodingWorkers> workers_;
  FirstFailure failure_;
  std::atomic<std::uint64_t> temporary_counter_{0};
  std::atomic<std::uint64_t> written_{0};
  std::uint64_t reported_ = 0;
  std::uint64_t data_end_ = 0;
};

}  // namespace

unsigned decoding_threads(const ExtractionOptions& options, std::size_t files, std::uint64_t data_bytes) {
  unsigned threads = options.threads;
  if (threads == 0) {
    threads = std::min(available_processors(), most_threads_chosen);
    if (data_bytes < parallel_threshold) threads = 1;
  }
  threads = std::min(threads, most_threads);
  // No more workers than files to give them.
  if (files < threads) threads = static_cast<unsigned>(std::max<std::size_t>(files, 1));
  return threads;
}

Outcome extract_archive(std::string_view archive_path, std::string_view target_folder, FileSystem& fs,
                        ExtractionObserver& observer, const ExtractionOptions& options) {
  if (target_folder.empty()) {
    return failed(FailureKind::write_failed, Reason::cannot_create_folder, {}, "no target folder");
  }
  Extraction extraction(archive_path, target_folder, fs, observer, options);
  try {
    return extraction.run();
  } catch (...) {
    // The buffers are gone with the stack by now, so the clean-up has room; the index stays, as
    // it names the folders to remove.
    Outcome o = failure_of_exception(std::current_exception(), {});
    try {
      extraction.abandon();
    } catch (...) {
    }
    return o;
  }
}

}  // namespace zeq::zip
