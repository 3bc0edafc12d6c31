// inflate_limit [--crc] [--threads N] [--buffer BYTES] [--write FOLDER] ARCHIVE
//
// The decoding limit of the benchmark: reads every entry of a zip archive and inflates it into a
// memory buffer that is thrown away, with the same zlib and the same 256 KiB buffers as the
// extractor, writing nothing. With --crc the CRC-32 of each entry is computed and checked too (work
// every extractor does); with --threads N, N threads take the entries in turn, which is the
// ceiling of decoding entries in parallel. With --write FOLDER each entry is also written to its
// file under FOLDER (folders made first, then plain create, write, close: no checks, no
// temporaries, no times), the ceiling of an extractor over the same zlib on this file system.
// Prints the entries and bytes decoded; status 0 when every entry decoded to its declared size
// (and CRC-32).
//
// Archives of the benchmark only: no zip64, no encryption, methods stored and deflate, names
// without "..".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Entry {
  std::string name;
  std::uint64_t local_offset = 0;
  std::uint64_t compressed = 0;
  std::uint64_t uncompressed = 0;
  std::uint32_t crc = 0;
  std::uint16_t method = 0;
};

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "inflate_limit: %s\n", why.c_str());
  std::exit(1);
}

std::uint32_t u16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) { return u16(p) | (u16(p + 2) << 16); }

void read_exactly(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (n <= 0) fail("read failed or archive truncated");
    out += n;
    offset += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
}

std::vector<Entry> read_central_directory(int fd, std::uint64_t file_size) {
  std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, 22 + 65535));
  std::vector<std::uint8_t> end(tail);
  read_exactly(fd, file_size - tail, end.data(), tail);
  std::size_t at = tail >= 22 ? tail - 22 + 1 : 0;
  while (at-- > 0) {
    if (u32(&end[at]) == 0x06054b50) break;
  }
  if (at == static_cast<std::size_t>(-1)) fail("no end of central directory");
  std::uint32_t count = u16(&end[at + 10]);
  std::uint64_t cd_size = u32(&end[at + 12]), cd_offset = u32(&end[at + 16]);
  if (count == 0xffff || cd_size == 0xffffffff || cd_offset == 0xffffffff) fail("zip64 archives are not read");
  std::vector<std::uint8_t> cd(cd_size);
  read_exactly(fd, cd_offset, cd.data(), cd.size());
  std::vector<Entry> entries;
  std::size_t p = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (p + 46 > cd.size() || u32(&cd[p]) != 0x02014b50) fail("bad central directory");
    Entry e;
    if (u16(&cd[p + 8]) & 1) fail("encrypted entry");
    e.method = static_cast<std::uint16_t>(u16(&cd[p + 10]));
    e.crc = u32(&cd[p + 16]);
    e.compressed = u32(&cd[p + 20]);
    e.uncompressed = u32(&cd[p + 24]);
    e.local_offset = u32(&cd[p + 42]);
    if (e.method != 0 && e.method != 8) fail("method " + std::to_string(e.method));
    std::size_t name_length = u16(&cd[p + 28]);
    if (p + 46 + name_length > cd.size()) fail("bad central directory");
    e.name.assign(reinterpret_cast<const char*>(&cd[p + 46]), name_length);
    if (e.name.empty() || e.name[0] == '/' || e.name.find("..") != std::string::npos) fail("name " + e.name);
    entries.push_back(e);
    p += 46 + u16(&cd[p + 28]) + u16(&cd[p + 30]) + u16(&cd[p + 32]);
  }
  return entries;
}

// Every folder the entries need, made before the workers start.
void make_folders(const std::string& root, const std::vector<Entry>& entries) {
  ::mkdir(root.c_str(), 0777);
  for (const Entry& e : entries) {
    for (std::size_t at = e.name.find('/'); at != std::string::npos; at = e.name.find('/', at + 1)) {
      std::string folder = root + "/" + e.name.substr(0, at);
      if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) fail(folder + ": " + std::strerror(errno));
    }
  }
}

void write_all(int fd, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0) fail(std::string("write: ") + std::strerror(errno));
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

struct Totals {
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::size_t> next{0};
  std::atomic<bool> bad{false};
};

// One worker: takes the next entry until none is left.
void decode_entries(int fd, const std::vector<Entry>& entries, std::size_t buffer_size, bool with_crc,
                    const std::string& write_root, Totals& totals) {
  std::vector<std::uint8_t> input(buffer_size), output(buffer_size);
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) fail("inflateInit2");
  std::uint8_t header[30];
  for (std::size_t i; (i = totals.next.fetch_add(1)) < entries.size();) {
    const Entry& e = entries[i];
    if (e.name.back() == '/') continue;
    int out = -1;
    if (!write_root.empty()) {
      std::string path = write_root + "/" + e.name;
      out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (out < 0) fail(path + ": " + std::strerror(errno));
    }
    read_exactly(fd, e.local_offset, header, sizeof header);
    if (u32(header) != 0x04034b50) fail("bad local header");
    std::uint64_t offset = e.local_offset + 30 + u16(header + 26) + u16(header + 28);
    std::uint64_t input_left = e.compressed, produced = 0;
    uLong crc = crc32(0, nullptr, 0);
    if (e.method == 0) {
      while (input_left > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(input_left, buffer_size));
        read_exactly(fd, offset, input.data(), n);
        if (with_crc) crc = crc32(crc, input.data(), static_cast<uInt>(n));
        if (out >= 0) write_all(out, input.data(), n);
        offset += n;
        input_left -= n;
        produced += n;
      }
    } else {
      inflateReset(&z);
      int result = Z_OK;
      while (result != Z_STREAM_END) {
        if (z.avail_in == 0) {
          if (input_left == 0) fail("deflate data ends early");
          std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(input_left, buffer_size));
          read_exactly(fd, offset, input.data(), n);
          offset += n;
          input_left -= n;
          z.next_in = input.data();
          z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = output.data();
        z.avail_out = static_cast<uInt>(output.size());
        result = inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) fail("bad deflate data");
        std::size_t n = output.size() - z.avail_out;
        if (with_crc) crc = crc32(crc, output.data(), static_cast<uInt>(n));
        if (out >= 0) write_all(out, output.data(), n);
        produced += n;
      }
      z.avail_in = 0;
    }
    if (out >= 0 && ::close(out) != 0) fail(std::string("close: ") + std::strerror(errno));
    if (produced != e.uncompressed || (with_crc && crc != e.crc)) totals.bad = true;
    totals.bytes += produced;
  }
  inflateEnd(&z);
}

}  // namespace

int main(int argc, char** argv) {
  bool with_crc = false;
  unsigned threads = 1;
  std::size_t buffer_size = 256 * 1024;
  const char* archive = nullptr;
  std::string write_root;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--crc") {
      with_crc = true;
    } else if (arg == "--threads" && i + 1 < argc) {
      threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    } else if (arg == "--buffer" && i + 1 < argc) {
      buffer_size = static_cast<std::size_t>(std::max(4096L, std::atol(argv[++i])));
    } else if (arg == "--write" && i + 1 < argc) {
      write_root = argv[++i];
    } else if (!archive && arg[0] != '-') {
      archive = argv[i];
    } else {
      archive = nullptr;
      break;
    }
  }
  if (!archive) {
    std::fprintf(stderr, "usage: inflate_limit [--crc] [--threads N] [--buffer BYTES] [--write FOLDER] ARCHIVE\n");
    return 2;
  }
  int fd = ::open(archive, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) fail(std::string(archive) + ": " + std::strerror(errno));
  std::vector<Entry> entries = read_central_directory(fd, static_cast<std::uint64_t>(st.st_size));

  if (!write_root.empty()) make_folders(write_root, entries);

  Totals totals;
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t) {
    workers.emplace_back(decode_entries, fd, std::cref(entries), buffer_size, with_crc, std::cref(write_root),
                         std::ref(totals));
  }
  decode_entries(fd, entries, buffer_size, with_crc, write_root, totals);
  for (auto& w : workers) w.join();
  ::close(fd);
  std::printf("%zu entries, %llu bytes\n", entries.size(), static_cast<unsigned long long>(totals.bytes.load()));
  if (totals.bad) fail(with_crc ? "an entry's size or CRC-32 differs from the directory" : "an entry's size differs");
  return 0;
}
