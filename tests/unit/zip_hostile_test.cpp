// Hostile and damaged archives: each is refused, and the disk shows it. Every case runs twice,
// into a target that does not exist yet and into one that holds an earlier "good.txt"; afterwards
// nothing may be outside the target, the earlier file must be untouched, and no temporary or
// folder of the failed extraction may remain.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "platform/zip/archive_index.h"
#include "platform/zip/extraction.h"
#include "support/zip_tests.h"

namespace zeq::zip {
namespace {

using testing::put16;
using testing::put32;
using testing::put64;
using testing::ZipLayout;

// Builds archives in memory, writes them to a temporary folder, runs extract_archive on them and
// compares the Outcome and a listing of that folder with what is expected. hostile_cases supplies
// spoilt archives as a table that one test loops over; a second table leaves the archive sound and
// plants links, files or folders in the target instead. Further tests cut a good archive short,
// and show what must still be extracted. CountingFileSystem stands between the extraction and the
// disk, so a refusal made before any writing can be told from a later one. The folder and the
// counter live for a whole test, so the table loops reset both before each extraction.
const std::string good_data = "new content of good.txt, which must never replace the old one\n";

// "good.txt" first, so that a refusal found late would show as a written file.
ZipBuilder with_good(ZipEntry hostile) {
  // The order is fixed for the patches too: "good.txt" is entries[0] of the layout and the hostile
  // entry entries[1], and whatever a case adds afterwards starts at entries[2].
  ZipBuilder b;
  b.file("good.txt", good_data);
  b.add(std::move(hostile));
  return b;
}

// Only the name is out of order here; the data is plain, so the refusal has to come from the check
// of the name.
std::string hostile_name(std::string name) { return with_good(entry(std::move(name), "evil")).build(); }

// Builds the archive, then lets the case change its bytes at the recorded offsets.
std::string patched(const ZipBuilder& builder, std::function<void(std::string&, const ZipLayout&)> patch) {
  // The patch runs on the finished bytes, so sizes, checksums and offsets the builder worked out
  // keep their old values and only the patched field disagrees with them. Patches overwrite in
  // place: inserting bytes would make the later offsets of the layout wrong.
  ZipLayout layout;
  std::string bytes = builder.build(&layout);
  patch(bytes, layout);
  return bytes;
}

// The table fills this by position, so the order of the fields matters. A case that leaves out the
// last field claims that the index alone is enough to refuse it, and the test then demands that
// nothing was created.
struct HostileCase {
  std::string what;
  // A function rather than finished bytes, because the test's folder is not known when the table
  // is made; the absolute path case needs it. It is called anew for each of the two states of the
  // target.
  std::function<std::string(const fs::path& root)> archive;
  FailureKind kind;
  Reason reason;
  // Compared exactly with the entry in the outcome, so it must be spelt as the extraction reports
  // it. It is empty where the failure belongs to the archive as a whole, such as a missing end
  // record.
  std::string entry;  // "{root}" stands for the test's folder
  // Found in the data (not in the index): the extraction began writing before it failed.
  bool found_in_data = false;
};

// The native file system, counting what it creates.
class CountingFileSystem : public testing::PassThroughFileSystem {
 public:
  // The count goes up before the call is passed on, so an attempt that fails counts as well. A
  // zero therefore means that no creation was even tried.
  FsResult create_folder(const std::string& path) override {
    ++created;
    return real->create_folder(path);
  }
  FsResult create_new_file(const std::string& path, std::unique_ptr<WritableFile>& file) override {
    ++created;
    return real->create_new_file(path, file);
  }

  std::atomic<int> created{0};  // workers create files too
};

std::vector<HostileCase> hostile_cases() {
  using K = FailureKind;
  using R = Reason;
  std::vector<HostileCase> c;
  // The inner function captures the name by value because it is stored in the table and called
  // after this function has returned. The same name is the expected entry, so a refused name must
  // be reported as the archive spells it, backslashes included.
  auto name_case = [&](std::string what, std::string name, R reason) {
    c.push_back({what, [name](const fs::path&) { return hostile_name(name); }, K::entry_refused, reason, name});
  };
  // Names that would land outside the target or that Windows reads as something else.
  c.push_back({"absolute path",
               [](const fs::path& root) { return hostile_name((root / "absolute.txt").string()); },
               K::entry_refused, R::absolute_path, "{root}/absolute.txt"});
  name_case("drive letter", "C:\\evil.txt", R::absolute_path);
  // This name also holds a colon, yet the expected reason is the drive and not the colon: the
  // drive form takes precedence, and R::colon is left for names such as "good.txt:hidden".
  name_case("drive-relative path", "c:evil.txt", R::absolute_path);
  name_case("UNC name", "\\\\server\\share\\evil.txt", R::absolute_path);
  name_case("parent folder", "../evil.txt", R::parent_folder);
  // Starting in "deep/out", "sub" goes down one, the first ".." returns to "out" and the second
  // reaches "deep". A check of only the first component would let it through.
  name_case("parent folder further down", "sub/../../evil.txt", R::parent_folder);
  // A backslash has to count as a separator here, otherwise this would be one harmless-looking
  // component and the ".." in it would be missed.
  name_case("parent folder with backslashes", "..\\evil.txt", R::parent_folder);
  name_case("alternate data stream", "good.txt:hidden", R::colon);
  name_case("device name", "NUL", R::device_name);
  name_case("device name with extension", "nul.txt", R::device_name);
  name_case("device name in a folder", "sub/COM1.log", R::device_name);
  name_case("trailing dot", "evil.", R::trailing_dot_or_blank);
  // The blank ends the first component, not the whole name, so the rule has to be applied to every
  // component.
  name_case("trailing blank", "sub /evil.txt", R::trailing_dot_or_blank);
  name_case("empty component", "sub//evil.txt", R::empty_component);
  name_case("control character", "evil\x07.txt", R::control_character);
  name_case("character Windows forbids", "evil?.txt", R::forbidden_character);
  c.push_back({"malformed UTF-8 name",
               [](const fs::path&) {
                 // 0xC3 opens a two-byte UTF-8 sequence and needs a byte from 0x80 to 0xBF after
                 // it, but "(" is 0x28. The name cannot be reported as UTF-8, so the expected
                 // entry shows 0xC3 as the CP437 character U+251C, which is E2 94 9C in UTF-8.
                 return with_good(entry("evil\xC3(.txt", "x", [](ZipEntry& e) { e.utf8 = true; })).build();
               },
               K::entry_refused, R::bad_name_encoding, "evil\xE2\x94\x9C(.txt"});  // shown as CP437
  c.push_back({"symbolic link",
               [](const fs::path&) {
                 return with_good(entry("link", "../../etc/passwd", [](ZipEntry& e) {
                          // The upper byte of "made by" names the system, and 3 is Unix. Only with
                          // that do the upper 16 bits of the external attributes count as a Unix
                          // mode.
                          e.made_by = (3 << 8) | 30;
                          // Octal 0120000 is the file type of a symbolic link and 0777 its
                          // permissions. The value is 0xA1FF, which shifted by 16 gives
                          // 0xA1FF0000; the unsigned suffix keeps that shift from overflowing an
                          // int.
                          e.external_attributes = 0120777u << 16;
                          e.method = 0;
                        })).build();
               },
               K::entry_refused, R::symbolic_link, "link"});
  // Bit 0 of an entry's flags marks it as encrypted in the ZIP format. The data itself is not
  // encrypted, so the flag alone must bring the refusal.
  c.push_back({"encrypted entry",
               [](const fs::path&) { return with_good(entry("secret.txt", "x", [](ZipEntry& e) { e.extra_flags = 1; })).build(); },
               K::entry_refused, R::encrypted, "secret.txt"});
  c.push_back({"unknown method",
               [](const fs::path&) {
                 return with_good(entry("packed.bin", "x", [](ZipEntry& e) {
                          e.method = 12;
                          e.compressed = "BZh91AY&SY";
                        })).build();
               },
               K::entry_refused, R::unknown_method, "packed.bin"});

  // Data that does not match what the archive declares.
  c.push_back({"CRC mismatch",
               [](const fs::path&) {
                 // Flipping one bit makes the declared checksum differ whatever the data is. Size
                 // and compressed data stay right, so the fault can show only once the whole entry
                 // has been unpacked, which is why this case is marked as found in the data.
                 return with_good(entry("bad.txt", good_data, [](ZipEntry& e) { e.declared_crc = testing::crc_of(e.data) ^ 1; })).build();
               },
               K::archive_damaged, R::crc_mismatch, "bad.txt", true});
  c.push_back({"CRC mismatch deep in folders made for it",
               [](const fs::path&) {
                 ZipBuilder b;
                 // "a/" has an entry of its own, while "a/b", "a/b/c" and "a/b/c/d" are only
                 // implied by the file names. After the failure all four must be gone, together
                 // with "kept.txt", which was sound.
                 b.file("good.txt", good_data).folder("a/").file("a/b/kept.txt", "x");
                 b.add(entry("a/b/c/d/bad.txt", good_data, [](ZipEntry& e) { e.declared_crc = testing::crc_of(e.data) ^ 1; }));
                 return b.build();
               },
               K::archive_damaged, R::crc_mismatch, "a/b/c/d/bad.txt", true});
  c.push_back({"CRC mismatch, stored",
               [](const fs::path&) {
                 // A stored entry has no decoder that could stumble over the change. The first
                 // byte turns from "s" (0x73) to "S" (0x53), the length stays the same, and the
                 // checksum made from the old bytes is all that tells.
                 return patched(with_good(entry("bad.txt", "stored bytes", [](ZipEntry& e) { e.method = 0; })),
                                [](std::string& b, const ZipLayout& l) { b[l.entries[1].data_offset] ^= 0x20; });
               },
               K::archive_damaged, R::crc_mismatch, "bad.txt", true});
  c.push_back({"more data than declared",
               [](const fs::path&) {
                 // The stream unpacks to 5000 bytes where 4000 are declared. The expected reason
                 // is the size, so the excess must be noticed as such and not end up as a checksum
                 // error.
                 return with_good(entry("long.txt", std::string(5000, 'x'), [](ZipEntry& e) { e.declared_size = 4000; })).build();
               },
               K::archive_damaged, R::size_mismatch, "long.txt", true});
  c.push_back({"less data than declared",
               [](const fs::path&) {
                 // Only ten bytes are missing, so the declared 5010 is still a size that deflate
                 // could reach and the index has nothing to object to. The shortage shows when the
                 // stream ends.
                 return with_good(entry("short.txt", std::string(5000, 'x'), [](ZipEntry& e) { e.declared_size = 5010; })).build();
               },
               K::archive_damaged, R::size_mismatch, "short.txt", true});
  c.push_back({"stored entry whose sizes differ",
               [](const fs::path&) {
                 return with_good(entry("stored.txt", "abc", [](ZipEntry& e) {
                          // Stored data is not packed, so both sizes must be equal. Here 3 bytes
                          // are present and 30 declared, which the index shows without a look at
                          // the data.
                          e.method = 0;
                          e.declared_size = 30;
                        })).build();
               },
               K::archive_damaged, R::impossible_size, "stored.txt"});
  c.push_back({"uncompressed size beyond the deflate ratio",
               [](const fs::path&) {
                 return with_good(entry("bomb.txt", std::string(100000, 'a'), [](ZipEntry& e) {
                          // Deflate can expand its input at most about 1032 times. Taking 2000
                          // times the real packed length puts the declared size beyond that bound
                          // however well the data packs, so it is refused without unpacking
                          // anything.
                          e.declared_size = 2000 * testing::deflate_raw(e.data).size();
                        })).build();
               },
               K::archive_damaged, R::impossible_size, "bomb.txt"});
  c.push_back({"invalid deflate data",
               [](const fs::path&) {
                 // The lowest three bits of the first byte are all set: a last block of type 3,
                 // which deflate reserves, so decoding fails at once. The length 11 is the three
                 // bytes and the eight of " garbage".
                 return with_good(entry("garbage.txt", "x", [](ZipEntry& e) { e.compressed = std::string("\xFF\xFF\xFF garbage", 11); })).build();
               },
               K::archive_damaged, R::bad_compressed_data, "garbage.txt", true});
  c.push_back({"deflate stream ending before its data",
               [](const fs::path&) {
                 // The stream is complete and gives exactly "abc", so size and content are right.
                 // Only the four bytes left over after its end show that the entry is damaged.
                 return with_good(entry("junk.txt", "abc", [](ZipEntry& e) { e.compressed = testing::deflate_raw("abc") + "junk"; })).build();
               },
               K::archive_damaged, R::bad_compressed_data, "junk.txt", true});
  c.push_back({"deflate stream cut short",
               [](const fs::path&) {
                 std::string data = testing::deflate_raw(std::string(20000, 'q') + "tail");
                 return with_good(entry("cut.txt", std::string(20000, 'q') + "tail", [&](ZipEntry& e) {
                          // A deflate stream closes with an end-of-block code, which takes at most
                          // 15 bits. Dropping three bytes therefore removes at least part of it,
                          // and the decoder runs out of input before the end.
                          e.compressed = data.substr(0, data.size() - 3);
                        })).build();
               },
               K::archive_damaged, R::bad_compressed_data, "cut.txt", true});

  // Local headers and descriptors that disagree with the index.
  c.push_back({"local header with another name",
               [](const fs::path&) { return with_good(entry("named.txt", "x", [](ZipEntry& e) { e.local_name = "other.txt"; })).build(); },
               K::archive_damaged, R::local_header_mismatch, "named.txt", true});
  // The index keeps a name's bytes apart only where the name cannot tell them: a CP437 name is
  // compared by its reading, one from the Unicode path field by the bytes kept.
  c.push_back({"local header with another CP437 name",
               [](const fs::path&) {
                 // The names differ in one byte: 0xA2 is "ó" in CP437 and 0xA3 is "ú". The
                 // expected entry is the index's name converted to UTF-8, where "ó" is C3 B3.
                 return with_good(entry("Relat\xA2rio.txt", "x", [](ZipEntry& e) { e.local_name = "Relat\xA3rio.txt"; })).build();
               },
               K::archive_damaged, R::local_header_mismatch, "Relat\xC3\xB3rio.txt", true});
  c.push_back({"local header with another name than the one the Unicode path field stands for",
               [](const fs::path&) {
                 return with_good(entry("Instala\x87\xC6o.txt", "x", [](ZipEntry& e) {
                          // The layout is the identifier 0x7075 with its low byte first, two bytes
                          // of size, the version 1 and four bytes of checksum. The zeros are
                          // placeholders filled in below; they are made with std::string because a
                          // plain literal would end at the first zero byte.
                          std::string field = "\x75\x70" + std::string(2, '\0') + "\x01" + std::string(4, '\0');
                          const std::string utf8 = "Instala\xC3\xA7\xC3\xA3o.txt";
                          // The size leaves out the four bytes of identifier and size: 1 for the
                          // version, 4 for the checksum and 16 for the UTF-8 name make 21.
                          put16(field, 2, static_cast<std::uint16_t>(5 + utf8.size()));
                          // The checksum is that of the name in the header. It ties the field to
                          // that name; with another value the field would count as out of date and
                          // its UTF-8 name would not be used.
                          put32(field, 5, testing::crc_of(e.name));
                          e.extra = field + utf8;
                          // Only the second special byte differs, 0xC7 for 0xC6. The UTF-8 name
                          // does not contain either byte, so the difference can be found only by
                          // comparing with the header name's own bytes.
                          e.local_name = "Instala\x87\xC7o.txt";
                        })).build();
               },
               K::archive_damaged, R::local_header_mismatch, "Instala\xC3\xA7\xC3\xA3o.txt", true});
  c.push_back({"local header with another method",
               [](const fs::path&) {
                 // The method stands at offset 8 of a local header. Setting it to 0, stored,
                 // contradicts the index, which keeps the builder's value.
                 return patched(with_good(entry("method.txt", "abcabc")),
                                [](std::string& b, const ZipLayout& l) { put16(b, l.entries[1].local_offset + 8, 0); });
               },
               K::archive_damaged, R::local_header_mismatch, "method.txt", true});
  c.push_back({"local header with another CRC",
               [](const fs::path&) {
                 // The checksum stands at offset 14 of a local header. The index and the data
                 // still agree with each other, so the local copy is the only thing wrong.
                 return patched(with_good(entry("crc.txt", "abcabc")),
                                [](std::string& b, const ZipLayout& l) { b[l.entries[1].local_offset + 14] ^= 1; });
               },
               K::archive_damaged, R::local_header_mismatch, "crc.txt", true});
  c.push_back({"local header signature missing",
               [](const fs::path&) {
                 return patched(with_good(entry("sig.txt", "abc")),
                                [](std::string& b, const ZipLayout& l) { b[l.entries[1].local_offset] = 'X'; });
               },
               K::archive_damaged, R::bad_local_header, "sig.txt", true});
  c.push_back({"data descriptor that disagrees",
               [](const fs::path&) {
                 return patched(with_good(entry("described.txt", "abcabc", [](ZipEntry& e) { e.data_descriptor = true; })),
                                [](std::string& b, const ZipLayout& l) {
                                  // The descriptor follows directly after the packed data. Four
                                  // bytes in, past the signature it may open with, is its
                                  // checksum, and one flipped bit there makes it differ from the
                                  // index.
                                  b[l.entries[1].data_offset + l.entries[1].compressed_size + 4] ^= 1;
                                });
               },
               K::archive_damaged, R::bad_data_descriptor, "described.txt", true});

  // Zip bombs and sizes the archive cannot hold.
  c.push_back({"two entries sharing one local header",
               [](const fs::path&) {
                 return patched(with_good(entry("bomb.txt", "x")), [](std::string& b, const ZipLayout& l) {
                   // Offset 0 is where the local header of "good.txt" stands, so both index
                   // entries now lead to the same data. The entry reported is "good.txt", whose
                   // space is claimed twice, not the one whose offset was changed.
                   put32(b, l.entries[1].central_offset + testing::central_local_offset, 0);
                 });
               },
               K::archive_damaged, R::overlapping_entries, "good.txt"});
  c.push_back({"overlap found only after a good entry",
               [](const fs::path&) {
                 return patched(with_good(entry("a.txt", "aaaaaaaaaaaaaaaaaaaa", [](ZipEntry& e) { e.method = 0; })).file("b.txt", "b"),
                                [](std::string& b, const ZipLayout& l) {
                                  // "a.txt" is stored, so its 20 bytes end right before the header
                                  // of "b.txt". Moving that start back by 5 puts it at the
                                  // sixteenth byte of the data of "a.txt", which is the entry
                                  // reported.
                                  put32(b, l.entries[2].central_offset + testing::central_local_offset,
                                        static_cast<std::uint32_t>(l.entries[2].local_offset - 5));
                                });
               },
               K::archive_damaged, R::overlapping_entries, "a.txt"});
  c.push_back({"local extra field pushing the data into the next entry",
               [](const fs::path&) {
                 return patched(with_good(entry("mid.txt", "m")).file("last.txt", "l"), [](std::string& b, const ZipLayout& l) {
                   // Offset 28 of a local header holds the length of its extra field, and the data
                   // begins after that field. The index does not show this length, so the overlap
                   // appears only when the local header is read, after writing may have begun.
                   put16(b, l.entries[1].local_offset + 28, 200);
                 });
               },
               K::archive_damaged, R::overlapping_entries, "mid.txt", true});
  c.push_back({"entry starting inside the previous one's data",
               [](const fs::path&) {
                 return patched(with_good(entry("bomb.txt", "x")), [](std::string& b, const ZipLayout& l) {
                   put32(b, l.entries[1].central_offset + testing::central_local_offset,
                         static_cast<std::uint32_t>(l.entries[1].local_offset - 10));
                 });
               },
               K::archive_damaged, R::overlapping_entries, "good.txt"});
  c.push_back({"data reaching into the central directory",
               [](const fs::path&) {
                 return patched(with_good(entry("last.txt", "abc", [](ZipEntry& e) { e.method = 0; })),
                                [](std::string& b, const ZipLayout& l) {
                                  // Both sizes are changed together, so that the rule of equal
                                  // sizes for stored data still holds. With 3 real bytes and 20
                                  // claimed, the entry would take in the first 17 bytes of the
                                  // central directory.
                                  put32(b, l.entries[1].central_offset + testing::central_compressed_size, 20);
                                  put32(b, l.entries[1].central_offset + testing::central_uncompressed_size, 20);
                                });
               },
               K::archive_damaged, R::size_beyond_archive, "last.txt"});
  c.push_back({"compressed size larger than the archive",
               [](const fs::path&) {
                 return patched(with_good(entry("huge.txt", "abc")), [](std::string& b, const ZipLayout& l) {
                   // Far larger than the file, but still below 0xFFFFFFFF, which would mean that
                   // the real size is in a ZIP64 field and lead to another check.
                   put32(b, l.entries[1].central_offset + testing::central_compressed_size, 0x7FFFFFFF);
                 });
               },
               K::archive_damaged, R::size_beyond_archive, "huge.txt"});
  c.push_back({"local header beyond the archive",
               [](const fs::path&) {
                 return patched(with_good(entry("far.txt", "abc")), [](std::string& b, const ZipLayout& l) {
                   put32(b, l.entries[1].central_offset + testing::central_local_offset, 0x7FFFFFF0);
                 });
               },
               K::archive_damaged, R::size_beyond_archive, "far.txt"});

  // Names that meet on a Windows disk.
  c.push_back({"duplicate name",
               [](const fs::path&) { return with_good(entry("good.txt", "second")).build(); },
               K::archive_damaged, R::duplicate_name, "good.txt"});
  // The later entry is the one reported, in its own spelling, so the expected name is "GOOD.txt"
  // and not "good.txt".
  c.push_back({"names that differ only in case",
               [](const fs::path&) { return with_good(entry("GOOD.txt", "second")).build(); },
               K::archive_damaged, R::duplicate_name, "GOOD.txt"});
  // The second name makes "good.txt" a folder without an entry saying so. The clash is reported
  // under the name that both share, not under the file inside.
  c.push_back({"name that is both a file and a folder",
               [](const fs::path&) { return with_good(entry("good.txt/inner.txt", "x")).build(); },
               K::archive_damaged, R::duplicate_name, "good.txt"});
  // Pairs the file system's upper-case table makes one name, beyond the Latin and Greek ranges.
  for (auto [upper, lower] : std::initializer_list<std::pair<const char*, const char*>>{
           {"\xC7\x84", "\xC7\x86"},          // Ǆ ǆ
           {"\xC6\x87", "\xC6\x88"},          // Ƈ ƈ
           {"\xC6\x8F", "\xC9\x99"},          // Ə ə
           {"\xEF\xBC\xA1", "\xEF\xBD\x81"},  // Ａ ａ
           {"\xCE\x86", "\xCE\xAC"},          // Ά ά
           {"\xD1\xA2", "\xD1\xA3"},          // Ѣ ѣ
           {"\xD4\xB1", "\xD5\xA1"},          // Ա ա
           {"\xE1\xBA\xA0", "\xE1\xBA\xA1"},  // Ạ ạ
           {"\xE2\x85\xA0", "\xE2\x85\xB0"},  // Ⅰ ⅰ
           {"\xE2\x92\xB6", "\xE2\x93\x90"},  // Ⓐ ⓐ
           {"\xE1\x82\xA0", "\xE2\xB4\x80"},  // Ⴀ ⴀ
           {"\xCF\x82", "\xCE\xA3"},          // ς Σ
           {"\xC2\xB5", "\xCE\x9C"},          // µ Μ
       }) {
    // "upper" and "lower" stand for no more than first and second here: the last two pairs begin
    // with the small letter. The test needs only that both map to the same upper-case letter.
    std::string first = std::string("x") + upper + ".txt", second = std::string("x") + lower + ".txt";
    c.push_back({"names one on Windows: " + first + " " + second,
                 [first, second](const fs::path&) {
                   // Without the flag the bytes would be read as CP437, and the pairs would no
                   // longer be the letters meant.
                   auto utf8 = [](ZipEntry& e) { e.utf8 = true; };
                   return with_good(entry(first, "first", utf8)).add(entry(second, "second", utf8)).build();
                 },
                 K::archive_damaged, R::duplicate_name, second});
  }
  // Short names Windows gives long ones: this one could be another file already there.
  name_case("short-name form", "LONGFI~1.TXT", R::short_name_alias);
  name_case("short-name form over a shop's file", "dados/CONFIG~1.INI", R::short_name_alias);
  name_case("short-name form of a folder", "PROGRA~2/a.txt", R::short_name_alias);
  name_case("short-name form without extension", "abc~12", R::short_name_alias);
  // One more than the 255 characters Windows allows in a single component.
  name_case("name longer than Windows holds", std::string(256, 'n'), R::name_too_long);
  {
    // 65 000 characters in folders of 99: a path no Windows folder can hold, refused at once.
    std::string deep;
    while (deep.size() < 65000) deep += std::string(99, 'd') + "/";
    // Each turn adds 100 characters, so the loop ends at 65 000 and the whole name has 65 005.
    // That still fits the 16-bit name length of a ZIP header, and no component passes 99, so the
    // total length is what must be refused.
    deep += "x.txt";
    name_case("path longer than Windows holds", deep, R::name_too_long);
  }
  // Bit 5 of the flags says that the data is a patch to some other file. It is in the index, so
  // the entry is refused before it is unpacked.
  c.push_back({"patched data",
               [](const fs::path&) { return with_good(entry("patch.bin", "x", [](ZipEntry& e) { e.extra_flags = 1 << 5; })).build(); },
               K::entry_refused, R::patched_data, "patch.bin"});
  c.push_back({"ZIP64 end record that disagrees with the real values of the 32-bit one",
               [](const fs::path&) {
                 return patched(with_good(entry("x.txt", "x")).zip64_end(), [](std::string& b, const ZipLayout& l) {
                   // The 32-bit record gets real numbers in its two counts, size and offset.
                   // Markers there would hand the decision to the ZIP64 record; with real numbers
                   // the two records can be compared and must agree.
                   put16(b, l.end_offset + 8, 2);
                   put16(b, l.end_offset + 10, 2);
                   put32(b, l.end_offset + 12, static_cast<std::uint32_t>(l.central_size));
                   put32(b, l.end_offset + 16, static_cast<std::uint32_t>(l.central_offset));
                   // Offsets 24 and 32 of the ZIP64 end record are the entries on this volume and
                   // the entries in all. Both are set to 1, so they agree with each other and
                   // contradict only the 2 above.
                   put64(b, l.zip64_end_offset + 24, 1);  // one entry, where there are two
                   put64(b, l.zip64_end_offset + 32, 1);
                 });
               },
               K::archive_damaged, R::bad_zip64_record, ""});
  c.push_back({"bytes between the central directory and the end record",
               [](const fs::path&) {
                 ZipLayout l;
                 std::string b = with_good(entry("x.txt", "x")).build(&l);
                 // The four bytes go in after the central directory, so the offset and size in the
                 // end record still describe it correctly. Only the gap between the two is wrong.
                 return b.substr(0, l.end_offset) + "GAP!" + b.substr(l.end_offset);
               },
               K::archive_damaged, R::bad_central_directory, ""});
  c.push_back({"folder holding data",
               [](const fs::path&) { return with_good(entry("dir/", "data", [](ZipEntry& e) { e.method = 0; })).build(); },
               K::archive_damaged, R::folder_with_data, "dir/"});

  // Damaged end records and index.
  c.push_back({"archive cut in half",
               [](const fs::path&) {
                 std::string b = with_good(entry("second.txt", "abc")).build();
                 // The end record is the last thing in an archive, so the first half has lost it,
                 // although the local headers at the front are still readable.
                 return b.substr(0, b.size() / 2);
               },
               K::archive_damaged, R::no_end_record, ""});
  c.push_back({"not an archive", [](const fs::path&) { return std::string("plain text, no archive at all\n"); },
               K::archive_damaged, R::no_end_record, ""});
  c.push_back({"empty file", [](const fs::path&) { return std::string(); }, K::archive_damaged, R::no_end_record, ""});
  c.push_back({"comment length beyond the end",
               [](const fs::path&) {
                 // Offset 20 of the end record is the length of the comment. "note" has 4 bytes
                 // and 5 are declared, so the record would end one byte past the file and cannot
                 // be accepted as the end record.
                 return patched(with_good(entry("x.txt", "x")).comment("note"),
                                [](std::string& b, const ZipLayout& l) { put16(b, l.end_offset + 20, 5); });
               },
               K::archive_damaged, R::no_end_record, ""});
  c.push_back({"more entries declared than the index holds",
               [](const fs::path&) {
                 return patched(with_good(entry("x.txt", "x")), [](std::string& b, const ZipLayout& l) {
                   // Both counts, for this volume and in all, are raised to 3. They agree with
                   // each other, so the fault shows only when the index ends after two entries.
                   put16(b, l.end_offset + 8, 3);
                   put16(b, l.end_offset + 10, 3);
                 });
               },
               K::archive_damaged, R::bad_central_directory, ""});
  c.push_back({"central directory offset off by one",
               [](const fs::path&) {
                 return patched(with_good(entry("x.txt", "x")), [](std::string& b, const ZipLayout& l) {
                   // The size is left alone, so the directory would now begin one byte into its
                   // first record and end one byte inside the end record.
                   put32(b, l.end_offset + 16, static_cast<std::uint32_t>(l.central_offset + 1));
                 });
               },
               K::archive_damaged, R::bad_central_directory, ""});
  c.push_back({"ZIP64 record pointing outside the archive",
               [](const fs::path&) {
                 return patched(with_good(entry("x.txt", "x")).zip64_end(), [](std::string& b, const ZipLayout& l) {
                   // The ZIP64 locator is 20 bytes long and stands directly before the end record;
                   // 8 bytes into it is the offset of the ZIP64 end record. The new value is about
                   // a terabyte, far past the end of this file.
                   put64(b, l.end_offset - 20 + 8, 0xFFFFFFFFFFull);
                 });
               },
               K::archive_damaged, R::bad_zip64_record, ""});
  c.push_back({"ZIP64 record without its signature",
               [](const fs::path&) {
                 return patched(with_good(entry("x.txt", "x")).zip64_end(),
                                [](std::string& b, const ZipLayout& l) { b[l.zip64_end_offset] = 'X'; });
               },
               K::archive_damaged, R::bad_zip64_record, ""});
  c.push_back({"ZIP64 marker without its extra field",
               [](const fs::path&) {
                 return patched(with_good(entry("x.txt", "x")), [](std::string& b, const ZipLayout& l) {
                   // This value means that the real size is in the ZIP64 extra field, and the
                   // entry has none. The fault belongs to one entry, so unlike the other damaged
                   // directories this one is reported with a name.
                   put32(b, l.entries[1].central_offset + testing::central_uncompressed_size, 0xFFFFFFFF);
                 });
               },
               K::archive_damaged, R::bad_central_directory, "x.txt"});
  // More than the index of one archive takes, by the number of entries or by the length of the
  // names, refused before anything is written.
  c.push_back({"more entries than the index takes",
               [](const fs::path&) {
                 ZipBuilder b;
                 b.file("good.txt", good_data);
                 // The names are at most six characters long, so it is the number of entries that
                 // goes over the limit. The number still fits the 16-bit count of the ordinary end
                 // record.
                 for (int i = 0; i < 22000; ++i) b.file("f" + std::to_string(i), "");
                 return b.build();
               },
               K::archive_too_large, R::index_too_large, ""});
  c.push_back({"longer names in all than the index takes",
               [](const fs::path&) {
                 // 110 paths of 30 000 characters: 3.3 MB of names, each held three times.
                 std::string folders;
                 while (folders.size() < 30000) folders += std::string(99, 'd') + "/";
                 // The folders come to exactly 30 000 characters in 300 turns, and with the number
                 // each path stays below the 32 767 that Windows takes. No name is too long by
                 // itself, so with only 111 entries it is the sum that must be refused.
                 ZipBuilder b;
                 b.file("good.txt", good_data);
                 for (int i = 0; i < 110; ++i) b.file(folders + std::to_string(i), "");
                 return b.build();
               },
               K::archive_too_large, R::index_too_large, ""});
  c.push_back({"archive spread over volumes",
               [](const fs::path&) {
                 // Offset 4 of the end record is the number of the volume it is on. Any number but
                 // 0 means that earlier volumes exist.
                 return patched(with_good(entry("x.txt", "x")), [](std::string& b, const ZipLayout& l) { put16(b, l.end_offset + 4, 1); });
               },
               K::archive_damaged, R::multiple_volumes, ""});
  return c;
}

// Each case with the calling thread alone and with workers.
class ZipHostile : public ::testing::TestWithParam<unsigned> {
 protected:
  fs::path archive() const { return folder.path() / "archive.zip"; }
  // Below a folder of its own, so that "../x" would land inside the test's folder, where the
  // tree shows it.
  fs::path target() const { return folder.path() / "deep" / "out"; }

  // Both paths and the counting file system are the fixture's, so a test prepares the disk first
  // and then calls this. The thread count is the suite's parameter, so each test runs once for
  // each value listed at the end.
  Outcome extract() {
    ExtractionObserver quiet;
    ExtractionOptions options;
    options.threads = GetParam();
    return extract_archive(archive().string(), target().string(), file_system, quiet, options);
  }

  TemporaryFolder folder;
  CountingFileSystem file_system;
};

// For each case the disk is set up, the archive written, the counter cleared and the extraction
// run, in that order. The checks are EXPECT rather than ASSERT, so one failing case does not hide
// those after it, and the trace names the case.
TEST_P(ZipHostile, EveryHostileArchiveIsRefusedAndLeavesTheDiskAsItWas) {
  for (const HostileCase& c : hostile_cases()) {
    for (bool target_exists : {false, true}) {
      SCOPED_TRACE(c.what + (target_exists ? ", into an existing target" : ", into a new target"));
      fs::remove_all(folder.path() / "deep");
      fs::create_directory(folder.path() / "deep");
      // Written out by hand in the order tree_of gives. The archive is already listed although it
      // is written further down, because the comparison happens after the extraction.
      std::vector<std::string> before = {"archive.zip", "deep/"};
      if (target_exists) {
        fs::create_directory(target());
        write_bytes(target() / "good.txt", "old");
        before.insert(before.end(), {"deep/out/", "deep/out/good.txt"});
      }
      write_bytes(archive(), c.archive(folder.path()));

      // The file system object serves all cases, and those found in the data do create files, so
      // without this their count would carry over into the next case.
      file_system.created = 0;
      Outcome outcome = extract();
      EXPECT_EQ(outcome.kind, c.kind) << kind_name(outcome.kind);
      // What the index shows is refused before the first folder or file is created.
      if (!c.found_in_data) {
        EXPECT_EQ(file_system.created.load(), 0);
      }
      EXPECT_EQ(outcome.reason, c.reason) << reason_name(outcome.reason);
      std::string expected_entry = c.entry;
      // The expected entry is copied because the case is constant. Six is the length of "{root}",
      // which is replaced by the path that the archive was built with.
      if (expected_entry.starts_with("{root}")) expected_entry.replace(0, 6, folder.path().string());
      EXPECT_EQ(outcome.entry, expected_entry);
      // Comparing the whole tree catches a file outside the target, a forgotten temporary and a
      // folder left behind, all at once. For a new target it also shows that "deep/out" itself was
      // removed again.
      EXPECT_EQ(tree_of(folder.path()), before);
      if (target_exists) {
        // The tree lists names only, so an overwritten "good.txt" would look the same there; its
        // content has to be read.
        EXPECT_EQ(read_bytes(target() / "good.txt"), "old");
      }
    }
  }
}

// Cuts the archive at 0, 100, 200 and so on, always short of its full length. The reason is not
// checked, since it may depend on where the cut falls; the kind and an empty disk are required for
// each.
TEST_P(ZipHostile, AnArchiveCutAnywhereIsRefusedAndLeavesNothing) {
  std::string whole = ZipBuilder()
                          .file("a.txt", std::string(3000, 'a') + "end")
                          .add(entry("b/c.txt", "described", [](ZipEntry& e) { e.data_descriptor = true; }))
                          .add(entry("d.bin", std::string(2000, 'd'), [](ZipEntry& e) { e.zip64 = true; e.method = 0; }))
                          .comment("cut me")
                          .zip64_end()
                          .build();
  fs::create_directory(folder.path() / "deep");
  write_bytes(archive(), whole);
  // The whole archive must extract first. Otherwise a mistake in building it would make each cut
  // fail too, and the loop would prove nothing.
  ASSERT_TRUE(extract().ok());
  for (std::size_t cut = 0; cut < whole.size(); cut += 100) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    // Removes what the last extraction left, first of all the files of the successful one above.
    // "deep" itself stays, as the expected tree requires.
    fs::remove_all(target());
    write_bytes(archive(), whole.substr(0, cut));
    Outcome outcome = extract();
    EXPECT_EQ(outcome.kind, FailureKind::archive_damaged);
    EXPECT_EQ(tree_of(folder.path()), (std::vector<std::string>{"archive.zip", "deep/"}));
  }
}

// What the target already holds, planted before an update: each refuses the archive before
// anything is written, and nothing outside the target changes.
struct PlantedCase {
  std::string what;
  std::function<void(const fs::path& target, const fs::path& outside)> plant;
  // A name ending in "/" becomes a folder entry, any other a file. The order is kept, and the
  // cases about neighbouring names depend on it.
  std::vector<std::string> names;  // of the archive, after "good.txt"
  Reason reason;
  std::string in_the_way;  // below the target ("" for the target itself)
};

TEST_P(ZipHostile, WhatIsPlantedInTheTargetRefusesTheArchiveBeforeAnythingIsWritten) {
  const fs::path outside = folder.path() / "outside";
  const PlantedCase cases[] = {
      {"link to a folder outside", [](const fs::path& t, const fs::path& o) { fs::create_directory_symlink(o, t / "lib"); },
       {"lib/x.txt"}, Reason::link_on_the_way, "lib"},
      {"link, and a folder entry through it",
       [](const fs::path& t, const fs::path& o) { fs::create_directory_symlink(o, t / "lib"); }, {"lib/sub/"},
       Reason::link_on_the_way, "lib"},
      {"link deeper down",
       [](const fs::path& t, const fs::path& o) {
         fs::create_directories(t / "a");
         // The link is at "a/b", above the folder "c" that the archive asks for. It must be
         // reported itself, which means the way down is checked from the top and stops at the
         // first link.
         fs::create_directory_symlink(o, t / "a" / "b");
       },
       {"a/b/c/x.txt"}, Reason::link_on_the_way, "a/b"},
      // Names that begin as the one before them: each folder is still looked at on its own.
      {"link beside a folder whose name begins as its own",
       [](const fs::path& t, const fs::path& o) {
         fs::create_directories(t / "a" / "b");
         // "a/bc" begins with the letters of "a/b", which has just been looked at and found to be
         // a real folder. Comparing names letter by letter instead of by component would take
         // "a/bc" as already checked.
         fs::create_directory_symlink(o, t / "a" / "bc");
       },
       {"a/b/x.txt", "a/bc/y.txt"}, Reason::link_on_the_way, "a/bc"},
      {"link where a shorter name ends",
       [](const fs::path& t, const fs::path& o) {
         fs::create_directories(t / "a" / "bc");
         // The opposite order: "a/bc" comes first, and "a/b" is a beginning of it without being a
         // folder above it. It must not count as already passed.
         fs::create_directory_symlink(o, t / "a" / "b");
       },
       {"a/bc/x.txt", "a/b/y.txt"}, Reason::link_on_the_way, "a/b"},
      {"link beside a deeper folder, after going up",
       [](const fs::path& t, const fs::path& o) {
         fs::create_directories(t / "a" / "b" / "c");
         // The names go down to "a/b/c", back up to "a/b" and down again to "a/b/d". What was
         // learnt about "c" must not be carried over to "d" at the same depth.
         fs::create_directory_symlink(o, t / "a" / "b" / "d");
       },
       {"a/b/c/x.txt", "a/b/y.txt", "a/b/d/z.txt"}, Reason::link_on_the_way, "a/b/d"},
      {"link met only by the case Windows ignores",
       [](const fs::path& t, const fs::path& o) { fs::create_directory_symlink(o, t / "LIB"); }, {"LIB/x.txt"},
       Reason::link_on_the_way, "LIB"},
      {"file where the archive has a folder", [](const fs::path& t, const fs::path&) { write_bytes(t / "docs", "file"); },
       {"docs/x.txt"}, Reason::file_where_folder_goes, "docs"},
      {"file where the archive has a folder entry", [](const fs::path& t, const fs::path&) { write_bytes(t / "docs", "file"); },
       {"docs/"}, Reason::file_where_folder_goes, "docs"},
      {"folder where the archive has a file, after good files",
       [](const fs::path& t, const fs::path&) { fs::create_directories(t / "z" / "readme.txt"); },
       {"a.txt", "z/readme.txt"}, Reason::folder_where_file_goes, "z/readme.txt"},
  };
  for (const PlantedCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the tree deletes the links planted by the previous case, not what they point to;
    // "outside" is therefore cleared separately.
    fs::remove_all(folder.path() / "deep");
    fs::remove_all(outside);
    fs::create_directories(target());
    fs::create_directories(outside);
    write_bytes(outside / "system.dll", "not to be touched");
    write_bytes(target() / "good.txt", "old");
    c.plant(target(), outside);
    ZipBuilder builder;
    builder.file("good.txt", good_data);
    for (const std::string& name : c.names) {
      if (name.ends_with("/")) {
        builder.folder(name);
      } else {
        builder.file(name, "new " + name);
      }
    }
    write_bytes(archive(), builder.build());
    // Taken after the planting and after the archive is written, so that any difference later
    // comes from the extraction.
    std::vector<std::string> before = tree_of(folder.path());
    file_system.created = 0;
    Outcome outcome = extract();
    EXPECT_EQ(outcome.kind, FailureKind::target_refused) << kind_name(outcome.kind);
    EXPECT_EQ(outcome.reason, c.reason) << reason_name(outcome.reason);
    // The obstacle is on the disk, so it is reported by its full path below the target, whereas
    // the refusals of the archive give the name as the archive has it.
    EXPECT_EQ(outcome.entry, c.in_the_way.empty() ? target().string() : target().string() + "/" + c.in_the_way);
    EXPECT_EQ(file_system.created.load(), 0);
    EXPECT_EQ(tree_of(folder.path()), before);
    EXPECT_EQ(tree_of(outside), (std::vector<std::string>{"system.dll"}));
    EXPECT_EQ(read_bytes(outside / "system.dll"), "not to be touched");
    EXPECT_EQ(read_bytes(target() / "good.txt"), "old");
  }
}

// A link where the archive puts a file is replaced by the file, and what it pointed to stays.
TEST_P(ZipHostile, ALinkWhereAFileGoesIsReplacedNotFollowed) {
  const fs::path outside = folder.path() / "outside";
  fs::create_directories(target());
  fs::create_directories(outside);
  write_bytes(outside / "system.dll", "not to be touched");
  fs::create_symlink(outside / "system.dll", target() / "good.txt");
  write_bytes(archive(), ZipBuilder().file("good.txt", good_data).build());
  ASSERT_TRUE(extract().ok());
  // The content alone would not tell: if the link had been followed, reading "good.txt" would show
  // the new data as well. This check and the one on "system.dll" tell the two apart.
  EXPECT_FALSE(fs::is_symlink(target() / "good.txt"));
  EXPECT_EQ(read_bytes(target() / "good.txt"), good_data);
  EXPECT_EQ(read_bytes(outside / "system.dll"), "not to be touched");
}

// The target itself is the caller's choice (a folder elsewhere, or a drive mounted there): a link
// there is followed, as the folders above it are.
TEST_P(ZipHostile, TheTargetItselfMayBeALink) {
  const fs::path elsewhere = folder.path() / "elsewhere";
  fs::create_directories(elsewhere);
  // Only the parent is created, because the name of the target has to be free for the link.
  fs::create_directories(target().parent_path());
  fs::create_directory_symlink(elsewhere, target());
  write_bytes(archive(), ZipBuilder().file("sub/good.txt", good_data).build());
  ASSERT_TRUE(extract().ok());
  // Read through the real folder and not through the target, which shows that the file arrived
  // behind the link and that the link was not replaced by a folder.
  EXPECT_EQ(read_bytes(elsewhere / "sub" / "good.txt"), good_data);
}

// The largest index taken is read whole and extracted: as many files as the limit allows.
TEST_P(ZipHostile, AnIndexWithinTheLimitIsExtracted) {
  const std::string name_form = "pasta/ficheiro-00000.txt";
  // An entry weighs entry_weight and three times the length of its name, here 3 * 24 = 72. The
  // division rounds down, and the 2 taken off leaves room for the entry "pasta/", which is lighter
  // than a file.
  const std::uint64_t files = most_index_weight / (entry_weight + 3 * name_form.size()) - 2;
  ZipBuilder b;
  b.file("pasta/", "");
  for (std::uint64_t i = 0; i < files; ++i) {
    // Padding to five digits, as in 7 to "00007", gives each name the length of name_form, on
    // which the count above rests. It holds for up to 100 000 files; a longer number would make
    // the unsigned subtraction wrap.
    std::string number = std::to_string(i);
    b.file("pasta/ficheiro-" + std::string(5 - number.size(), '0') + number + ".txt", "");
  }
  write_bytes(archive(), b.build());
  Outcome outcome = extract();
  ASSERT_TRUE(outcome.ok()) << reason_name(outcome.reason);
  // Counts what is really in the folder. An exact match shows that no file is missing and that no
  // temporary was left among them.
  EXPECT_EQ(static_cast<std::uint64_t>(std::distance(fs::directory_iterator(target() / "pasta"), fs::directory_iterator())),
            files);
}

INSTANTIATE_TEST_SUITE_P(Threads, ZipHostile, ::testing::Values(1u, 4u, 8u));

}  // namespace
}  // namespace zeq::zip
