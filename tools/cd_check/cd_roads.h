// Every file the installer reads from its CD, road by road, found by running the installer's own
// logic in a dry run: the real main flow, wizard, versions list, install procedure, extraction
// and completion, over services that record what is asked of them and touch nothing. So the
// names are exactly those the installer builds (type substitutions, cuts at the field widths and
// conditions included), and a change to the logic changes the check with it.
#pragma once

#include <string>
#include <vector>

namespace zeq::cd_check {

enum class ReadKind {
  file,     // copied or checked by the installer
  archive,  // extracted by the archive module
  bitmap,   // named by a panel or a bitmap change, loaded by the toolkit
};

struct CdRead {
  std::string path;  // below the CD root, as the installer spells it ("portugal\mf\640\pos06400.doc")
  ReadKind kind = ReadKind::file;
  friend bool operator==(const CdRead&, const CdRead&) = default;
};

struct Road {
  std::string name;  // "pos portugal mf", "update pos portugal mf", "run rm"
  std::vector<CdRead> reads;  // in the order first asked for, each once
  // The edition folder it installs from, below the CD root ("portugal\mf\640"); empty for the
  // runtime alone.
  std::string edition_folder;
};

// The roads a user can take from this installer: every component, country and runtime the
// wizard offers, then each point-of-sale or application installation taken over again from the
// versions list (F2) on a later run.
std::vector<Road> installer_roads();

}  // namespace zeq::cd_check
