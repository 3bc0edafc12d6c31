#include "engine/trusted_places.h"

#include <algorithm>

#include "core/windows1252.h"
#include "engine/install_procedure.h"
#include "engine/install_units.h"
#include "engine/kept_steps.h"
#include "engine/shared_controls.h"
#include "ui/message_boxes.h"
#include "ui/window_bookkeeping.h"

namespace zeq {

using namespace literals;

namespace {

// Each text fits the box with a folder of 80 characters.
constexpr auto folder_lead = "A pasta «"_w;
constexpr auto link_tail = "» é uma ligação para outro local."_w;
constexpr auto owner_tail = "» pertence a outro utilizador."_w;
constexpr auto unresolved_lead = "Não foi possível verificar a pasta «"_w;
constexpr auto unresolved_tail = "»."_w;
constexpr auto nothing_installed = "Nada foi instalado."_w;
constexpr auto nothing_restored = "Nada foi reposto."_w;
constexpr auto remove_it = "Remova-a e volte a instalar."_w;
constexpr auto check_it = "Verifique-a e volte a instalar."_w;
constexpr auto cannot_protect = "Não foi possível proteger a pasta "_w;
constexpr auto cannot_make = "Não foi possível criar a pasta "_w;

bool is_separator(char c) { return c == '\\' || c == '/'; }

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The root of a whole name ("c:\", or "\\server\share" for a network name, the server alone
// when no share follows) and the length it takes; nothing for any other form, such as a device's
// or one the system keeps for itself.
std::optional<std::size_t> root_length(std::string_view name) {
  if (name.size() >= 3 && name[1] == ':' && is_separator(name[2])) return 3;
  if (name.size() < 3 || !is_separator(name[0]) || !is_separator(name[1])) return std::nullopt;
  if (name[2] == '?' || name[2] == '.') return std::nullopt;
  const std::size_t server_end = std::min(name.find_first_of("\\/", 2), name.size());
  if (server_end == 2) return std::nullopt;
  if (server_end == name.size()) return server_end;
  const std::size_t share_end = std::min(name.find_first_of("\\/", server_end + 1), name.size());
  if (share_end == server_end + 1) return std::nullopt;
  return share_end;
}

bool trusted_owner(OwnerKind owner) {
  switch (owner) {
    case OwnerKind::administrators:
    case OwnerKind::system:
    case OwnerKind::trusted_installer:
    case OwnerKind::running_account:
    case OwnerKind::not_kept:
      return true;
    case OwnerKind::someone_else:
    case OwnerKind::unknown:
      break;
  }
  return false;
}

std::string folder_text(const UntrustedPlace& place, std::string_view outcome) {
  std::string text;
  switch (place.why) {
    case Distrust::link:
      text = std::string(folder_lead.view()) + place.folder + std::string(link_tail.view());
      break;
    case Distrust::foreign_owner:
      text = std::string(folder_lead.view()) + place.folder + std::string(owner_tail.view());
      break;
    case Distrust::unresolved:
      text = std::string(unresolved_lead.view()) + place.folder + std::string(unresolved_tail.view());
      break;
  }
  const auto what_to_do = place.why == Distrust::unresolved ? check_it.view() : remove_it.view();
  return text + " " + std::string(outcome) + " " + std::string(what_to_do);
}

[[noreturn]] void refuse(EngineContext& run, const UntrustedPlace& place) {
  show_installation_error(run, folder_text(place, nothing_installed.view()));
  close_all_windows(run);
  run.end_run();
}

std::string folder_of(std::string_view name) {
  const std::size_t slash = name.find_last_of("\\/");
  if (slash == std::string_view::npos) return {};
  // The root keeps its separator: "c:\" is a folder, "c:" the drive's current one.
  return std::string(name.substr(0, slash == 2 && name[1] == ':' ? 3 : slash));
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (is_separator(x) && is_separator(y)) || folded(x) == folded(y);
         });
}

std::optional<UntrustedPlace> find_untrusted_place(OperatingSystem& os, const std::vector<std::string>& places) {
  std::vector<std::string> examined;
  for (const std::string& place : places) {
    const std::optional<std::string> whole = os.full_name(place);
    const std::optional<std::size_t> root = whole ? root_length(*whole) : std::nullopt;
    if (!root) return UntrustedPlace{place, Distrust::unresolved};
    const bool on_network = is_separator((*whole)[0]);
    // The root, then each folder below it in turn.
    for (std::size_t end = *root; end != std::string::npos;) {
      std::string at = whole->substr(0, end);
      const std::size_t next = end < whole->size() ? whole->find_first_not_of("\\/", end) : std::string::npos;
      end = next == std::string::npos ? std::string::npos : std::min(whole->find_first_of("\\/", next), whole->size());
      if (std::any_of(examined.begin(), examined.end(), [&](const std::string& e) { return same_name(e, at); })) {
        continue;
      }
      examined.push_back(at);
      NameFacts facts = os.examine(at);
      // A drive's root is its volume, which no user can make a link (a drive mapped to a folder
      // may still show as one).
      if (facts.kind == NameKind::link && at.size() == *root) facts.kind = NameKind::folder;
      if (facts.kind == NameKind::absent || facts.kind == NameKind::file) break;  // nothing below it
      if (facts.kind == NameKind::link) return UntrustedPlace{at, Distrust::link};
      if (facts.kind == NameKind::unknown) return UntrustedPlace{at, Distrust::unresolved};
      if (!on_network && !trusted_owner(facts.owner)) {
        return UntrustedPlace{at, facts.owner == OwnerKind::unknown ? Distrust::unresolved : Distrust::foreign_owner};
      }
    }
  }
  return std::nullopt;
}

std::vector<std::string> runtime_places(const EngineContext& run) {
  std::vector<std::string> places = {std::string(runtime_folder(run)), zeqexe_folder(run), "c:\\zeqexemf",
                                     "c:\\zeqexerm", system_folder(run)};
  // The journal's own folder, once the start-up has found it (it is made with the journal otherwise).
  if (!run.units.journal().empty()) places.push_back(folder_of(run.units.journal()));
  return places;
}

void check_installation_places(EngineContext& run, const std::vector<std::string>& places) {
  if (auto untrusted = find_untrusted_place(run.os, places)) refuse(run, *untrusted);
}

void check_destination(EngineContext& run, std::string_view folder) {
  if (auto untrusted = find_untrusted_place(run.os, {std::string(folder)})) {
    run.plan.end_plan();
    run.units.undo();
    refuse(run, *untrusted);
  }
}

void check_recovery_places(EngineContext& run) {
  const std::string& journal = run.units.journal();
  if (journal.empty() || !run.os.exists(journal)) return;
  // A journal that cannot be read moves nothing; the recovery says so.
  const JournalReading reading = decode_journal(run.os.read_file(journal));
  std::vector<std::string> places = {folder_of(journal)};
  auto add_folder_of = [&places](std::string_view name) {
    std::string folder = folder_of(name);
    if (std::none_of(places.begin(), places.end(), [&](const std::string& p) { return same_name(p, folder); })) {
      places.push_back(std::move(folder));
    }
  };
  using Kind = JournalRecord::Kind;
  for (const JournalRecord& record : reading.records) {
    if (record.kind == Kind::header || record.kind == Kind::completed) continue;
    add_folder_of(record.name);
    if (record.kind == Kind::kept_aside) add_folder_of(record.other);
  }
  // Before the first window: the message alone, then the run ends with the journal kept.
  if (auto untrusted = find_untrusted_place(run.os, places)) {
    show_recovery_message(run, folder_text(*untrusted, nothing_restored.view()));
    run.end_run();
  }
}

void make_folders_above(EngineContext& run, std::string_view destination) {
  const std::optional<std::string> whole = run.os.full_name(destination);
  const std::optional<std::size_t> root = whole ? root_length(*whole) : std::nullopt;
  if (!root) return;  // refused by the check before
  std::vector<std::string> missing;
  for (std::string at = folder_of(*whole); at.size() > *root && !run.os.exists(at); at = folder_of(at)) {
    missing.push_back(at);
  }
  // On a share the owners and access lists are the server's, not this PC's users'.
  const bool on_network = is_separator((*whole)[0]);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    run.buffers.work_path.assign(*it);
    create_folder_kept(run);
    // Made just now, and by nobody else in between.
    const NameFacts made = run.os.examine(*it);
    if (made.kind != NameKind::folder || (!on_network && !trusted_owner(made.owner))) {
      fail_installation(run, std::string(cannot_make.view()) + *it + ".");
    }
    if (!on_network && run.os.protect_folder(*it, FolderAccess::above_destination) == ProtectResult::failed) {
      fail_installation(run, std::string(cannot_protect.view()) + *it + ".");
    }
  }
}

void protect_installer_folder(EngineContext& run, std::string_view folder) {
  // A folder that could not be made is reported by the first copy into it.
  if (!run.os.exists(folder)) return;
  if (run.os.protect_folder(folder, FolderAccess::installer_only) == ProtectResult::failed) {
    fail_installation(run, std::string(cannot_protect.view()) + std::string(folder) + ".");
  }
}

}  // namespace zeq
