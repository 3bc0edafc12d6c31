/*
 * Runs a table of sound and damaged archives through verify_archive and then through
 * extract_archive, with one thread and with four. Each case builds its archive in memory, and the
 * test writes it to a temporary folder. The verification must give the outcome the table expects
 * and leave that folder as it was; the extraction must then agree on kind, reason and entry.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/zip/extraction.h"
#include "platform/zip/verification.h"
#include "support/zip_tests.h"

namespace zeq::zip {
namespace {

struct VerifyCase {
  const char* name;
  std::function<std::string()> archive;  // empty: no archive at all
  FailureKind kind;
  Reason reason;
  // Must not be null, as it is compared with a string; "" where the outcome names no entry.
  const char* entry;
};

// 70003 bytes in the described entry; Cut reuses these bytes, and its first half lacks the end
// record, which a zip keeps at its end.
std::string well_formed() {
  ZipEntry described;
  described.name = "dados/artigos.txt";
  described.data = std::string(70000, 'a') + "fim";
  described.data_descriptor = true;
  return ZipBuilder()
      .folder("dados/")
      .add(described)
      .file("programas/zeq.cfg", "[zeq]\r\n", 0)
      .file("Instalação.txt", "texto")
      .build();
}

std::string flipped_data() {
  testing::ZipLayout layout;
  std::string bytes = ZipBuilder().file("a.txt", std::string(5000, 'x') + "yz").file("b.txt", "b").build(&layout);
  // XOR with a nonzero value is sure to change the byte. It lies halfway into the compressed data
  // of a.txt, so the headers and b.txt stay intact.
  bytes[layout.entries[0].data_offset + layout.entries[0].compressed_size / 2] ^= 0x55;
  return bytes;
}

const VerifyCase cases[] = {
    {"WellFormed", well_formed, FailureKind::none, Reason::none, ""},
    {"Missing", nullptr, FailureKind::archive_missing, Reason::not_found, ""},
    {"NotAnArchive", [] { return std::string(300, 'z'); }, FailureKind::archive_damaged, Reason::no_end_record, ""},
    {"FlippedData", flipped_data, FailureKind::archive_damaged, Reason::bad_compressed_data, "a.txt"},
    {"WrongCrc",
     [] {
       ZipEntry e;
       e.name = "b.txt";
       e.data = "conteudo";
       // The data itself is left whole, so the checksum comparison is what has to refuse it.
       e.declared_crc = 1234;
       return ZipBuilder().file("a.txt", "a").add(e).build();
     },
     FailureKind::archive_damaged, Reason::crc_mismatch, "b.txt"},
    {"LocalNameDiffers",
     [] {
       ZipEntry e;
       e.name = "c.txt";
       e.data = "c";
       e.local_name = "d.txt";
       return ZipBuilder().add(e).build();
     },
     FailureKind::archive_damaged, Reason::local_header_mismatch, "c.txt"},
    {"ParentFolder", [] { return ZipBuilder().file("../fora.txt", "x").build(); }, FailureKind::entry_refused,
     Reason::parent_folder, "../fora.txt"},
    {"Cut", [] { std::string b = well_formed(); return b.substr(0, b.size() / 2); },
     FailureKind::archive_damaged, Reason::no_end_record, ""},
};

class ZipVerify : public ::testing::TestWithParam<std::tuple<VerifyCase, unsigned>> {};

// The verification finds what an extraction into a real folder finds, and writes nothing.
TEST_P(ZipVerify, RefusesWhatTheExtractionRefusesAndWritesNothing) {
  const auto& [c, threads] = GetParam();
  TemporaryFolder folder;
  fs::path archive = folder.path() / "arquivo.in@";
  // A null builder makes an empty std::function, so Missing writes no file.
  if (c.archive) write_bytes(archive, c.archive());
  auto native = make_native_file_system();
  ExtractionOptions options;
  options.threads = threads;

  // Taken once the archive is written, so that the archive counts as already there.
  std::vector<std::string> before = tree_of(folder.path());
  Outcome verified = verify_archive(archive.string(), *native, options);
  EXPECT_EQ(tree_of(folder.path()), before);
  // Lies outside the temporary folder, where tree_of does not look.
  EXPECT_FALSE(fs::exists("/verified"));
  EXPECT_EQ(verified.kind, c.kind) << reason_name(verified.reason);
  EXPECT_EQ(verified.reason, c.reason) << reason_name(verified.reason);
  EXPECT_EQ(verified.entry, c.entry);

  // The extraction must come after the tree comparison, because its target lies in the same
  // folder.
  ExtractionObserver quiet;
  Outcome extracted = extract_archive(archive.string(), (folder.path() / "alvo").string(), *native, quiet, options);
  EXPECT_EQ(extracted.kind, verified.kind);
  EXPECT_EQ(extracted.reason, verified.reason);
  EXPECT_EQ(extracted.entry, verified.entry);
}

// Eight cases by two thread counts give 16 tests.
INSTANTIATE_TEST_SUITE_P(Cases, ZipVerify, ::testing::Combine(::testing::ValuesIn(cases), ::testing::Values(1u, 4u)),
                         [](const auto& test) {
                           // Gives names such as Cut_threads4; case names must stay unique and
                           // free of spaces and punctuation for GoogleTest.
                           return std::string(std::get<0>(test.param).name) + "_threads" +
                                  std::to_string(std::get<1>(test.param));
                         });

}  // namespace
}  // namespace zeq::zip
