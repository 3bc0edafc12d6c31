// Writes the starting corpora of the fuzz targets: FOLDER/<target>/<name>, small files, the same
// bytes on every run. The corpora in the repository were made with it; inputs the fuzzer found
// interesting are kept beside them under their own names.
//
//   cmake --build build/native --target fuzz_seeds && build/native/tests/fuzz/fuzz_seeds tests/fuzz/corpus
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/host_record_files.h"
#include "support/zip_builder.h"
#include "ui/panels.h"

namespace {

namespace fs = std::filesystem;
using zeq::testing::put32;
using zeq::testing::registry_line;
using zeq::testing::ZipBuilder;
using zeq::testing::ZipEntry;
using zeq::testing::ZipLayout;

fs::path corpus_root;

void seed(std::string_view target, std::string_view name, std::string_view bytes) {
  fs::path folder = corpus_root / target;
  fs::create_directories(folder);
  zeq::testing::write_bytes(folder / name, bytes);
}

ZipEntry entry(std::string name, std::string data, std::uint16_t method = 8) {
  ZipEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.method = method;
  return e;
}

void zip_seeds() {
  constexpr std::string_view t = "zip_extract";
  const std::string text = "@echo off\r\nset cobdir=%1\r\necho done > marker.txt\r\n";
  seed(t, "stored_and_deflated", ZipBuilder().file("rodez.bat", text, 0).file("lib/zeq.dll", text + text).build());
  seed(t, "folders", ZipBuilder().folder("bin/").folder("bin/sub/").file("bin/sub/a.txt", "a").build());
  seed(t, "empty_file", ZipBuilder().file("empty.txt", "", 0).build());
  seed(t, "empty_archive", ZipBuilder().build());
  seed(t, "replaces_kept_file", ZipBuilder().file("keep.txt", "new contents\r\n").build());
  {
    ZipEntry signed_descriptor = entry("signed.txt", text);
    signed_descriptor.data_descriptor = true;
    ZipEntry bare_descriptor = entry("bare.txt", text, 0);
    bare_descriptor.data_descriptor = true;
    bare_descriptor.descriptor_signature = false;
    seed(t, "data_descriptors", ZipBuilder().add(signed_descriptor).add(bare_descriptor).build());
  }
  {
    ZipEntry wide = entry("wide.txt", text);
    wide.zip64 = true;
    seed(t, "zip64", ZipBuilder().add(wide).zip64_end().comment("zeq").build());
  }
  {
    ZipEntry named = entry("Instala\xC3\xA7\xC3\xA3o/leia-me.txt", "ol\xC3\xA1");
    named.utf8 = true;
    named.unix_mtime = 1700000000;
    named.dos_date = 0x5A21;
    named.dos_time = 0x6000;
    seed(t, "utf8_name_and_times", ZipBuilder().add(named).file("cp437_\x87.txt", "x").build());
  }
  seed(t, "parent_folder", ZipBuilder().file("../escape.txt", "x").build());
  seed(t, "absolute_path", ZipBuilder().file("/etc/escape.txt", "x").file("C:\\escape.txt", "y").build());
  seed(t, "device_name", ZipBuilder().file("sub/CON.txt", "x").build());
  seed(t, "stream_name", ZipBuilder().file("file.txt:stream", "x").build());
  seed(t, "duplicate_names", ZipBuilder().file("Readme.TXT", "1").file("readme.txt", "2").build());
  {
    ZipEntry upper = entry("\xCF\x82.txt", "1"), lower = entry("\xCE\xA3.txt", "2");  // ς Σ
    upper.utf8 = lower.utf8 = true;
    seed(t, "names_one_by_upper_case", ZipBuilder().add(upper).add(lower).build());
  }
  seed(t, "through_the_planted_link", ZipBuilder().file("a.txt", "a").file("ligacao/system.dll", "evil").build());
  seed(t, "over_the_planted_link", ZipBuilder().file("ligacao", "a file where the link was").build());
  seed(t, "short_name_form", ZipBuilder().file("dados/CONFIG~1.INI", "x").build());
  seed(t, "stub_before_archive", "MZ" + std::string(300, '\x90') + ZipBuilder().file("a.txt", text).zip64_end().build());
  seed(t, "padding_after_archive", ZipBuilder().file("a.txt", text).comment("zeq").build() + std::string(64, '\0'));
  seed(t, "control_character", ZipBuilder().file("bad\x01name.txt", "x").build());
  {
    ZipEntry link = entry("link", "/etc/passwd", 0);
    link.made_by = 3 << 8;
    link.external_attributes = 0120777u << 16;
    seed(t, "symbolic_link", ZipBuilder().add(link).build());
  }
  {
    ZipEntry liar = entry("liar.txt", text);
    liar.declared_crc = 0x12345678;
    seed(t, "crc_mismatch", ZipBuilder().add(liar).build());
    ZipEntry huge = entry("huge.txt", text);
    huge.declared_size = 0xFFFFFFF0u;
    seed(t, "huge_declared_size", ZipBuilder().add(huge).build());
    ZipEntry renamed = entry("central.txt", text);
    renamed.local_name = "localxx.txt";
    seed(t, "local_header_mismatch", ZipBuilder().add(renamed).build());
  }
  {
    // Two central entries pointing at the same data: the overlapping-entry bomb.
    ZipLayout layout;
    std::string bytes = ZipBuilder().file("a.txt", std::string(2000, 'z')).file("b.txt", "b").build(&layout);
    put32(bytes, layout.entries[1].central_offset + zeq::testing::central_local_offset,
          static_cast<std::uint32_t>(layout.entries[0].local_offset));
    seed(t, "overlapping_entries", bytes);
  }
  {
    std::string whole = ZipBuilder().file("a.txt", text).file("b.txt", text).build();
    seed(t, "cut_in_half", whole.substr(0, whole.size() / 2));
  }
}

std::string registry_input(std::uint8_t choices, std::string_view mf, std::string_view rm) {
  std::string out;
  out.push_back(static_cast<char>(choices));
  out.push_back(static_cast<char>(mf.size() & 0xFF));
  out.push_back(static_cast<char>(mf.size() >> 8));
  out.append(mf);
  out.append(rm);
  return out;
}

void registry_seeds() {
  constexpr std::string_view t = "registry_files";
  constexpr std::uint8_t mf = 1, rm = 2;
  constexpr std::uint8_t ctrl_o = 3 << 2, f2 = 4 << 2;
  const std::string pos = registry_line("06.400", "c:\\usr\\zeq", "pos");
  const std::string apl = registry_line("06.401", "c:\\usr\\zeqapl");
  seed(t, "no_files", registry_input(0, "", ""));
  seed(t, "one_entry", registry_input(mf, pos, ""));
  seed(t, "rm_only", registry_input(rm, "", apl));
  seed(t, "both_files", registry_input(mf | rm | ctrl_o, pos + apl, registry_line("06.403", "d:\\zeq", "pos")));
  seed(t, "unusable_versions",
       registry_input(mf | rm | f2,
                      registry_line("06.398", "c:\\a") + registry_line("AB.400", "c:\\b") +
                          registry_line(" 6.400", "c:\\c") + zeq::testing::blank_registry_line(),
                      registry_line("06.399", "c:\\d")));
  seed(t, "short_last_record", registry_input(mf, pos + apl.substr(0, 41), ""));
  seed(t, "long_folder", registry_input(mf, registry_line("06.402", std::string(69, 'x'), "pos"), ""));
  std::string full;
  for (int i = 0; i < 70; ++i) full += registry_line("06.40" + std::to_string(i % 4), "c:\\zeq\\" + std::to_string(i));
  seed(t, "full_list", registry_input(mf | rm, full, apl));
}

void panel_seeds() {
  constexpr std::string_view t = "panel_definition";
  for (zeq::Panel panel : zeq::all_panels) {
    std::string name(zeq::panel_name(panel));
    name.erase(name.find_last_not_of(' ') + 1);
    const std::vector<std::uint8_t>& bytes = zeq::panel_definition(panel);
    seed(t, name, std::string(bytes.begin(), bytes.end()));
  }
}

void startup_seeds() {
  constexpr std::string_view t = "startup_folder";
  seed(t, "cd_root", "D:\\AUTORUN\\BIN");
  seed(t, "lower_case", "d:\\autorun\\bin");
  seed(t, "copied_to_disk", "C:\\INST\\AUTORUN\\BIN");
  seed(t, "no_marker", "C:\\TEMP");
  seed(t, "network_share", "\\\\SERVER\\SHARE\\AUTORUN\\BIN");
  seed(t, "deeper_folder", "D:\\AUTORUN\\BIN\\SUB");
  seed(t, "marker_twice", "D:\\AUTORUN\\BIN\\AUTORUN\\BIN");
  seed(t, "accented", "c:\\instala\xE7\xE3o\\autorun\\bin");
  seed(t, "trailing_blanks", "E:\\CD   AUTORUN\\BIN ");
  seed(t, "marker_at_the_end", std::string(94, 'X') + "AUTORUN\\BIN");
  seed(t, "long_folder", "C:\\" + std::string(120, 'L') + "\\AUTORUN\\BIN");
  seed(t, "nul_inside", std::string("D:\\AUTO\0RUN\\BIN", 15));
}

// A raw deflate stream of `data` as zlib writes it.
std::string deflated(std::string_view data, int level, int strategy) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

// The first byte: bit 0 clear, the rest is a raw stream; set, the rest is data zlib compresses
// with the settings in the bytes after it (see inflate_differential_fuzz.cpp).
void inflate_seeds() {
  constexpr std::string_view t = "inflate_differential";
  const std::string text =
      "@echo off\r\nset cobdir=%1\r\necho done > marker.txt\r\nrem Ponto de Venda, Portugal\r\n";
  std::string binary;
  for (int i = 0; i < 600; ++i) binary += static_cast<char>((i * i * 31 + i / 7) & 0xFF);
  seed(t, "raw_dynamic", std::string(1, '\0') + deflated(text + text + binary, 9, Z_DEFAULT_STRATEGY));
  seed(t, "raw_fixed", std::string(1, '\0') + deflated(text, 6, Z_FIXED));
  seed(t, "raw_stored", std::string(1, '\0') + deflated(text, 0, Z_DEFAULT_STRATEGY));
  seed(t, "raw_run_lengths", std::string(1, '\0') + deflated(std::string(3000, 'z') + text, 9, Z_RLE));
  seed(t, "raw_empty", std::string(1, '\0') + deflated("", 6, Z_DEFAULT_STRATEGY));
  seed(t, "raw_with_tail", std::string(1, '\0') + deflated(text, 6, Z_DEFAULT_STRATEGY) + "PK\x03\x04");
  // mode, level and strategy, window and memory level, flushes, copies, then the data
  auto compressed = [](std::uint8_t mode, std::uint8_t shape, std::uint8_t window, std::uint8_t flushing,
                       std::uint8_t copies, std::string_view extra, std::string_view data) {
    std::string out{static_cast<char>(mode), static_cast<char>(shape), static_cast<char>(window),
                    static_cast<char>(flushing), static_cast<char>(copies)};
    return out.append(extra).append(data);
  };
  seed(t, "level9_whole_pieces", compressed(0x01, 9, 0x3E, 0x00, 0, "", text + binary));
  seed(t, "level1_byte_pieces", compressed(0x03, 1, 0x3E, 0x0A, 0, "", text + binary));
  seed(t, "huffman_only_flushed", compressed(0x01, 22, 0x06, 0x0B, 2, "", binary));
  seed(t, "rle_full_flushes", compressed(0x07, 39, 0x3E, 0x13, 3, "", text));
  seed(t, "fixed_partial_flushes", compressed(0x09, 46, 0x3E, 0x1D, 1, "", text + text));
  seed(t, "small_window_blocks", compressed(0x0D, 6, 0x40, 0x22, 3, "", binary));
  seed(t, "beyond_one_piece", compressed(0x05, 6, 0x3E, 0x07, 251, "", binary + binary));
  seed(t, "stored_beyond_one_piece", compressed(0x01, 0, 0x3E, 0x00, 255, "", binary));
  seed(t, "flipped", compressed(0x11, 9, 0x3E, 0x00, 0, std::string("\x05\x00\x10\x20\x00\x01", 6), text));
  seed(t, "cut_short", compressed(0x41, 9, 0x3E, 0x00, 0, "\x04", text + binary));
  seed(t, "with_tail", compressed(0x21, 6, 0x3E, 0x00, 0, "\x07", text));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  corpus_root = argv[1];
  zip_seeds();
  registry_seeds();
  panel_seeds();
  startup_seeds();
  inflate_seeds();
  return 0;
}
