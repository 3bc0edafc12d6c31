// Reads back, on Windows itself, what the installer's OS services set and see of owners and
// access lists, which Wine does not keep (it answers from the Unix owner and mode): run it as an
// administrator on a machine of the matrix. Prints "ok - ..." or "FAIL - ..." per check, each
// access list read back in SDDL, and exits with the number of failures.
//
//   access_check.exe FOLDER     FOLDER: a new folder at the root of a drive, such as
//                               C:\zeq-access; made, checked and removed
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>

#include "check_report.h"
#include "platform/win32/win32_os.h"

using zeq::checks::check;
using zeq::checks::report_end;
using zeq::win32::narrow;
using zeq::win32::wide;

namespace {

struct AccessList {
  bool read = false;
  bool protected_list = false;
  std::string sddl;  // the entries alone, "D:P(...)(...)"
};

AccessList read_back(const std::wstring& name) {
  AccessList out;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return out;
  }
  out.read = true;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (GetSecurityDescriptorControl(descriptor, &control, &revision)) out.protected_list = control & SE_DACL_PROTECTED;
  LPWSTR text = nullptr;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &text, nullptr)) {
    out.sddl = narrow(text);
    LocalFree(text);
  }
  LocalFree(descriptor);
  std::printf("# %s: %s\n", narrow(name).c_str(), out.sddl.c_str());
  return out;
}

// The entries of an access list in SDDL, those marked inherited ("ID") alone or all but them.
std::string entries(const std::string& sddl, bool inherited) {
  std::string out;
  for (std::size_t at = sddl.find('('); at != std::string::npos; at = sddl.find('(', at + 1)) {
    const std::string entry = sddl.substr(at, sddl.find(')', at) - at + 1);
    const std::string flags = entry.substr(entry.find(';') + 1, entry.find(';', entry.find(';') + 1) - entry.find(';') - 1);
    if ((flags.find("ID") != std::string::npos) == inherited) out += entry;
  }
  return out;
}

std::string without_inheritance_marks(std::string sddl) {
  for (std::size_t at; (at = sddl.find("ID")) != std::string::npos;) sddl.erase(at, 2);
  return sddl;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: access_check.exe FOLDER\n");
    return 2;
  }
  zeq::win32::WindowsOs os;
  const std::string top = narrow(argv[1]);
  const std::string runtime = top + "\\zeqexemf", above = top + "\\usr", destination = above + "\\zeq";
  const std::string at_root = top.substr(0, 3) + "zeq-access-probe";
  os.create_folder(top);
  os.create_folder(runtime);
  os.create_folder(at_root);

  // A folder of the installer's own: full control for administrators and the system, read and
  // run for users, on it and all below, protected from what lies above.
  check(os.protect_folder(runtime, zeq::FolderAccess::installer_only) == zeq::ProtectResult::done,
        "the runtime folder protected");
  AccessList own = read_back(wide(runtime));
  check(own.read && own.protected_list, "its access list is protected");
  check(own.sddl == "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)",
        "it holds exactly administrators and system full control, users read and run: " + own.sddl);
  os.create_folder(runtime + "\\programas");
  AccessList below = read_back(wide(runtime + "\\programas"));
  check(without_inheritance_marks(entries(below.sddl, true)) == "(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)",
        "a folder made below inherits it and nothing more: " + below.sddl);

  // A folder above the destination: the same for itself alone, while the destination made below
  // it gets what a folder at the root gets.
  os.create_folder(above);
  check(os.protect_folder(above, zeq::FolderAccess::above_destination) == zeq::ProtectResult::done,
        "the folder above the destination protected");
  AccessList over = read_back(wide(above));
  check(over.read && over.protected_list, "its access list is protected");
  check(over.sddl.find("(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)") != std::string::npos,
        "administrators and system full control, users read and run, on it alone: " + over.sddl);
  os.create_folder(destination);
  AccessList made = read_back(wide(destination));
  AccessList probe = read_back(wide(at_root));
  check(made.read && probe.read && !entries(probe.sddl, true).empty() &&
            entries(made.sddl, true) == entries(probe.sddl, true),
        "the destination inherits what a folder at the root inherits: " + made.sddl + " / " + probe.sddl);

  // What the check of the places sees.
  const zeq::NameFacts root = os.examine(top.substr(0, 3));
  check(root.kind == zeq::NameKind::folder &&
            (root.owner == zeq::OwnerKind::administrators || root.owner == zeq::OwnerKind::system ||
             root.owner == zeq::OwnerKind::trusted_installer),
        "the drive's root is a folder of the system's");
  const zeq::NameFacts mine = os.examine(runtime);
  check(mine.kind == zeq::NameKind::folder &&
            (mine.owner == zeq::OwnerKind::administrators || mine.owner == zeq::OwnerKind::running_account),
        "a folder made by the installer is the administrators' or the running account's");
  const std::string junction = top + "\\juncao";
  const std::wstring command = L"cmd.exe /c mklink /J \"" + wide(junction) + L"\" \"" + wide(runtime) + L"\" >nul";
  if (_wsystem(command.c_str()) == 0 && GetFileAttributesW(wide(junction).c_str()) != INVALID_FILE_ATTRIBUTES) {
    check(os.examine(junction).kind == zeq::NameKind::link, "a junction is a link");
    RemoveDirectoryW(wide(junction).c_str());
  }
  for (const std::string& folder : {runtime + "\\programas", runtime, destination, above, top, at_root}) {
    RemoveDirectoryW(wide(folder).c_str());
  }
  return report_end();
}
