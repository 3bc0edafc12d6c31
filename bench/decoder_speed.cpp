// decoder_speed ARCHIVE [ROUNDS]
//
// Decoding alone, with the archive in memory and nothing written: the extractor's own Inflater
// (256 KiB pieces, one instance for every entry, as a worker uses it), zlib's inflate with the
// same pieces, and, where the library is installed, libdeflate's whole-buffer decoder as a
// reference of what a decoder can reach on this machine. Then the speed of the CRC-32
// routines. Every decoder's output is checked once against the entries' sizes and CRC-32; the
// timings are the best of ROUNDS (default 5). Built and run by `bench/run.py --decoders`.
//
// Archives of the benchmark only: no zip64, no encryption, methods stored and deflate.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/zip/inflater.h"

#if defined(WITH_LIBDEFLATE)
#include <libdeflate.h>
#endif

namespace {

struct Entry {
  std::span<const std::uint8_t> data;
  std::size_t size = 0;
  std::uint32_t crc = 0;
};

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "decoder_speed: %s\n", why.c_str());
  std::exit(1);
}

std::uint32_t u16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) { return u16(p) | (u16(p + 2) << 16); }

std::vector<Entry> deflate_entries(const std::vector<std::uint8_t>& zip) {
  if (zip.size() < 22) fail("not an archive");
  std::size_t at = zip.size() - 22;
  while (u32(&zip[at]) != 0x06054b50) {
    if (at == 0 || zip.size() - at > 22 + 65535) fail("no end of central directory");
    --at;
  }
  std::size_t count = u16(&zip[at + 10]), p = u32(&zip[at + 16]);
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    if (p + 46 > zip.size() || u32(&zip[p]) != 0x02014b50) fail("bad central directory");
    std::size_t local = u32(&zip[p + 42]), compressed = u32(&zip[p + 20]);
    if (local + 30 > zip.size()) fail("bad local header");
    std::size_t data = local + 30 + u16(&zip[local + 26]) + u16(&zip[local + 28]);
    if (data + compressed > zip.size()) fail("entry beyond the archive");
    if (u16(&zip[p + 10]) == 8) entries.push_back({{&zip[data], compressed}, u32(&zip[p + 24]), u32(&zip[p + 16])});
    p += 46 + u16(&zip[p + 28]) + u16(&zip[p + 30]) + u16(&zip[p + 32]);
  }
  return entries;
}

// Hands an entry's data over in pieces of 256 KiB, as the archive's blocks come.
class PieceInput : public zeq::zip::Inflater::Input {
 public:
  explicit PieceInput(std::span<const std::uint8_t> all) : all_(all) {}
  std::span<const std::uint8_t> next() override {
    std::size_t n = std::min<std::size_t>(256 * 1024, all_.size() - at_);
    auto piece = all_.subspan(at_, n);
    at_ += n;
    return piece;
  }

 private:
  std::span<const std::uint8_t> all_;
  std::size_t at_ = 0;
};

// Counts what it is given and, when asked to, its CRC-32.
class CountingOutput : public zeq::zip::Inflater::Output {
 public:
  explicit CountingOutput(bool with_crc) : with_crc_(with_crc) {}
  bool write(std::span<const std::uint8_t> bytes) override {
    size += bytes.size();
    if (with_crc_) crc = static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
    return true;
  }
  std::size_t size = 0;
  std::uint32_t crc = 0;

 private:
  bool with_crc_;
};

// Decodes every entry; with `check`, fails unless each gives its size and CRC-32.
using Decoder = std::function<void(const std::vector<Entry>&, bool check)>;

void check_entry(const char* decoder, const Entry& e, std::size_t size, std::uint32_t crc) {
  if (size != e.size || crc != e.crc) fail(std::string(decoder) + " decoded an entry wrongly");
}

double best_seconds(const Decoder& decode, const std::vector<Entry>& entries, int rounds) {
  decode(entries, true);
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    decode(entries, false);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: decoder_speed ARCHIVE [ROUNDS]\n");
    return 2;
  }
  int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
  std::ifstream file(argv[1], std::ios::binary);
  std::vector<std::uint8_t> zip((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file.eof() && file.fail()) fail(std::string("cannot read ") + argv[1]);
  std::vector<Entry> entries = deflate_entries(zip);
  std::size_t total = 0, largest = 0;
  for (const Entry& e : entries) {
    total += e.size;
    largest = std::max(largest, e.size);
  }

  zeq::zip::Inflater inflater;
  Decoder ours = [&](const std::vector<Entry>& list, bool check) {
    for (const Entry& e : list) {
      PieceInput input(e.data);
      CountingOutput output(check);
      if (inflater.inflate(input, output) != zeq::zip::Inflater::Result::done) fail("Inflater refused an entry");
      if (check) check_entry("Inflater", e, output.size, output.crc);
    }
  };

  std::vector<std::uint8_t> piece(256 * 1024);
  Decoder with_zlib = [&](const std::vector<Entry>& list, bool check) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) fail("inflateInit2");
    for (const Entry& e : list) {
      inflateReset(&z);
      z.next_in = const_cast<Bytef*>(e.data.data());
      z.avail_in = static_cast<uInt>(e.data.size());
      std::size_t size = 0;
      uLong crc = crc32(0, nullptr, 0);
      int result;
      do {
        z.next_out = piece.data();
        z.avail_out = static_cast<uInt>(piece.size());
        result = inflate(&z, Z_NO_FLUSH);
        std::size_t n = piece.size() - z.avail_out;
        size += n;
        if (check) crc = crc32(crc, piece.data(), static_cast<uInt>(n));
      } while (result == Z_OK);
      if (result != Z_STREAM_END) fail("zlib refused an entry");
      if (check) check_entry("zlib", e, size, static_cast<std::uint32_t>(crc));
    }
    inflateEnd(&z);
  };

  std::printf("%s: %zu deflate entries, %.1f MB, best of %d\n", argv[1], entries.size(), total / 1e6, rounds);
  auto report = [&](const char* name, double seconds) {
    std::printf("  %-40s %7.3f s %6.0f MB/s\n", name, seconds, total / 1e6 / seconds);
  };
  report("Inflater (256 KiB pieces)", best_seconds(ours, entries, rounds));
  report("zlib inflate (256 KiB pieces)", best_seconds(with_zlib, entries, rounds));

  std::vector<std::uint8_t> whole(std::max<std::size_t>(largest, 1));
#if defined(WITH_LIBDEFLATE)
  libdeflate_decompressor* reference = libdeflate_alloc_decompressor();
  Decoder with_libdeflate = [&](const std::vector<Entry>& list, bool check) {
    for (const Entry& e : list) {
      if (libdeflate_deflate_decompress(reference, e.data.data(), e.data.size(), whole.data(), e.size, nullptr) !=
          LIBDEFLATE_SUCCESS) {
        fail("libdeflate refused an entry");
      }
      if (check) check_entry("libdeflate", e, e.size, libdeflate_crc32(0, whole.data(), e.size));
    }
  };
  report("libdeflate, whole buffer (reference)", best_seconds(with_libdeflate, entries, rounds));
  libdeflate_free_decompressor(reference);
#endif

  // The CRC-32 routines over the largest entry's bytes, several times over.
  for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
  auto crc_speed = [&](const char* name, const std::function<std::uint32_t(const std::uint8_t*, std::size_t)>& crc) {
    double best = 1e30;
    std::uint32_t sink = 0;
    for (int i = 0; i < rounds; ++i) {
      auto start = std::chrono::steady_clock::now();
      for (int k = 0; k < 4; ++k) sink ^= crc(whole.data(), whole.size());
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("  %-40s %7.0f MB/s%s\n", name, 4 * whole.size() / 1e6 / best, sink == 0x12345678 ? " " : "");
  };
  crc_speed("CRC-32, zlib crc32", [](const std::uint8_t* p, std::size_t n) {
    return static_cast<std::uint32_t>(crc32(0, p, static_cast<uInt>(n)));
  });
#if defined(WITH_LIBDEFLATE)
  crc_speed("CRC-32, libdeflate (reference)", [](const std::uint8_t* p, std::size_t n) {
    return libdeflate_crc32(0, p, n);
  });
#endif
  return 0;
}
