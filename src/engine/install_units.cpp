#include "engine/install_units.h"

#include <algorithm>
#include <array>

#include "core/little_endian.h"
#include "core/windows1252.h"

namespace zeq {

using namespace literals;

namespace {

constexpr std::string_view journal_mark = "ZEQINST 1";
constexpr auto kept_note = "A instalação anterior foi mantida tal como estava."_w;
constexpr auto nothing_left_note = "Nada desta instalação ficou no disco."_w;

constexpr std::array<std::uint32_t, 256> crc_table = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}();

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (char b : bytes) c = crc_table[(c ^ static_cast<std::uint8_t>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// The journal's words, through the one little-endian reader and writer.
void put32(std::string& out, std::uint32_t value) {
  std::array<std::uint8_t, 4> word{};
  le::store32(word, value);
  out.append(reinterpret_cast<const char*>(word.data()), word.size());
}

std::uint32_t get32(std::string_view bytes, std::size_t at) {
  return le::u32_at({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, at);
}

bool known_kind(char c) {
  using Kind = JournalRecord::Kind;
  for (Kind kind : {Kind::header, Kind::kept_aside, Kind::new_file, Kind::new_folder,
                    Kind::registry_bytes, Kind::completed}) {
    if (c == static_cast<char>(kind)) return true;
  }
  return false;
}

bool known_unit(char c) {
  return c == static_cast<char>(Unit::runtime) || c == static_cast<char>(Unit::component);
}

// Whether the file or registry file was there before: "1" it was; "0", or anything else, not.
constexpr char existed_mark(bool existed) { return existed ? '1' : '0'; }
constexpr bool existed_of(char mark) { return mark == existed_mark(true); }

// The record's bytes: its kind, its unit, the name, NUL, the mark of existence, NUL, the rest.
std::optional<JournalRecord> parse_record(std::string_view payload) {
  if (payload.size() < 2 || !known_kind(payload[0]) || !known_unit(payload[1])) return std::nullopt;
  JournalRecord record;
  record.kind = static_cast<JournalRecord::Kind>(payload[0]);
  record.unit = static_cast<Unit>(payload[1]);
  std::string_view rest = payload.substr(2);
  std::size_t end_of_name = rest.find('\0');
  if (end_of_name == std::string_view::npos || rest.size() < end_of_name + 3 || rest[end_of_name + 2] != '\0') {
    return std::nullopt;
  }
  record.name = std::string(rest.substr(0, end_of_name));
  record.existed = existed_of(rest[end_of_name + 1]);
  record.other = std::string(rest.substr(end_of_name + 3));
  return record;
}

}  // namespace

std::string encode_record(const JournalRecord& record) {
  std::string payload;
  payload += static_cast<char>(record.kind);
  payload += static_cast<char>(record.unit);
  payload += record.name;
  payload += '\0';
  payload += existed_mark(record.existed);
  payload += '\0';
  payload += record.other;
  std::string out;
  put32(out, static_cast<std::uint32_t>(payload.size()));
  out += payload;
  put32(out, crc32(payload));
  return out;
}

JournalReading decode_journal(const FileContents& file) {
  JournalReading reading;
  if (file.state == FileContents::State::absent) return reading;
  if (file.state == FileContents::State::unreadable) {
    reading.state = JournalReading::State::unreadable;
    return reading;
  }
  reading.state = JournalReading::State::read;
  const std::string_view bytes = file.bytes;
  // A record is framed by its length in front and its CRC-32 behind, four bytes each.
  constexpr std::size_t frame = 4;
  std::size_t at = 0;
  while (bytes.size() - at >= frame) {
    const std::size_t length = get32(bytes, at);
    // A record whose end is not on the disk was being written when the run was cut off: its
    // step was never taken.
    if (length > bytes.size() - at - frame || bytes.size() - at - frame - length < frame) break;
    const std::string_view payload = bytes.substr(at + frame, length);
    const bool last = at + frame + length + frame == bytes.size();
    std::optional<JournalRecord> record;
    if (get32(bytes, at + frame + length) == crc32(payload)) record = parse_record(payload);
    if (!record) {
      if (last) break;  // torn as it was written
      reading.state = JournalReading::State::unreadable;
      reading.records.clear();
      return reading;
    }
    if (reading.records.empty() && (record->kind != JournalRecord::Kind::header || record->name != journal_mark)) {
      reading.state = JournalReading::State::unreadable;
      return reading;
    }
    reading.records.push_back(std::move(*record));
    at += frame + length + frame;
  }
  return reading;
}

bool apply_journal(OperatingSystem& os, const std::vector<JournalRecord>& records) {
  using Kind = JournalRecord::Kind;
  bool all_done = true;
  const bool completed = std::any_of(records.begin(), records.end(),
                                     [](const JournalRecord& r) { return r.kind == Kind::completed; });
  if (completed) {
    for (const JournalRecord& r : records) {
      if (r.kind == Kind::kept_aside && os.exists(r.other)) all_done &= os.remove_file(r.other);
    }
    return all_done;
  }
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const JournalRecord& r = *it;
    switch (r.kind) {
      case Kind::kept_aside:
        if (os.exists(r.other)) all_done &= os.rename(r.other, r.name, true);
        break;
      case Kind::new_file:
        if (os.exists(r.name)) all_done &= os.remove_file(r.name);
        break;
      case Kind::new_folder:
        // A folder that still holds something is not ours alone: it stays.
        if (os.exists(r.name)) os.remove_empty_folder(r.name);
        break;
      case Kind::registry_bytes:
        if (r.existed) {
          all_done &= os.write_file_durably(r.name, r.other);
        } else if (os.exists(r.name)) {
          all_done &= os.remove_file(r.name);
        }
        break;
      case Kind::header:
      case Kind::completed:
        break;
    }
  }
  return all_done;
}

bool InstallUnits::note(JournalRecord record, bool on_disk) {
  std::uint64_t mine = 0;
  {
    std::lock_guard<SpinLock> lock(mutex_);
    if (!active_) return true;
    if (broken_) return false;
    record.unit = unit_;
    pending_ += encode_record(record);
    // Kept here in the order queued; a record whose write fails is taken back below.
    records_.push_back(std::move(record));
    mine = ++queued_;
  }
  for (;;) {
    {
      std::lock_guard<SpinLock> lock(mutex_);
      if (broken_) return false;
      if ((on_disk ? on_disk_ : handed_) >= mine) return true;
    }
    // Whoever writes next takes every record queued by then, its own and the others'.
    std::lock_guard<SpinLock> writing(writing_);
    if (!write_queued(on_disk)) return false;
  }
}

bool InstallUnits::flush() {
  {
    std::lock_guard<SpinLock> lock(mutex_);
    if (!active_) return true;
    if (broken_) return false;
    if (on_disk_ == queued_) return true;
  }
  std::lock_guard<SpinLock> writing(writing_);
  return write_queued(true);
}

// Called with writing_ held: writes every record queued so far in one append.
bool InstallUnits::write_queued(bool on_disk) {
  std::string batch;
  std::uint64_t last = 0;
  {
    std::lock_guard<SpinLock> lock(mutex_);
    batch.swap(pending_);
    last = queued_;
  }
  const bool written = on_disk ? os_.append_durably(journal_name, batch) : os_.append(journal_name, batch);
  std::lock_guard<SpinLock> lock(mutex_);
  if (!written) {
    // Neither this write's records nor those queued behind it were acted on.
    broken_ = true;
    records_.resize(static_cast<std::size_t>(handed_));
    pending_.clear();
    return false;
  }
  handed_ = last;
  if (on_disk) on_disk_ = last;
  return true;
}

bool InstallUnits::begin(std::string_view runtime_folder) {
  {
    std::lock_guard<SpinLock> lock(mutex_);
    records_.clear();
    pending_.clear();
    queued_ = handed_ = on_disk_ = 0;
    broken_ = false;
    unit_ = Unit::runtime;
    active_ = true;
  }
  // The journal of an earlier installation was dealt with at start-up; one that could not be
  // read was reported there.
  if (os_.exists(journal_name)) os_.remove_file(journal_name);
  JournalRecord header;
  header.name = std::string(journal_mark);
  header.existed = os_.exists(runtime_folder);
  if (note(header)) return true;
  std::lock_guard<SpinLock> lock(mutex_);
  active_ = false;
  return false;
}

bool InstallUnits::enter_component(std::initializer_list<std::string_view> registry_files) {
  {
    std::lock_guard<SpinLock> lock(mutex_);
    unit_ = Unit::component;
  }
  for (std::string_view file : registry_files) {
    FileContents contents = os_.read_file(file);
    // A registry file that cannot be read cannot be written either: nothing to put back.
    if (contents.state == FileContents::State::unreadable) continue;
    JournalRecord record;
    record.kind = JournalRecord::Kind::registry_bytes;
    record.name = std::string(file);
    record.existed = contents.state == FileContents::State::read;
    record.other = std::move(contents.bytes);
    if (!note(std::move(record))) return false;
  }
  return true;
}

std::optional<std::string> InstallUnits::aside_name(std::string_view name, bool on_disk) {
  std::string aside;
  {
    std::lock_guard<SpinLock> lock(mutex_);
    // Beside the file, under a name nothing has: neither a file of the disk nor one noted before.
    constexpr int most_attempts = 1000;
    for (int attempt = 0;; ++attempt) {
      if (attempt == most_attempts) return std::nullopt;
      aside = std::string(name) + ".~zq" + std::to_string(++aside_counter_);
      const bool noted = std::any_of(records_.begin(), records_.end(),
                                     [&](const JournalRecord& r) { return r.other == aside; });
      if (!noted && !os_.exists(aside)) break;
    }
  }
  JournalRecord record;
  record.kind = JournalRecord::Kind::kept_aside;
  record.name = std::string(name);
  record.other = aside;
  if (!note(std::move(record), on_disk)) return std::nullopt;
  return aside;
}

bool InstallUnits::note_new_file(std::string_view name, bool on_disk) {
  JournalRecord record;
  record.kind = JournalRecord::Kind::new_file;
  record.name = std::string(name);
  return note(std::move(record), on_disk);
}

bool InstallUnits::note_new_folder(std::string_view name) {
  JournalRecord record;
  record.kind = JournalRecord::Kind::new_folder;
  record.name = std::string(name);
  return note(std::move(record));
}

bool InstallUnits::before_writing(std::string_view name) {
  if (!active()) return true;
  if (!os_.exists(name)) return note_new_file(name);
  std::optional<std::string> aside = aside_name(name);
  return aside && os_.rename(name, *aside, false);
}

bool InstallUnits::before_creating_folder(std::string_view name) {
  if (!active() || os_.exists(name)) return true;
  return note_new_folder(name);
}

bool InstallUnits::over_earlier_installation() const {
  std::lock_guard<SpinLock> lock(mutex_);
  return !records_.empty() ? records_.front().existed : os_.exists("c:\\zeqexemf") || os_.exists("c:\\zeqexerm");
}

std::string_view InstallUnits::failure_note() const {
  return over_earlier_installation() ? kept_note.view() : nothing_left_note.view();
}

bool InstallUnits::complete() {
  if (!active()) return true;
  // Every file placed or copied is on the disk before the record that says the installation stands.
  std::vector<std::string> placed;
  {
    std::lock_guard<SpinLock> lock(mutex_);
    for (const JournalRecord& r : records_) placed.push_back(r.name);
  }
  if (!os_.flush_to_disk(placed)) return false;
  JournalRecord done;
  done.kind = JournalRecord::Kind::completed;
  // Once this is on the disk the installation stands; without it, the next start undoes it.
  if (!note(done)) return false;
  std::vector<JournalRecord> records;
  {
    std::lock_guard<SpinLock> lock(mutex_);
    active_ = false;
    records = records_;
  }
  if (apply_journal(os_, records)) os_.remove_file(journal_name);
  return true;
}

bool InstallUnits::undo() {
  std::vector<JournalRecord> records;
  {
    std::lock_guard<SpinLock> lock(mutex_);
    if (!active_) return true;
    active_ = false;
    records = records_;
  }
  if (!apply_journal(os_, records)) return false;
  os_.remove_file(journal_name);
  return true;
}

Recovery recover_from_journal(OperatingSystem& os) {
  JournalReading reading = decode_journal(os.read_file(journal_name));
  if (reading.state == JournalReading::State::absent) return Recovery::none;
  if (reading.state == JournalReading::State::unreadable) return Recovery::unreadable;
  using Kind = JournalRecord::Kind;
  const auto& records = reading.records;
  const bool completed =
      std::any_of(records.begin(), records.end(), [](const JournalRecord& r) { return r.kind == Kind::completed; });
  const bool replaced = !records.empty() && records.front().existed;
  if (!apply_journal(os, records)) return Recovery::incomplete;
  os.remove_file(journal_name);
  if (completed || records.size() <= 1) return Recovery::none;
  return replaced ? Recovery::restored : Recovery::nothing_left;
}

}  // namespace zeq
