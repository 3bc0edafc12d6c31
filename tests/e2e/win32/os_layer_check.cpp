// Checks the installer's operating-system services and record files on a real Windows file
// system and command processor (Wine in the tests). Prints "ok - ..." or "FAIL - ..." per check
// and exits with the number of failures.
//
//   os_layer_check.exe WORK_FOLDER OTHER_DRIVE_FOLDER CD_FILE
//                                                       the checks; both folders exist, the
//                                                       first holding only the link "ligacao"
//                                                       to its folder "alvo", the second empty;
//                                                       CD_FILE is a file of a pressed CD
//   os_layer_check.exe end CODE                         ends the run with CODE
//   os_layer_check.exe /S /C "LINE"                     as a command processor: writes what it was
//                                                       handed to %zeqcheck_record%
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "check_report.h"
#include "core/little_endian.h"
#include "core/windows1252.h"
#include "platform/win32/record_files_win32.h"
#include "platform/win32/win32_os.h"

using namespace zeq::literals;
using zeq::checks::check;
using zeq::checks::report_end;
using zeq::win32::narrow;
using zeq::win32::wide;

namespace {

// The loop variable is unsigned so that bytes from 0x80 up are not sign-extended: 0xE7 gives "e7",
// where a signed char would be widened to ffffffe7 and cut to "fff" by the size of part.
std::string hex(std::string_view bytes) {
  std::string out;
  char part[4];
  for (unsigned char c : bytes) {
    std::snprintf(part, sizeof part, "%02x", c);
    out += part;
  }
  return out;
}

// Files by their Windows-1252 names, read and written without the layer under test.
std::string read_file(const std::string& name) {
  // Sharing both reading and writing lets this open succeed beside a handle that still has the
  // file open for writing, provided that handle shares reading in turn.
  HANDLE file = CreateFileW(wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  // Stands for any open that fails, not only for an absent file. The text then shows up in the
  // message of a failed check, and check_copy_attributes tests for it by value.
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[4096];
  // ReadFile reports the end of the file as success with zero bytes, so the loop needs the test of
  // got as well as the one of the result.
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

// CREATE_ALWAYS empties an existing file first, so the file ends up holding exactly these bytes.
// Windows refuses it on a file that is read-only, hidden or system, so such attributes must be
// cleared before this is called on the same name again.
void write_file(const std::string& name, std::string_view bytes) {
  HANDLE file = CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// Sixteen zero bytes are how file_details says "no such file". An empty file still differs from
// that, because its date is not zero even though its size is.
bool all_zero(const zeq::FileDetails& details) {
  for (auto b : details) {
    if (b != 0) return false;
  }
  return true;
}

// The size is the first eight bytes, lowest byte first; the year follows at offset 8 in two bytes
// and the month at offset 10.
std::uint64_t size_of(const zeq::FileDetails& details) { return zeq::le::u64_at(details, 0); }

// Lays head over the start of a record otherwise made of fill, and cuts a head longer than the
// record. record_of('a', "first") is "first" and then 'a' to the end, so records with different
// fills cannot be mistaken for each other anywhere along their length.
zeq::Record record_of(char fill, std::string_view head) {
  zeq::Record record;
  record.fill(fill);
  for (std::size_t i = 0; i < head.size() && i < record.size(); ++i) record[i] = head[i];
  return record;
}

// Takes the whole record, fill included, so a comparison covers every byte and not just the head.
std::string text(const zeq::Record& record) { return std::string(record.begin(), record.end()); }
std::string text(const zeq::FileStatus& status) { return std::string(status.begin(), status.end()); }

void check_file_details(zeq::win32::WindowsOs& os, const std::string& work) {
  check(all_zero(os.file_details(work + "\\absent.txt")), "file details of a missing file are sixteen zero bytes");
  write_file(work + "\\empty.txt", "");
  auto empty = os.file_details(work + "\\empty.txt");
  check(!all_zero(empty) && size_of(empty) == 0, "an empty file has details, size 0: " + hex({reinterpret_cast<char*>(empty.data()), 16}));
  std::uint16_t year = zeq::le::u16_at(empty, 8);
  // GetSystemTime gives UTC, so the date in the details has to be in UTC too. Only year and month
  // are compared, which leaves room for the time that passes between the write and this call.
  SYSTEMTIME now;
  GetSystemTime(&now);
  check(year == now.wYear && empty[10] == now.wMonth, "an empty file has the date it was written");
  write_file(work + "\\five.txt", "12345");
  check(size_of(os.file_details(work + "\\five.txt")) == 5, "a file of 5 bytes has size 5");
  // The folder is given a file's extension, so only its attributes can tell that it is not a file.
  CreateDirectoryW(wide(work + "\\folder.txt").c_str(), nullptr);
  check(all_zero(os.file_details(work + "\\folder.txt")), "a folder is not a file");
  // The next two checks use names without a folder and depend on this call.
  os.change_folder(work);
  check(!all_zero(os.file_details("five.txt")), "a name relative to the current folder");
  // The first two characters of work are its drive, so work has to begin with a letter and a
  // colon. With no backslash after the colon, Windows looks in the current folder of that drive
  // and not in its root.
  check(!all_zero(os.file_details(work.substr(0, 2) + "five.txt")), "a name relative to the drive's current folder (C:five.txt)");
  std::string accented = work + "\\" + std::string("Instalação.txt"_w.view());
  // The file is made through wide and CreateFileW, not through the layer, so the layer must arrive
  // at the same UTF-16 name by itself to find it.
  write_file(accented, "x");
  check(size_of(os.file_details(accented)) == 1, "a name in Windows-1252 reaches the file system in UTF-16");
  // Depends on the machine having no drive Q:, as does the last presence check in
  // check_journal_services.
  check(all_zero(os.file_details("Q:\\autorun\\bin\\setup.exe")), "a drive that does not exist has no files");
}

void check_folders(zeq::win32::WindowsOs& os, const std::string& work, const std::string& other) {
  std::string folder = work + "\\" + std::string("Directório"_w.view());
  os.create_folder(folder);
  os.create_folder(folder);  // an existing folder is no error
  DWORD attributes = GetFileAttributesW(wide(folder).c_str());
  // INVALID_FILE_ATTRIBUTES has all its bits set, the directory bit among them, so without the
  // first test a folder that was never created would pass.
  check(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY), "create folder, twice");

  os.change_folder(folder);
  check(os.current_folder() == folder, "change folder, then get current folder, in Windows-1252");

  // U+03A9 has no place in Windows-1252, so the layer could not be given this name; the folder is
  // made and entered through Windows directly, and only the reading back is the layer's.
  std::wstring greek = wide(work) + L"\\Omega\x03A9";
  CreateDirectoryW(greek.c_str(), nullptr);
  SetCurrentDirectoryW(greek.c_str());
  check(os.current_folder() == work + "\\Omega?", "a folder Windows-1252 cannot write comes back with '?': " + os.current_folder());

  // Each drive keeps the folder last made current on it.
  std::string on_c = work + "\\sub";
  std::string on_other = other + "\\sub";
  os.create_folder(on_c);
  os.create_folder(on_other);
  // The order matters: after these two calls the other drive is the current one, so set_drive must
  // bring back on_c from what is kept for its drive, not from the folder in use.
  os.change_folder(on_c);
  os.change_folder(on_other);
  os.set_drive(on_c[0]);
  check(os.current_folder() == on_c, "set drive returns to that drive's folder: " + os.current_folder());
  // Turns an upper-case letter into its lower-case one: 'D' is 68, and 68 - 65 + 97 is 100, 'd'.
  // OTHER_DRIVE_FOLDER must therefore be given with an upper-case drive letter.
  os.set_drive(static_cast<char>(on_other[0] - 'A' + 'a'));
  check(os.current_folder() == on_other, "set drive, by a lower-case letter: " + os.current_folder());
  // Leaves the process in work rather than in a folder of the other drive.
  os.change_folder(work);
}

void check_copy(zeq::win32::WindowsOs& os, const std::string& work) {
  write_file(work + "\\source.ocx", "new contents");
  // The old text has 24 characters and the new one 12, so a copy that wrote over the target
  // without shortening it would leave a tail that the comparison catches.
  write_file(work + "\\target.ocx", "the old, longer contents");
  os.copy_file(work + "\\source.ocx", work + "\\target.ocx");
  check(read_file(work + "\\target.ocx") == "new contents", "copy file replaces an existing target");
  os.copy_file(work + "\\source.ocx", work + "\\target.ocx");
  check(read_file(work + "\\target.ocx") == "new contents", "copy file onto an identical target");
  os.copy_file(work + "\\source.ocx", work + "\\fresh.ocx");
  check(read_file(work + "\\fresh.ocx") == "new contents", "copy file to a new name");
}

// What an installation placed reaches the disk before it is recorded as complete: files named
// and those copied, on each drive; folders and missing names are passed over, nothing changes.
void check_flush(zeq::win32::WindowsOs& os, const std::string& work, const std::string& other) {
  write_file(work + "\\placed.dll", "placed");
  write_file(other + "\\placed elsewhere.dat", "on another drive");
  // The names mix both kinds of slash and include two that are not files, work itself and
  // "absent"; none of this may turn the result into a failure.
  bool flushed = os.flush_to_disk({work + "/placed.dll", other + "\\placed elsewhere.dat", work, work + "\\absent"});
  check(flushed, "flush files named on two drives, a folder and a missing name among them");
  check(read_file(work + "\\placed.dll") == "placed" && read_file(other + "\\placed elsewhere.dat") == "on another drive",
        "a flush leaves the files as they were");
  // The two files in the message come from check_copy, which has to run earlier with the same os.
  check(os.flush_to_disk({}), "flush the files copied (fresh.ocx, target.ocx) with nothing named");
}

// True only if all the bits asked for are set: a file that is merely hidden does not have
// read-only and hidden. A missing file gives false, so a check that an attribute is gone needs a
// check of the contents beside it.
bool has(const std::string& name, DWORD attributes) {
  DWORD found = GetFileAttributesW(wide(name).c_str());
  return found != INVALID_FILE_ATTRIBUTES && (found & attributes) == attributes;
}

// Copies replace a target whatever its attributes, as Explorer's do, and a copy from the CD,
// whose files are read-only, is not read-only: the next update, and the user, can replace it.
void check_copy_attributes(zeq::win32::WindowsOs& os, const std::string& work, const std::string& cd_file) {
  // Left in place by check_copy, which must have run before.
  const std::string source = work + "\\source.ocx";  // "new contents"
  const std::string target = work + "\\guarded.ocx";
  struct Case {
    DWORD attributes;
    const char* name;
  };
  const Case cases[] = {
      {FILE_ATTRIBUTE_READONLY, "read-only"},
      {FILE_ATTRIBUTE_HIDDEN, "hidden"},
      {FILE_ATTRIBUTE_SYSTEM, "system"},
      {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, "read-only, hidden and system"},
  };
  for (const Case& c : cases) {
    // DeleteFileW refuses a read-only file, so the attributes left by the round before are cleared
    // first. In the first round there is no target yet and both calls fail without effect.
    SetFileAttributesW(wide(target).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(wide(target).c_str());
    write_file(target, "the old, longer contents");
    // The read-only attribute last: Wine cannot record the others on a file it made read-only.
    DWORD others = c.attributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
    // For all three attributes, 7 in sum, this sets 6 (hidden and system) and the next call sets
    // 7. For read-only alone others is 0, and FILE_ATTRIBUTE_NORMAL is passed as the value that
    // means no attributes.
    SetFileAttributesW(wide(target).c_str(), others ? others : FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(wide(target).c_str(), c.attributes);
    // Confirms the preparation, since the checks after the copy would prove nothing if the target
    // had never had these attributes.
    check(has(target, c.attributes), std::string("the target is ") + c.name);
    os.copy_file(source, target);
    check(read_file(target) == "new contents", std::string("copy file replaces a ") + c.name + " target");
    check(!has(target, FILE_ATTRIBUTE_READONLY), std::string("the copy over a ") + c.name + " target is not read-only");
  }

  SetFileAttributesW(wide(target).c_str(), FILE_ATTRIBUTE_NORMAL);
  write_file(target, "kept");
  SetFileAttributesW(wide(target).c_str(), FILE_ATTRIBUTE_READONLY);
  // The source does not exist. A copy that clears the target's read-only attribute in order to
  // replace it must put it back when it fails, and may not have emptied the file by then.
  os.copy_file(work + "\\missing.ocx", target);
  check(read_file(target) == "kept" && has(target, FILE_ATTRIBUTE_READONLY),
        "a copy that fails leaves a read-only target as it was");
  SetFileAttributesW(wide(target).c_str(), FILE_ATTRIBUTE_NORMAL);

  const std::string copy = work + "\\from-cd.ocx";
  const std::string pressed = read_file(cd_file);
  // The first test keeps the comparison after the copy meaningful: if neither file could be read,
  // both would come back as "<missing>" and compare equal.
  check(pressed != "<missing>" && has(cd_file, FILE_ATTRIBUTE_READONLY), "the CD's file is there, read-only");
  os.copy_file(cd_file, copy);
  check(read_file(copy) == pressed, "copy file from the CD");
  check(!has(copy, FILE_ATTRIBUTE_READONLY), "a copy from the CD is not read-only");
  // Asks Windows for write access in earnest instead of trusting the attribute alone;
  // OPEN_EXISTING leaves the contents untouched.
  HANDLE file = CreateFileW(wide(copy).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  check(file != INVALID_HANDLE_VALUE, "the user can write to a copy from the CD");
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  DeleteFileW(wide(copy).c_str());
  // CopyFileW carries the attributes of its source over to the copy. FALSE allows an existing
  // target, so the refusal checked next comes from the read-only attribute, and the read-only copy
  // then serves as the target of os.copy_file below.
  CopyFileW(wide(cd_file).c_str(), wide(copy).c_str(), FALSE);
  check(has(copy, FILE_ATTRIBUTE_READONLY) && !CopyFileW(wide(source).c_str(), wide(copy).c_str(), FALSE),
        "(CopyFileW alone makes a read-only copy of the CD's file, and refuses to copy over it)");
  os.copy_file(source, copy);
  check(read_file(copy) == "new contents", "the next copy over it replaces it");
}

void check_environment(zeq::win32::WindowsOs& os) {
  std::string value(("valor com ç e "_w).view());
  // Byte 0x80 is U+20AC in Windows-1252, whereas ç has the same number, 0xE7, in both. Widening
  // each byte unchanged would pass for ç and fail here.
  value += "\x80";  // the euro sign
  os.set_environment("zeqtest", value);
  auto read = os.environment("zeqtest");
  check(read && *read == value, "set and read a variable in Windows-1252");
  wchar_t raw[64] = {};
  GetEnvironmentVariableW(L"zeqtest", raw, 64);
  // Compares with what Windows itself holds, because a conversion that was wrong in the same way
  // in both directions would still pass the check before.
  check(std::wstring(raw) == L"valor com \x00E7 e \x20AC", "the variable reaches Windows in UTF-16");
  check(!os.environment("zeqnotset"), "an unset variable reads as nothing");
}

// Commands run through the real command processor: "&", set, %name% and a batch that sees a
// variable set on the same line.
void check_commands(zeq::win32::WindowsOs& os, const std::string& work) {
  // The variable is read inside a batch because the command processor replaces %name% when it
  // reads a line: on the line that sets it, the old value would be used. The batch is read only
  // after the set has run.
  write_file(work + "\\show.bat", "@echo %zeqcob%>\"" + work + "\\cob.txt\"\r\n");
  std::string line = "set zeqcob=zeqxxx & " + work + "\\show.bat";
  // The padding must do no harm to the command. resize would also cut a longer line: the fixed
  // parts take 20 and 9 characters, so work may have at most 76, and no spaces, since the path is
  // not quoted.
  line.resize(105, ' ');
  os.run_command_line(line, zeq::CommandWindow::hidden);
  // The space before the line end belongs to the value, as set takes everything up to the "&".
  check(read_file(work + "\\cob.txt") == "zeqxxx \r\n", "a batch sees the variable set before it on the line: " +
        read_file(work + "\\cob.txt"));

  os.set_environment("zeqtest", "from the installer");
  // Replaces the value check_environment gave to zeqtest. The quotes around the file name must
  // survive the outer pair that the layer puts around the line.
  os.run_command_line("echo %zeqtest%>\"" + work + "\\quoted name.txt\"", zeq::CommandWindow::hidden);
  check(read_file(work + "\\quoted name.txt") == "from the installer\r\n",
        "a variable of the installer, and a line with its own quotes");

  os.change_folder(work);
  // Tests the folder twice over: cd prints it, and the relative name here.txt is found in work
  // only if the command started there.
  os.run_command_line("cd > here.txt", zeq::CommandWindow::hidden);
  check(read_file(work + "\\here.txt") == work + "\r\n", "a command starts in the installer's current folder");

  // Without %comspec%, the command processor of the system folder.
  wchar_t comspec[MAX_PATH] = {};
  GetEnvironmentVariableW(L"ComSpec", comspec, MAX_PATH);
  // A null value removes the variable. The value saved above is put back afterwards, as the
  // process and the commands it starts share it.
  SetEnvironmentVariableW(L"ComSpec", nullptr);
  os.run_command_line("echo fallback> fallback.txt", zeq::CommandWindow::hidden);
  check(read_file(work + "\\fallback.txt") == "fallback\r\n", "cmd.exe of the system folder when %comspec% is not set");
  SetEnvironmentVariableW(L"ComSpec", comspec);

  // The command processor named by %comspec% gets the whole line, as it stands, and waits.
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::string record = work + "\\handed.txt";
  // Names this very program as the command processor. The child finds /S as its first argument,
  // wmain sends it to act_as_command_processor, and it leaves its report in the file named by
  // zeqcheck_record, which it inherits.
  SetEnvironmentVariableW(L"ComSpec", self);
  os.set_environment("zeqcheck_record", record);
  // Holds what could be altered on the way: inner quotes, "&", a variable to expand and trailing
  // spaces. All of it must arrive unchanged.
  std::string full_line = "regsvr32.exe /s \"c:\\a b\\x.ocx\" & echo %x%";
  full_line.resize(105, ' ');
  os.run_command_line(full_line, zeq::CommandWindow::hidden);
  std::string expected = "\"" + narrow(self) + "\" /S /C \"" + full_line + "\"";
  // Read at once, so run_command_line must not return before the child has ended.
  std::string handed = read_file(record);
  // Only the first line of the report is the command line. If there is no line break, as in
  // "<missing>", substr gives the whole text and the check fails showing it.
  check(handed.substr(0, handed.find('\n')) == expected, "the processor named by %comspec% gets the whole line: " + handed);
  check(handed.find("\nshow 0\n") != std::string::npos, "a hidden command is started hidden");
  os.run_command_line("visible", zeq::CommandWindow::visible);
  // The second child has written its report over the first one, so it has to be read again.
  handed = read_file(record);
  check(handed.find("\nshow 1\n") != std::string::npos && handed.find("console 1") != std::string::npos,
        "a visible command is started shown, in a console of its own: " + handed);
  SetEnvironmentVariableW(L"ComSpec", comspec);
}

void check_record_files(const std::string& work) {
  zeq::win32::RecordFilesWin32 files;
  zeq::FileStatus status{};
  std::string folder = work + "\\zeqexemf";
  CreateDirectoryW(wide(folder).c_str(), nullptr);
  // The registry's own spelling: forward slashes.
  std::string name = folder + "/zeqinst.dir";
  // name and path mean the same file, one with forward slashes for the layer and one with
  // backslashes for the direct reads and writes.
  for (char& c : name) c = c == '\\' ? '/' : c;
  std::string path = folder + "\\zeqinst.dir";

  // These opens must come before the one for output that creates the file. Their order also shows
  // that a refused open creates nothing: had input-output made the file, extend would not answer
  // 35.
  check(!files.open(name, zeq::OpenMode::input, status) && text(status) == "35", "input on a missing file: 35");
  check(!files.open(name, zeq::OpenMode::input_output, status) && text(status) == "35", "input-output on a missing file: 35");
  check(!files.open(name, zeq::OpenMode::extend, status) && text(status) == "35", "extend on a missing file: 35");
  check(!files.open(work + "/nofolder/zeqinst.dir", zeq::OpenMode::input, status) && text(status) == "35",
        "input in a missing folder: 35");
  check(!files.open(work + "/nofolder/zeqinst.dir", zeq::OpenMode::output, status) && text(status) == "30",
        "output in a missing folder: a failure");

  auto file = files.open(name, zeq::OpenMode::output, status);
  check(file && text(status) == "00", "output creates a missing file");
  if (file) {
    check(text(file->write(record_of('a', "first"))) == "00", "write a record");
    check(text(file->write(record_of('b', "second"))) == "00", "write another");
    zeq::Record unused;
    check(text(file->read(unused)) == "30", "no reading a file opened for output");
    file->close();
  }
  // The two records end to end are the entire file: no header, separator or line end.
  std::string two = text(record_of('a', "first")) + text(record_of('b', "second"));
  check(read_file(path) == two, "the file holds the two records, nothing else");
  // The file is read after the refused open, which shows that it was not emptied before being
  // refused.
  check(!files.open(name, zeq::OpenMode::output, status) && text(status) == "30" && read_file(path) == two,
        "output on an existing file fails and leaves it whole");

  file = files.open(name, zeq::OpenMode::input, status);
  check(file && text(status) == "00", "input on an existing file");
  if (file) {
    zeq::Record record;
    check(text(file->read(record)) == "00" && text(record) == text(record_of('a', "first")), "read the first record");
    // The refused rewrite must not move the position either, as the next read has to give the
    // second record.
    check(text(file->rewrite(record)) == "30", "no rewriting a file opened for input");
    check(text(file->read(record)) == "00" && text(record) == text(record_of('b', "second")), "read the second");
    check(text(file->read(record)) == "10", "read at the end of the file: 10");
    check(text(file->write(record)) == "30", "no writing a file opened for input");
  }
  // Here the file is let go by destroying its object, without close, before it is opened again.
  file.reset();

  file = files.open(name, zeq::OpenMode::input_output, status);
  check(file && text(status) == "00", "input-output on an existing file");
  if (file) {
    zeq::Record record;
    check(text(file->rewrite(record_of('x', "x"))) == "30", "no rewriting before a read");
    // Two reads make the second record the one that rewrite replaces. Each rewrite uses up the
    // read before it, so the next one is refused, and the position ends behind the second record,
    // where the file ends.
    file->read(record);
    file->read(record);
    check(text(file->rewrite(record_of('c', "third"))) == "00", "rewrite the record read last");
    check(text(file->rewrite(record_of('d', "again"))) == "30", "no second rewrite of one read");
    check(text(file->read(record)) == "10", "the rewrite leaves the position after that record");
    file->close();
  }
  std::string rewritten = text(record_of('a', "first")) + text(record_of('c', "third"));
  check(read_file(path) == rewritten, "the rewrite replaced the second record in place");

  file = files.open(name, zeq::OpenMode::extend, status);
  check(file && text(status) == "00", "extend on an existing file");
  if (file) {
    check(text(file->write(record_of('e', "appended"))) == "00", "write at the end");
    file->close();
  }
  check(read_file(path) == rewritten + text(record_of('e', "appended")), "extend appends after the last record");

  // One whole record and 30 bytes of a broken one. With records of n bytes the file has n + 30;
  // extend must start at n, so that the two writes end at 2n and 3n and cover the stray bytes.
  write_file(path, text(record_of('a', "whole")) + std::string(30, 's'));
  file = files.open(name, zeq::OpenMode::input, status);
  if (file) {
    zeq::Record record;
    check(text(file->read(record)) == "00", "a whole record before a short one");
    check(text(file->read(record)) == "10", "a short last record: 10");
  }
  file.reset();
  file = files.open(name, zeq::OpenMode::extend, status);
  if (file) {
    check(text(file->write(record_of('n', "next"))) == "00", "write after a short last record");
    check(text(file->write(record_of('m', "more"))) == "00", "write another after it");
  }
  file.reset();
  check(read_file(path) == text(record_of('a', "whole")) + text(record_of('n', "next")) + text(record_of('m', "more")),
        "extend writes over a short last record, from the end of the last whole one");

  // (Whether a read-only file refuses writing is the file system's answer, and under Wine run by
  // root it does not; only the reading is the layer's.)
  SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY);
  // Works only if input asks Windows for reading alone, since asking for write access as well
  // would be refused on a read-only file.
  file = files.open(name, zeq::OpenMode::input, status);
  check(file && text(status) == "00", "input on a read-only file");
  file.reset();
  SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// What the check of the installation's places sees: WORK_FOLDER holds "ligacao", a link the test
// planted (a Unix symbolic link, which Wine reports as a reparse point) to its folder "alvo".
void check_places(zeq::win32::WindowsOs& os, const std::string& work) {
  os.create_folder(work + "\\pasta");
  write_file(work + "\\ficheiro.txt", "x");
  const zeq::NameFacts folder = os.examine(work + "\\pasta");
  // Windows can make the Administrators group, instead of the account itself, the owner of what an
  // administrator creates, so either owner is accepted.
  check(folder.kind == zeq::NameKind::folder &&
            (folder.owner == zeq::OwnerKind::running_account || folder.owner == zeq::OwnerKind::administrators),
        "a folder made here is a folder of the running account");
  check(os.examine(work + "\\ficheiro.txt").kind == zeq::NameKind::file, "a file is a file");
  check(os.examine(work + "\\nada").kind == zeq::NameKind::absent, "a name not there is absent");
  // examine does not tell a missing name from a missing folder above it; presence does, with
  // no_folder.
  check(os.examine(work + "\\nada\\mais").kind == zeq::NameKind::absent, "below a name not there, absent");
  check(os.examine(work + "\\ligacao").kind == zeq::NameKind::link, "a planted link is a link, not followed");
  check(os.examine(work + "\\alvo").kind == zeq::NameKind::folder, "the folder it leads to is a folder");
  // "alvo\.." cancels out and the final "\." is dropped. The comparison needs WORK_FOLDER itself
  // to be a full name without such parts.
  check(os.full_name(work + "\\alvo\\..\\pasta\\.") == work + "\\pasta", "a name made whole as the system makes it");
  check(os.protect_folder(work + "\\pasta", zeq::FolderAccess::installer_only) == zeq::ProtectResult::done,
        "a plain folder takes its access list");
  // The link leads to a folder that exists, so a call that followed it would succeed; failed shows
  // that it stopped at the link.
  check(os.protect_folder(work + "\\ligacao", zeq::FolderAccess::installer_only) == zeq::ProtectResult::failed,
        "no access list is set through a link");
  check(os.protect_folder(work + "\\nada", zeq::FolderAccess::above_destination) == zeq::ProtectResult::failed,
        "nor on a name not there");
}

// The installer's own folder, its lock, the journal held while it is written, what is at a
// name, and a removal at the next start of Windows.
void check_journal_services(zeq::win32::WindowsOs& os, const std::string& work) {
  using Os = zeq::OperatingSystem;
  wchar_t windows[MAX_PATH] = {};
  // Unlike GetWindowsDirectoryW, this gives the shared Windows folder and not one private to a
  // user on a terminal server.
  GetSystemWindowsDirectoryW(windows, MAX_PATH);
  const Os::OwnFolder folder = os.own_folder();
  check(folder.state == Os::OwnFolder::State::ready && folder.name == narrow(windows) + "\\zeqinst" &&
            folder.windows == narrow(windows),
        "the own folder is zeqinst in the Windows folder the system names: " + folder.name);
  // The first call may have created the folder; this one meets it already there, with its access
  // list set, and must accept it.
  check(os.own_folder().state == Os::OwnFolder::State::ready, "the own folder, found again");
  // dacl will point into descriptor, so only descriptor is freed, and only after the last use of
  // the entries.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(wide(folder.name).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &dacl, nullptr, &descriptor) == ERROR_SUCCESS) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    ACL_SIZE_INFORMATION size{};
    // A folder without a list, which Windows treats as open to everyone, gives a null dacl;
    // counted is then false and so is both.
    const bool counted = dacl && GetAclInformation(dacl, &size, sizeof size, AclSizeInformation);
    // Administrators and SYSTEM, full control each, nothing inherited from the Windows folder.
    bool both = counted && size.AceCount == 2;
    std::string entries;
    for (DWORD i = 0; counted && i < size.AceCount; ++i) {
      void* entry = nullptr;
      // Only an entry that allows access has the layout used below, so the type is tested before
      // the cast; any other kind fails the list.
      if (!GetAce(dacl, i, &entry) || static_cast<ACE_HEADER*>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE) {
        both = false;
        continue;
      }
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
      // The SID lies inside the entry, which varies in length; SidStart is just its first part,
      // and its address is that of the whole SID.
      PSID sid = &allowed->SidStart;
      LPWSTR sid_text = nullptr;
      if (ConvertSidToStringSidW(sid, &sid_text)) {
        entries += " " + narrow(sid_text) + ":" + std::to_string(allowed->Mask);
        LocalFree(sid_text);
      }
      // Asks that all the bits of full control be present; entries only feeds the message.
      both = both && (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS &&
             (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid));
    }
    // Wine keeps no descriptor of its own for a folder: it derives one from the host's owner and
    // mode, so there the list is only shown. On Windows it is checked.
    const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (wine) {
      std::printf("ok - the own folder's access list as Wine derives it (not checked):%s\n", entries.c_str());
    } else {
      // The protected flag is what keeps entries of the Windows folder from being inherited later.
      check(both && (control & SE_DACL_PROTECTED),
            "the own folder's access list: protected; Administrators and SYSTEM, full control, nothing else:" +
                entries);
    }
    LocalFree(descriptor);
  } else {
    check(false, "the own folder's access list can be read");
  }

  const std::string lock = folder.name + "\\zeqinst.lck";
  // Plays the second installer within the same process, so the lock and the journal must be
  // refused to another object and not merely to another process.
  zeq::win32::WindowsOs other;
  check(os.hold_lock(lock) == Os::Lock::held, "the lock is held");
  check(other.hold_lock(lock) == Os::Lock::held_elsewhere, "a second installer finds the lock held");
  check(other.hold_lock(work) == Os::Lock::failed, "a folder in the lock's place is no lock");

  const std::string journal = work + "\\journal.jnl";
  check(os.append_durably(journal, "record"), "the journal written");
  // Busy although append_durably has returned: os keeps the journal open between writes. It must
  // still be able to read it and, below, to remove it.
  check(other.read_file(journal).state == zeq::FileContents::State::busy, "the journal being written is busy elsewhere");
  check(os.read_file(journal).bytes == "record", "the installer reads its own journal");
  check(os.remove_file(journal), "the journal removed");
  check(os.read_file(work).state == zeq::FileContents::State::unreadable, "a folder read as a file is unreadable");

  write_file(work + "\\present.txt", "x");
  // These five checks tell apart the answers of presence: a missing file, a missing folder above
  // it and a missing drive are three different results.
  check(os.presence(work + "\\present.txt") == Os::Presence::file, "presence: a file");
  check(os.presence(work) == Os::Presence::folder, "presence: a folder");
  check(os.presence(work + "\\absent.txt") == Os::Presence::absent, "presence: absent in a folder that is there");
  check(os.presence(work + "\\nofolder\\absent.txt") == Os::Presence::no_folder, "presence: its folder is not there");
  check(os.presence("Q:\\zeq\\absent.txt") == Os::Presence::unreachable, "presence: a drive that is not there");
  // Checks only that the request is accepted. The file stays, and the removal remains pending on
  // the machine after the run.
  check(os.remove_at_restart(work + "\\present.txt"), "a file named for removal when Windows starts next");
}

// Started by the command runner in place of the command processor: records its command line,
// how it was asked to show itself and whether it has a console window.
int act_as_command_processor() {
  // Without the variable there is nowhere to report to, and the exit code 2 is all that is left.
  wchar_t record[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"zeqcheck_record", record, MAX_PATH)) return 2;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  // wShowWindow has a meaning only when the flag is set; without the flag the report says 0.
  bool shown = (startup.dwFlags & STARTF_USESHOWWINDOW) && startup.wShowWindow != SW_HIDE;
  // Takes the raw command line, because splitting it into arguments would lose the quotes under
  // test. check_commands searches for these very lines, so the two must change together.
  std::string line = narrow(GetCommandLineW()) + "\nshow " + (shown ? "1" : "0") + "\nconsole " +
                     (GetConsoleWindow() ? "1" : "0") + "\n";
  write_file(narrow(record), line);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Must come before the count of arguments is looked at: called as a command processor with the
  // line "visible", the program has argc 4 and would otherwise start the checks again.
  if (argc >= 2 && std::wstring(argv[1]) == L"/S") return act_as_command_processor();
  zeq::win32::WindowsOs os;
  // end_run is expected not to return; if it did, the three arguments would lead to the usage
  // message and exit code 2.
  if (argc == 3 && std::wstring(argv[1]) == L"end") os.end_run(_wtoi(argv[2]));
  if (argc != 4) {
    std::printf("usage: os_layer_check WORK_FOLDER OTHER_DRIVE_FOLDER CD_FILE | end CODE\n");
    return 2;
  }
  std::string work = narrow(argv[1]);
  std::string other = narrow(argv[2]);
  // The order is part of the checks: they share os, the current folder and the files in work.
  // check_flush and check_copy_attributes use what check_copy leaves behind.
  check_file_details(os, work);
  check_folders(os, work, other);
  check_copy(os, work);
  check_flush(os, work, other);
  check_copy_attributes(os, work, narrow(argv[3]));
  check_environment(os);
  check_commands(os, work);
  check_record_files(work);
  check_places(os, work);
  check_journal_services(os, work);
  return report_end();
}
