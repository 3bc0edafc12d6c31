// An installation is all or nothing. It has two units of work: the runtime (the runtime folder,
// its library, the controls' second copies and the runtime archives) and the component (its
// registry entries, its archives, the support files and the documents). Before a file is replaced
// it is kept aside by a rename beside it, and every file and folder made is noted, in a journal
// on the disk before the step it records (the extractor's temporaries excepted: handed to the
// system as they are made, and on the disk before any file of theirs is put in place). The units
// complete together when the installation does (the runtime alone when no component follows it);
// when the installation fails or is cancelled, both are undone and the registry files get their
// bytes back. A run that was cut off leaves the journal, which the next start reads to put the
// earlier installation back.
//
// The journal is "zeqinst.jnl" in the installer's own folder (OperatingSystem::own_folder), where
// no standard user can make or change a file, held open sharing nothing while it is written.
// Each record is framed so that zeros or stray bytes never read as one: a mark (4 bytes), its
// place in the journal counted from 0 (4 bytes), the length of its bytes (4 bytes, never 0), its
// bytes, and the CRC-32 of the place, the length and the bytes (4 bytes); numbers little-endian.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_keeper.h"
#include "primitives/operating_system.h"

namespace zeq {

// In the installer's own folder: the journal, and the lock that one installer at a time holds.
inline constexpr std::string_view journal_file = "zeqinst.jnl";
inline constexpr std::string_view lock_file = "zeqinst.lck";
// Where the release before kept its journal: at the root of C:, where any user can write a file.
inline constexpr std::string_view old_journal_name = "c:\\zeqinst.jnl";

enum class Unit : char { runtime = 'r', component = 'c' };

struct JournalRecord {
  enum class Kind : char {
    header = 'H',          // the journal's mark; `existed`: an earlier installation was there
    kept_aside = 'A',      // name, aside name
    new_file = 'N',        // name
    new_folder = 'F',      // name
    registry_bytes = 'R',  // name, whether it existed ('1' or '0'), its bytes
    destination = 'D',     // name: the install folder of the component
    completed = 'C',
  };
  Kind kind = Kind::header;
  Unit unit = Unit::runtime;
  std::string name;
  std::string other;  // the aside name, or the registry file's bytes
  bool existed = false;

  friend bool operator==(const JournalRecord&, const JournalRecord&) = default;
};

// The record framed as the `sequence`th of its journal (the header is the 0th).
std::string encode_record(const JournalRecord& record, std::uint32_t sequence);

// What a journal holds: its whole records in sequence. What follows the last of them and holds no
// whole record further on is a torn tail (an append that never reached the disk, zeros or stray
// bytes), cut off: its step was never taken. Nothing at all when it cannot be read: a record
// damaged or out of sequence with a whole record behind it, a first record that is no header of
// this journal, a file that cannot be opened. busy: the journal is open in another installer.
struct JournalReading {
  enum class State { absent, read, unreadable, busy } state = State::absent;
  std::vector<JournalRecord> records;
  std::size_t torn_tail = 0;  // bytes cut off behind the last whole record
};
JournalReading decode_journal(const FileContents& file);

class InstallUnits : public FileKeeper {
 public:
  explicit InstallUnits(OperatingSystem& os) : os_(os) {}

  // The journal goes into the installer's own folder (OperatingSystem::own_folder). Until this
  // is called, begin() asks for the folder itself.
  void place_journal(const OperatingSystem::OwnFolder& own_folder);
  // The journal's full name, and the Windows folder as the system names it; empty while the
  // journal's place is not known.
  const std::string& journal() const { return journal_; }
  const std::string& windows_folder() const { return windows_; }

  // A fresh journal for an installation that starts with its runtime unit, into `runtime_folder`;
  // when that folder is there already, the installation replaces an earlier one. A journal found
  // there is never overwritten unless it is of a completed installation, tidied now. False when
  // the journal cannot be written: then nothing may be done.
  bool begin(std::string_view runtime_folder);
  // The records from here on belong to the component, installed into `destination`; the registry
  // files as they are now are noted first. False when that could not be noted.
  bool enter_component(std::string_view destination, std::initializer_list<std::string_view> registry_files);
  bool active() const {
    std::lock_guard<SpinLock> lock(mutex_);
    return active_;
  }

  // The steps of the installation's own: keep aside an existing target, or note a new one.
  bool before_writing(std::string_view name);
  bool before_creating_folder(std::string_view name);

  // The installation is complete: what was kept aside goes (a file in use when Windows starts
  // next), then the journal. False when its completion could not be noted: then it is still to
  // be undone.
  bool complete();
  // The installation failed or was cancelled: everything is put back. False when something could
  // not be, and the journal stays for the next start.
  bool undo();

  std::optional<std::string> aside_name(std::string_view name, bool on_disk = true) override;
  bool note_new_file(std::string_view name, bool on_disk = true) override;
  bool note_new_folder(std::string_view name) override;
  bool flush() override;
  std::string_view failure_note() const override;

  // Whether an earlier installation was there when this one began.
  bool over_earlier_installation() const;

 private:
  bool note(JournalRecord record, bool on_disk = true);
  bool write_queued(bool on_disk);

  OperatingSystem& os_;
  std::string journal_;
  std::string windows_;
  // The extractor's workers note their files from their threads. A spin lock: the logic builds
  // where the standard library has no mutex (setup.exe's threads are the system's own), and the
  // workers meet here only at the renames that put their files in place.
  class SpinLock {
   public:
    void lock() {
      while (flag_.test_and_set(std::memory_order_acquire)) {
      }
    }
    void unlock() { flag_.clear(std::memory_order_release); }

   private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
  };
  mutable SpinLock mutex_;
  SpinLock writing_;  // one write of the journal at a time
  bool active_ = false;
  Unit unit_ = Unit::runtime;
  std::vector<JournalRecord> records_;
  unsigned aside_counter_ = 0;
  // Records of several threads go out in one write, each thread waiting until its own is out:
  // the workers make their files at once, and a write that goes to the disk waits for it.
  std::string pending_;
  std::uint64_t queued_ = 0;   // records queued so far
  std::uint64_t handed_ = 0;   // of which handed to the system
  std::uint64_t on_disk_ = 0;  // of which on the disk
  bool broken_ = false;  // a write failed: nothing more is noted
};

// What the next start found of an installation cut off, and did about it.
enum class Recovery {
  none,           // no journal, or that of a completed installation, tidied
  restored,       // the earlier installation was put back
  nothing_left,   // a new installation's files were taken away; nothing had been replaced
  unreachable,    // a place the journal names cannot be reached: nothing was moved
  incomplete,     // something could not be put back; the journal stays for the next start
  unreadable,     // the journal cannot be read: nothing was moved
  untrusted,      // the journal names something outside the installer's places: nothing was moved
  busy,           // the journal is open in another installer: nothing was read or moved
};

struct RecoveryReport {
  Recovery outcome = Recovery::none;
  // The first name that could not be reached or put back, or the first outside the places.
  std::string name;
  std::size_t more = 0;  // how many more could not
};

// Puts back the earlier installation from the journal of a run that was cut off, acting only on
// the installer's own places: the runtime folders (c:\zeqexemf, c:\zeqexerm and the ZEQEXE
// folders of the Windows drive, the registry files inside them), the destinations the journal
// records, the two controls of the system folder, and the folders above those. `windows_folder`
// is the Windows folder as the system names it.
RecoveryReport recover_from_journal(OperatingSystem& os, std::string_view journal, std::string_view windows_folder);

// Undoes, in reverse order, the records of an installation that did not complete, or tidies
// those of one that did. True when all of it was done; otherwise `report` (when given) names
// what was not.
bool apply_journal(OperatingSystem& os, const std::vector<JournalRecord>& records, RecoveryReport* report = nullptr);

}  // namespace zeq
