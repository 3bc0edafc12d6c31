// zeq_cd_check [--list | --version] CONTENT_FOLDER: checks a CD's content against every file the
// installer will read on every road, before the CD is pressed. A file is missing when no name of
// the folder matches it as Windows matches names (letter case aside); it is refused when it cannot
// be read whole, or, for an archive, when the installer's extractor would refuse it (read whole
// through its own checks, nothing written). An edition folder of another version than the
// installer's (portugal\mf\630 beside portugal\mf\640) is refused: its installations would never
// read it. Prints a line for each missing or refused file, grouped by the installations that need
// it, with what is wrong and what to do, and a total. Exit status 0 when the CD is ready, 1 when it
// is not, 2 on a wrong command line. --list prints every road with the files it reads, and checks
// nothing; --version prints the version the installer installs (the project's, "6.40").
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cd_roads.h"
#include "core/windows1252.h"
#include "maker_words.h"
#include "platform/zip/verification.h"
#include "zeq_version.h"

namespace {

namespace fs = std::filesystem;
using zeq::cd_check::CdRead;
using zeq::cd_check::ReadKind;
using zeq::cd_check::Road;

std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view kind_word(ReadKind kind) {
  switch (kind) {
    case ReadKind::file: return "file";
    case ReadKind::archive: return "archive";
    case ReadKind::bitmap: return "bitmap";
  }
  return "file";
}

// Finds a CD path in the content folder name by name, letter case aside, as Windows does.
class ContentFolder {
 public:
  explicit ContentFolder(fs::path root) : root_(std::move(root)) {}

  struct Found {
    fs::path path;    // empty when missing or ambiguous
    std::string why;  // empty when it is a file; otherwise what was found instead
  };

  // The entries of a folder of the CD path (none when it is not there), by their folded names.
  const std::map<std::string, std::vector<fs::path>>& entries_of(std::string_view cd_folder) {
    static const std::map<std::string, std::vector<fs::path>> none;
    Found found = find(cd_folder);
    if (found.why != "a folder, not a file") return none;
    return entries(found.path);
  }

  Found find(std::string_view cd_path) {
    fs::path at = root_;
    std::string utf8 = zeq::cp1252::to_utf8(cd_path);
    std::string_view rest = utf8;
    while (!rest.empty()) {
      std::size_t cut = rest.find('\\');
      std::string_view name = rest.substr(0, cut);
      rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
      if (name.empty()) continue;
      const std::vector<fs::path>& matches = entries(at)[folded(name)];
      if (matches.empty()) return {{}, "missing"};
      if (matches.size() > 1) {
        return {{}, "ambiguous: " + matches[0].filename().string() + " and " + matches[1].filename().string() +
                        " differ only in letter case"};
      }
      at = matches[0];
    }
    std::error_code error;
    if (!fs::is_regular_file(at, error)) return {at, "a folder, not a file"};
    return {at, {}};
  }

 private:
  std::map<std::string, std::vector<fs::path>>& entries(const fs::path& folder) {
    auto [it, fresh] = listings_.try_emplace(folder.string());
    if (fresh) {
      std::error_code error;
      for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        it->second[folded(entry->path().filename().string())].push_back(entry->path());
      }
      for (auto& [name, paths] : it->second) std::sort(paths.begin(), paths.end());
    }
    return it->second;
  }

  fs::path root_;
  std::map<std::string, std::map<std::string, std::vector<fs::path>>> listings_;
};

// Empty when the file reads whole; otherwise what went wrong and what to do.
std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "it cannot be opened; check that it may be read";
  std::vector<char> buffer(1 << 16);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
  }
  if (in.bad()) return "it cannot be read to its end; copy it again from where it was made";
  return {};
}

std::string verify(const fs::path& path) {
  auto file_system = zeq::zip::make_native_file_system();
  zeq::zip::Outcome outcome = zeq::zip::verify_archive(path.string(), *file_system);
  if (outcome.ok()) return {};
  return zeq::cd_check::archive_refusal(outcome);
}

struct Needed {
  CdRead read;                 // as the installer first spells it
  std::set<std::size_t> roads;  // indexes into the roads
};

// The installations that need a file, as a header wrapped to the terminal's usual width.
void print_roads(const std::vector<Road>& roads, const std::set<std::size_t>& which) {
  if (which.size() == roads.size()) {
    std::printf("needed by every installation (%zu):\n", roads.size());
    return;
  }
  std::string line = "needed by ";
  std::string out;
  bool first = true;
  for (std::size_t index : which) {
    std::string piece = (first ? "" : ", ") + roads[index].name;
    if (line.size() + piece.size() > 98) {
      out += line + (first ? "" : ",") + "\n";
      line = "      " + roads[index].name;
    } else {
      line += piece;
    }
    first = false;
  }
  std::printf("%s%s:\n", out.c_str(), line.c_str());
}

int list(const std::vector<Road>& roads) {
  for (const Road& road : roads) {
    std::printf("%s (%zu files)\n", road.name.c_str(), road.reads.size());
    for (const CdRead& read : road.reads) {
      std::printf("  %-8s %s\n", std::string(kind_word(read.kind)).c_str(), zeq::cp1252::to_utf8(read.path).c_str());
    }
  }
  return 0;
}

bool starts_with_folder(std::string_view path, std::string_view folder) {
  return !folder.empty() && path.size() > folder.size() && path[folder.size()] == '\\' &&
         folded(path.substr(0, folder.size())) == folded(folder);
}

// A name of three digits is a version's edition folder ("640").
bool names_a_version(std::string_view name) {
  return name.size() == 3 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct Problem {
  std::string word;  // "missing" or "refused"
  std::string path;  // in UTF-8
  std::string why;   // what is wrong, then what to do
};

int check(const fs::path& root, const std::vector<Road>& roads) {
  const std::string version = ZEQ_VERSION_DIGITS;
  // Each file once, letter case aside: CD_POR.bmp and cd_por.bmp are one file on Windows.
  std::vector<Needed> needed;
  std::map<std::string, std::size_t> by_name;
  for (std::size_t r = 0; r < roads.size(); ++r) {
    for (const CdRead& read : roads[r].reads) {
      auto [it, fresh] = by_name.try_emplace(folded(read.path), needed.size());
      if (fresh) needed.push_back({read, {}});
      if (read.kind == ReadKind::archive) needed[it->second].read.kind = ReadKind::archive;
      needed[it->second].roads.insert(r);
    }
  }

  ContentFolder content(root);
  std::map<std::set<std::size_t>, std::vector<Problem>> by_roads;
  std::size_t missing = 0, refused = 0, archives = 0;
  std::set<std::size_t> roads_hit;
  auto report = [&](const std::set<std::size_t>& which, Problem problem) {
    ++(problem.word == "missing" ? missing : refused);
    by_roads[which].push_back(std::move(problem));
    roads_hit.insert(which.begin(), which.end());
  };

  // The edition folders: those of this version are read, those of another are not this release's.
  std::map<std::string, std::set<std::size_t>> editions;  // folded edition folder: its roads
  std::map<std::string, std::string> edition_names;
  for (std::size_t r = 0; r < roads.size(); ++r) {
    if (roads[r].edition_folder.empty()) continue;
    editions[folded(roads[r].edition_folder)].insert(r);
    edition_names.try_emplace(folded(roads[r].edition_folder), roads[r].edition_folder);
  }
  std::set<std::string> missing_editions;
  for (const auto& [key, which] : editions) {
    const std::string& edition = edition_names[key];
    std::string parent = edition.substr(0, edition.rfind('\\'));
    ContentFolder::Found at = content.find(edition);
    if (at.why == "missing") missing_editions.insert(key);
    for (const auto& [name, paths] : content.entries_of(parent)) {
      if (!names_a_version(name) || name == version) continue;
      report(which, {"refused", zeq::cp1252::to_utf8(parent) + "\\" + paths.front().filename().string(),
                     "an edition folder of version " + zeq::cd_check::version_text(name) +
                         ", but this setup.exe installs version " + zeq::cd_check::version_text(version) +
                         " from " + zeq::cp1252::to_utf8(edition) + "; put the edition of " +
                         zeq::cd_check::version_text(version) +
                         " there instead, or build setup.exe of the content's version (project VERSION "
                         "in CMakeLists.txt)"});
    }
  }

  std::map<std::string, std::size_t> missing_in_edition;  // folded edition folder: its files
  for (const Needed& n : needed) {
    if (n.read.kind == ReadKind::archive) ++archives;
    auto edition = std::find_if(missing_editions.begin(), missing_editions.end(),
                                [&](const std::string& key) { return starts_with_folder(n.read.path, key); });
    if (edition != missing_editions.end()) {
      ++missing_in_edition[*edition];
      continue;
    }
    ContentFolder::Found found = content.find(n.read.path);
    std::string path = zeq::cp1252::to_utf8(n.read.path);
    std::string use(zeq::cd_check::use_of(n.read.kind));
    if (found.why.starts_with("ambiguous")) {
      report(n.roads, {"refused", path, found.why + ", and Windows, which takes them for one name, could open "
                                                    "either; keep one of them"});
    } else if (!found.why.empty()) {
      std::string as = path;
      std::replace(as.begin(), as.end(), '\\', '/');
      report(n.roads, {"missing", path, use + (found.why == "missing" ? "" : " (there is " + found.why + ")") +
                                            "; put it into the content folder as " + as + " (letter case aside)"});
    } else {
      std::string why = n.read.kind == ReadKind::archive ? verify(found.path) : read_whole(found.path);
      if (!why.empty()) report(n.roads, {"refused", path, use + ": " + why});
    }
  }
  for (const std::string& key : missing_editions) {
    std::string edition = zeq::cp1252::to_utf8(edition_names[key]);
    std::string as = edition;
    std::replace(as.begin(), as.end(), '\\', '/');
    report(editions[key], {"missing", edition + "\\",
                           "the edition folder of version " + zeq::cd_check::version_text(version) + " with the " +
                               std::to_string(missing_in_edition[key]) +
                               " files these installations read; put the edition into the content folder as " +
                               as + "/"});
  }

  std::printf("CD content %s for setup.exe %s: %zu installations read %zu files, %zu of them archives\n",
              root.string().c_str(), ZEQ_VERSION_TEXT, roads.size(), needed.size(), archives);
  // Groups in the order of their first installation, so the report follows the wizard.
  std::vector<const std::pair<const std::set<std::size_t>, std::vector<Problem>>*> groups;
  for (const auto& group : by_roads) groups.push_back(&group);
  std::stable_sort(groups.begin(), groups.end(), [&](auto a, auto b) {
    if (a->first.size() == roads.size() || b->first.size() == roads.size()) return a->first.size() > b->first.size();
    return *a->first.begin() < *b->first.begin();
  });
  if (!groups.empty()) {
    std::printf("(an installation is named by its component, pos point of sale, apl application or run the "
                "runtime alone,\n then its country edition and its runtime; \"update\": an earlier one taken "
                "over from the list)\n");
  }
  for (const auto* group : groups) {
    std::printf("\n");
    print_roads(roads, group->first);
    for (const Problem& p : group->second) {
      std::printf("  %-8s %s: %s\n", p.word.c_str(), p.path.c_str(), p.why.c_str());
    }
  }
  if (missing + refused == 0) {
    std::printf("CD ready: every file of every installation is there and reads whole.\n");
    return 0;
  }
  std::printf("\nCD not ready: %zu missing, %zu refused, on %zu of %zu installations.\n", missing, refused,
              roads_hit.size(), roads.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && args.front() == "--version") {
    std::printf("%s\n", ZEQ_VERSION_TEXT);
    return 0;
  }
  bool listing = !args.empty() && args.front() == "--list";
  if (listing) args.erase(args.begin());
  if (listing ? !args.empty() : args.size() != 1) {
    std::fprintf(stderr, "usage: zeq_cd_check CONTENT_FOLDER\n       zeq_cd_check --list\n       zeq_cd_check --version\n");
    return 2;
  }
  std::vector<Road> roads = zeq::cd_check::installer_roads();
  if (listing) return list(roads);
  fs::path root(args.front());
  std::error_code error;
  if (!fs::is_directory(root, error)) {
    std::fprintf(stderr, "zeq_cd_check: %s is not a folder\n", root.string().c_str());
    return 2;
  }
  return check(root, roads);
}
