#include "engine/install_units.h"

#include <algorithm>
#include <array>

#include "core/little_endian.h"
#include "core/windows1252.h"

namespace zeq {

using namespace literals;

namespace {

constexpr std::string_view journal_mark = "ZEQINST 2";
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

// A record's frame: the mark, its place in the journal and its length in front, the CRC-32 of
// those two words and its bytes behind. Zeros are no mark, and no record has fewer bytes than
// its kind, unit and two separators.
constexpr std::string_view record_mark = "\xD5ZQ\x1B";
constexpr std::size_t frame_head = 12;
constexpr std::size_t frame_tail = 4;
constexpr std::size_t fewest_bytes = 5;
constexpr std::size_t most_bytes = std::size_t(1) << 26;

bool known_kind(char c) {
  using Kind = JournalRecord::Kind;
  for (Kind kind : {Kind::header, Kind::kept_aside, Kind::new_file, Kind::new_folder, Kind::registry_bytes,
                    Kind::destination, Kind::completed}) {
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

// A whole, well-framed record at `at`: its place in the journal, the record, and the bytes its
// frame takes.
struct FramedRecord {
  std::uint32_t sequence;
  JournalRecord record;
  std::size_t size;
};

std::optional<FramedRecord> framed_record_at(std::string_view bytes, std::size_t at) {
  if (bytes.size() - at < frame_head + fewest_bytes + frame_tail || bytes.substr(at, 4) != record_mark) {
    return std::nullopt;
  }
  const std::size_t length = get32(bytes, at + 8);
  if (length < fewest_bytes || length > most_bytes || length > bytes.size() - at - frame_head - frame_tail) {
    return std::nullopt;
  }
  const std::string_view checked = bytes.substr(at + 4, 8 + length);
  if (get32(bytes, at + frame_head + length) != crc32(checked)) return std::nullopt;
  std::optional<JournalRecord> record = parse_record(bytes.substr(at + frame_head, length));
  if (!record) return std::nullopt;
  return FramedRecord{get32(bytes, at + 4), std::move(*record), frame_head + length + frame_tail};
}

// Whether a whole record starts anywhere from `from` on: then what stands before it is damage,
// not a tail that never reached the disk.
bool whole_record_from(std::string_view bytes, std::size_t from) {
  for (std::size_t at = bytes.find(record_mark, from); at != std::string_view::npos;
       at = bytes.find(record_mark, at + 1)) {
    if (framed_record_at(bytes, at)) return true;
  }
  return false;
}

bool is_header(const JournalRecord& record) {
  return record.kind == JournalRecord::Kind::header && record.name == journal_mark;
}

bool any_completed(const std::vector<JournalRecord>& records) {
  return std::any_of(records.begin(), records.end(),
                     [](const JournalRecord& r) { return r.kind == JournalRecord::Kind::completed; });
}

// ---- The names a journal may hold -------------------------------------------------------------

// A name as Windows compares it here: "/" as "\", letters in lower case. Nothing when it is no
// plain absolute name (a drive and a path, or a server and a share): relative, with "." or ".."
// or an empty or dotted component, a stream, a device form or a wildcard.
std::optional<std::string> plain_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || std::string_view("<>\"|?*").find(c) != std::string_view::npos) return std::nullopt;
    out += c == '/' ? '\\' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  std::size_t path_at = 0;
  if (out.size() >= 3 && out[0] >= 'a' && out[0] <= 'z' && out[1] == ':' && out[2] == '\\') {
    path_at = 3;
  } else if (out.size() > 2 && out[0] == '\\' && out[1] == '\\') {
    path_at = 2;
  } else {
    return std::nullopt;
  }
  if (out.find(':', 2) != std::string::npos) return std::nullopt;
  while (out.size() > path_at && out.back() == '\\') out.pop_back();
  for (std::size_t at = path_at; at < out.size();) {
    const std::size_t end = std::min(out.find('\\', at), out.size());
    const std::string_view part = std::string_view(out).substr(at, end - at);
    if (part.empty() || part.back() == '.' || part.back() == ' ') return std::nullopt;
    at = end + 1;
  }
  return out;
}

bool inside(std::string_view name, std::string_view folder) {
  if (folder.empty() || !name.starts_with(folder)) return false;
  return name.size() == folder.size() || folder.back() == '\\' || name[folder.size()] == '\\';
}

// The installer's own places for the records of one journal.
class Places {
 public:
  Places(const std::vector<JournalRecord>& records, std::string_view windows_folder) {
    folders_ = {"c:\\zeqexemf", "c:\\zeqexerm"};
    if (auto windows = plain_name(windows_folder); windows && (*windows)[1] == ':') {
      windows_ = *windows;
      const std::string drive = windows_.substr(0, 3);
      for (const char* runtime : {"mf", "rm"}) {
        folders_.push_back(drive + "zeqexe" + runtime);
        for (const char* system : {"\\system32\\", "\\system\\"}) {
          for (const char* control : {"comdlg32.ocx", "mvzipunz.ocx"}) controls_.push_back(windows_ + system + control);
        }
      }
    }
    for (const JournalRecord& r : records) {
      if (r.kind != JournalRecord::Kind::destination) continue;
      if (auto destination = plain_name(r.name); destination && !inside(*destination, windows_)) {
        folders_.push_back(*destination);
      }
    }
  }

  // Whether the installation may have made, replaced or kept aside this file (or folder).
  bool holds(std::string_view name) const {
    const std::optional<std::string> plain = plain_name(name);
    if (!plain) return false;
    for (const std::string& control : controls_) {
      if (*plain == control || plain->starts_with(control + ".~zq")) return true;
    }
    if (inside(*plain, windows_)) return false;
    return std::any_of(folders_.begin(), folders_.end(), [&](const std::string& f) { return inside(*plain, f); });
  }
  // A folder the installation may have made: one of its places, inside one, or above one.
  bool may_hold_folder(std::string_view name) const {
    if (holds(name)) return true;
    const std::optional<std::string> plain = plain_name(name);
    return plain && std::any_of(folders_.begin(), folders_.end(), [&](const std::string& f) { return inside(f, *plain); });
  }
  bool is_registry_file(std::string_view name) const {
    const std::optional<std::string> plain = plain_name(name);
    return plain && (*plain == "c:\\zeqexemf\\zeqinst.dir" || *plain == "c:\\zeqexerm\\zeqinst.dir");
  }

 private:
  std::vector<std::string> folders_;
  std::vector<std::string> controls_;
  std::string windows_;
};

// The first name of the journal outside the installer's places.
std::optional<std::string> outside_places(const std::vector<JournalRecord>& records, std::string_view windows_folder) {
  using Kind = JournalRecord::Kind;
  const Places places(records, windows_folder);
  for (const JournalRecord& r : records) {
    switch (r.kind) {
      case Kind::header:
      case Kind::completed:
        break;
      case Kind::destination:
        if (!plain_name(r.name)) return r.name;
        break;
      case Kind::new_folder:
        if (!places.may_hold_folder(r.name)) return r.name;
        break;
      case Kind::kept_aside:
        if (!places.holds(r.name)) return r.name;
        if (!places.holds(r.other)) return r.other;
        break;
      case Kind::new_file:
        if (!places.holds(r.name)) return r.name;
        break;
      case Kind::registry_bytes:
        if (!places.is_registry_file(r.name)) return r.name;
        break;
    }
  }
  return std::nullopt;
}

// ---- Putting back ----------------------------------------------------------------------------

enum class Reach { present, absent, unreachable };

// Where a name stands. A name whose drive is missing or not ready, or that access is refused
// to, is unreachable; so is one whose folder is not there when the name is to be put back there
// (a file kept aside, a registry file's bytes). A file that was made (or was to be) in a folder
// that is no longer there is absent: nothing of it is left to take away.
Reach reach_of(OperatingSystem& os, std::string_view name, bool to_put_back) {
  using P = OperatingSystem::Presence;
  switch (os.presence(name)) {
    case P::file:
    case P::folder:
    case P::link:
      return Reach::present;
    case P::absent:
      return Reach::absent;
    case P::no_folder:
      return to_put_back ? Reach::unreachable : Reach::absent;
    case P::unreachable:
      break;
  }
  return Reach::unreachable;
}

// What undoing a record needs to reach: its file, or for a file kept aside the aside name; and
// whether something is put back there.
std::string_view undone_at(const JournalRecord& r) {
  return r.kind == JournalRecord::Kind::kept_aside ? std::string_view(r.other) : std::string_view(r.name);
}

bool puts_back(const JournalRecord& r) {
  return r.kind == JournalRecord::Kind::kept_aside || (r.kind == JournalRecord::Kind::registry_bytes && r.existed);
}

bool needs_reaching(const JournalRecord& r) {
  using Kind = JournalRecord::Kind;
  return r.kind == Kind::kept_aside || r.kind == Kind::new_file || r.kind == Kind::new_folder ||
         r.kind == Kind::registry_bytes;
}

// Notes a name that could not be put back.
void not_done(RecoveryReport* report, std::string_view name) {
  if (!report) return;
  if (report->name.empty()) {
    report->name = std::string(name);
  } else {
    ++report->more;
  }
}

// What was kept aside goes: now, or when Windows starts next when it is in use.
bool tidy(OperatingSystem& os, const std::vector<JournalRecord>& records, RecoveryReport* report) {
  bool all_done = true;
  for (const JournalRecord& r : records) {
    if (r.kind != JournalRecord::Kind::kept_aside) continue;
    switch (reach_of(os, r.other, false)) {
      case Reach::absent:
        break;
      case Reach::present:
        if (os.remove_file(r.other) || os.remove_at_restart(r.other)) break;
        [[fallthrough]];
      case Reach::unreachable:
        all_done = false;
        not_done(report, r.other);
        break;
    }
  }
  return all_done;
}

}  // namespace

std::string encode_record(const JournalRecord& record, std::uint32_t sequence) {
  std::string payload;
  payload += static_cast<char>(record.kind);
  payload += static_cast<char>(record.unit);
  payload += record.name;
  payload += '\0';
  payload += existed_mark(record.existed);
  payload += '\0';
  payload += record.other;
  std::string checked;
  put32(checked, sequence);
  put32(checked, static_cast<std::uint32_t>(payload.size()));
  checked += payload;
  std::string out(record_mark);
  out += checked;
  put32(out, crc32(checked));
  return out;
}

JournalReading decode_journal(const FileContents& file) {
  JournalReading reading;
  switch (file.state) {
    case FileContents::State::absent:
      return reading;
    case FileContents::State::busy:
      reading.state = JournalReading::State::busy;
      return reading;
    case FileContents::State::unreadable:
      reading.state = JournalReading::State::unreadable;
      return reading;
    case FileContents::State::read:
      break;
  }
  reading.state = JournalReading::State::read;
  const std::string_view bytes = file.bytes;
  std::size_t at = 0;
  for (;;) {
    std::optional<FramedRecord> framed = framed_record_at(bytes, at);
    if (!framed || framed->sequence != reading.records.size()) break;
    if (reading.records.empty() && !is_header(framed->record)) break;
    reading.records.push_back(std::move(framed->record));
    at += framed->size;
  }
  if (at == bytes.size()) return reading;
  // A record that is not whole where the next one belongs: the end of the journal, unless a
  // whole record stands further on (or there, out of sequence, or without the header first).
  if (whole_record_from(bytes, at)) {
    reading.state = JournalReading::State::unreadable;
    reading.records.clear();
    return reading;
  }
  reading.torn_tail = bytes.size() - at;
  return reading;
}

bool apply_journal(OperatingSystem& os, const std::vector<JournalRecord>& records, RecoveryReport* report) {
  using Kind = JournalRecord::Kind;
  if (any_completed(records)) return tidy(os, records, report);

  // Nothing is moved unless every place is reached: a drive given back later finds its files
  // as the journal left them.
  bool all_reached = true;
  for (const JournalRecord& r : records) {
    if (needs_reaching(r) && reach_of(os, undone_at(r), puts_back(r)) == Reach::unreachable) {
      all_reached = false;
      not_done(report, undone_at(r));
    }
  }
  if (!all_reached) {
    if (report) report->outcome = Recovery::unreachable;
    return false;
  }

  bool all_done = true;
  for (std::size_t i = records.size(); i-- > 0;) {
    const JournalRecord& r = records[i];
    bool done = true;
    switch (r.kind) {
      case Kind::kept_aside:
        // An aside name that is absent was put back already (or never taken).
        if (reach_of(os, r.other, true) == Reach::present) done = os.rename(r.other, r.name, true);
        break;
      case Kind::new_file:
        if (reach_of(os, r.name, false) == Reach::present) done = os.remove_file(r.name);
        break;
      case Kind::new_folder:
        // A folder that still holds something is not ours alone: it stays.
        if (reach_of(os, r.name, false) == Reach::present) os.remove_empty_folder(r.name);
        break;
      case Kind::registry_bytes:
        if (r.existed) {
          done = os.write_file_durably(r.name, r.other);
        } else if (reach_of(os, r.name, false) == Reach::present) {
          done = os.remove_file(r.name);
        }
        break;
      case Kind::header:
      case Kind::destination:
      case Kind::completed:
        break;
    }
    if (!done) {
      all_done = false;
      not_done(report, r.name);
    }
  }
  if (!all_done && report) report->outcome = Recovery::incomplete;
  return all_done;
}

bool InstallUnits::note(JournalRecord record, bool on_disk) {
  std::uint64_t mine = 0;
  {
    std::lock_guard<SpinLock> lock(mutex_);
    if (!active_) return true;
    if (broken_) return false;
    record.unit = unit_;
    pending_ += encode_record(record, static_cast<std::uint32_t>(queued_));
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
  const bool written = on_disk ? os_.append_durably(journal_, batch) : os_.append(journal_, batch);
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

void InstallUnits::place_journal(const OperatingSystem::OwnFolder& own_folder) {
  journal_ = own_folder.name + "\\" + std::string(journal_file);
  windows_ = own_folder.windows;
}

bool InstallUnits::begin(std::string_view runtime_folder) {
  if (journal_.empty()) {
    const OperatingSystem::OwnFolder folder = os_.own_folder();
    if (folder.state != OperatingSystem::OwnFolder::State::ready) return false;
    place_journal(folder);
  }
  // The journal of an earlier installation was dealt with at start-up. One still there is
  // overwritten only when it is of a completed installation whose files kept aside are gone (or
  // go when Windows starts next); anything else stays, with what it names.
  const JournalReading found = decode_journal(os_.read_file(journal_));
  if (found.state != JournalReading::State::absent) {
    const bool finished = found.state == JournalReading::State::read &&
                          (found.records.empty() || any_completed(found.records));
    if (!finished || !tidy(os_, found.records, nullptr) || !os_.remove_file(journal_)) return false;
  }
  {
    std::lock_guard<SpinLock> lock(mutex_);
    records_.clear();
    pending_.clear();
    queued_ = handed_ = on_disk_ = 0;
    broken_ = false;
    unit_ = Unit::runtime;
    active_ = true;
  }
  JournalRecord header;
  header.name = std::string(journal_mark);
  header.existed = os_.exists(runtime_folder);
  if (note(header)) return true;
  std::lock_guard<SpinLock> lock(mutex_);
  active_ = false;
  return false;
}

bool InstallUnits::enter_component(std::string_view destination,
                                   std::initializer_list<std::string_view> registry_files) {
  {
    std::lock_guard<SpinLock> lock(mutex_);
    unit_ = Unit::component;
  }
  JournalRecord place;
  place.kind = JournalRecord::Kind::destination;
  place.name = std::string(destination);
  if (!note(std::move(place))) return false;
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
  // A file kept aside that is in use goes when Windows starts next; one that cannot even be
  // scheduled keeps the journal, and the next start tidies it without a word.
  if (tidy(os_, records, nullptr)) os_.remove_file(journal_);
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
  os_.remove_file(journal_);
  return true;
}

RecoveryReport recover_from_journal(OperatingSystem& os, std::string_view journal, std::string_view windows_folder) {
  RecoveryReport report;
  const JournalReading reading = decode_journal(os.read_file(journal));
  switch (reading.state) {
    case JournalReading::State::absent:
      return report;
    case JournalReading::State::busy:
      report.outcome = Recovery::busy;
      return report;
    case JournalReading::State::unreadable:
      report.outcome = Recovery::unreadable;
      return report;
    case JournalReading::State::read:
      break;
  }
  const auto& records = reading.records;
  // A journal whose header never reached the disk: nothing was done after it.
  if (records.empty()) {
    os.remove_file(journal);
    return report;
  }
  if (std::optional<std::string> outside = outside_places(records, windows_folder)) {
    report.outcome = Recovery::untrusted;
    report.name = *outside;
    return report;
  }
  const bool completed = any_completed(records);
  const bool replaced = records.front().existed;
  if (!apply_journal(os, records, &report)) {
    // A completed installation is never reported: what could not be tidied waits for the next start.
    if (completed) report = {};
    return report;
  }
  os.remove_file(journal);
  if (completed || records.size() <= 1) return report;
  report.outcome = replaced ? Recovery::restored : Recovery::nothing_left;
  return report;
}

}  // namespace zeq
