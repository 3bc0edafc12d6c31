// zeq_cd_check [--list] CONTENT_FOLDER: checks a CD's content against every file the installer
// will read on every road, before the CD is pressed. A file is missing when no name of the folder
// matches it as Windows matches names (letter case aside); it is refused when it cannot be read
// whole, or, for an archive, when the installer's extractor would refuse it (read whole through
// its own checks, nothing written). Prints a line for each missing or refused file, grouped by
// the roads that need it, and a total. Exit status 0 when the CD is ready, 1 when it is not, 2 on
// a wrong command line. --list prints every road with the files it reads, and checks nothing.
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
#include "platform/zip/verification.h"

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
    std::string why;  // then what was found instead
  };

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
    if (!fs::is_regular_file(at, error)) return {{}, "a folder, not a file"};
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

// Empty when the file reads whole; otherwise what went wrong.
std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot be opened";
  std::vector<char> buffer(1 << 16);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
  }
  if (in.bad()) return "cannot be read whole";
  return {};
}

std::string verify(const fs::path& path) {
  auto file_system = zeq::zip::make_native_file_system();
  zeq::zip::Outcome outcome = zeq::zip::verify_archive(path.string(), *file_system);
  if (outcome.ok()) return {};
  std::string why = "the extractor refuses it: " + std::string(zeq::zip::kind_name(outcome.kind)) + ", " +
                    std::string(zeq::zip::reason_name(outcome.reason));
  if (!outcome.entry.empty()) why += " at " + outcome.entry;
  return why;
}

struct Needed {
  CdRead read;                 // as the installer first spells it
  std::set<std::size_t> roads;  // indexes into the roads
};

// Roads as a header, wrapped to the terminal's usual width.
void print_roads(const std::vector<Road>& roads, const std::set<std::size_t>& which) {
  if (which.size() == roads.size()) {
    std::printf("every road (%zu):\n", roads.size());
    return;
  }
  std::string line = which.size() == 1 ? "road " : "roads ";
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

int check(const fs::path& root, const std::vector<Road>& roads) {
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
  struct Problem {
    std::string word;  // "missing" or "refused"
    std::string path;
    std::string why;
  };
  std::map<std::set<std::size_t>, std::vector<Problem>> by_roads;
  std::size_t missing = 0, refused = 0, archives = 0;
  std::set<std::size_t> roads_hit;
  for (const Needed& n : needed) {
    if (n.read.kind == ReadKind::archive) ++archives;
    ContentFolder::Found found = content.find(n.read.path);
    Problem problem;
    if (found.path.empty() && found.why.starts_with("ambiguous")) {
      problem = {"refused", n.read.path, found.why};
      ++refused;
    } else if (found.path.empty()) {
      problem = {"missing", n.read.path, found.why == "missing" ? std::string() : found.why};
      ++missing;
    } else {
      std::string why = n.read.kind == ReadKind::archive ? verify(found.path) : read_whole(found.path);
      if (why.empty()) continue;
      problem = {"refused", n.read.path, why};
      ++refused;
    }
    by_roads[n.roads].push_back(std::move(problem));
    roads_hit.insert(n.roads.begin(), n.roads.end());
  }

  std::printf("CD content %s: %zu roads read %zu files, %zu of them archives\n", root.string().c_str(),
              roads.size(), needed.size(), archives);
  // Groups in the order of their first road, so the report follows the roads.
  std::vector<const std::pair<const std::set<std::size_t>, std::vector<Problem>>*> groups;
  for (const auto& group : by_roads) groups.push_back(&group);
  std::stable_sort(groups.begin(), groups.end(), [&](auto a, auto b) {
    if (a->first.size() == roads.size() || b->first.size() == roads.size()) return a->first.size() > b->first.size();
    return *a->first.begin() < *b->first.begin();
  });
  for (const auto* group : groups) {
    std::printf("\n");
    print_roads(roads, group->first);
    for (const Problem& p : group->second) {
      std::printf("  %-8s %s%s%s\n", p.word.c_str(), zeq::cp1252::to_utf8(p.path).c_str(), p.why.empty() ? "" : ": ",
                  p.why.c_str());
    }
  }
  if (missing + refused == 0) {
    std::printf("CD ready: every file of every road is there and reads whole.\n");
    return 0;
  }
  std::printf("\nCD not ready: %zu missing, %zu refused, on %zu of %zu roads.\n", missing, refused, roads_hit.size(),
              roads.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  bool listing = !args.empty() && args.front() == "--list";
  if (listing) args.erase(args.begin());
  if (listing ? !args.empty() : args.size() != 1) {
    std::fprintf(stderr, "usage: zeq_cd_check CONTENT_FOLDER\n       zeq_cd_check --list\n");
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
