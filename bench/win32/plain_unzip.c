/* A plain unzip for the CD-drive benchmark: one thread, the entries in the order of the archive's
   directory, each inflated with zlib straight into its file (no temporaries), its CRC-32 checked
   and its time set; existing files are replaced. What a one-thread extractor costs on Windows.

   Usage: plain_unzip ARCHIVE FOLDER    Exit code 0 when every entry was extracted. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <zlib.h>

enum { piece = 256 * 1024 };

static unsigned char in_buffer[piece], out_buffer[piece];

static unsigned get16(const unsigned char *p) { return p[0] | (p[1] << 8); }
static unsigned long get32(const unsigned char *p) { return get16(p) | ((unsigned long)get16(p + 2) << 16); }

static int fail(const char *what, const char *name)
{
    fprintf(stderr, "plain_unzip: %s: %s\n", what, name);
    return 1;
}

static int seek_to(HANDLE file, unsigned long long offset)
{
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)offset;
    return SetFilePointerEx(file, at, NULL, FILE_BEGIN);
}

static int read_at(HANDLE file, unsigned long long offset, void *buffer, DWORD size)
{
    DWORD got = 0;
    return seek_to(file, offset) && ReadFile(file, buffer, size, &got, NULL) && got == size;
}

/* The entry's name as a Windows path below the folder: UTF-8 when the entry says so, else the
   OEM code page; "/" becomes "\". */
static void target_path(const wchar_t *folder, const char *name, unsigned length, int utf8, wchar_t *path,
                        size_t room)
{
    wchar_t wide[1024];
    int n = MultiByteToWideChar(utf8 ? CP_UTF8 : CP_OEMCP, 0, name, (int)length, wide, 1023);
    wide[n < 0 ? 0 : n] = 0;
    for (wchar_t *c = wide; *c; ++c)
        if (*c == L'/')
            *c = L'\\';
    _snwprintf(path, room, L"%ls\\%ls", folder, wide);
    path[room - 1] = 0;
}

static void make_folders(wchar_t *path, int last_too)
{
    for (wchar_t *c = path + 3; *c; ++c) {
        if (*c == L'\\') {
            *c = 0;
            CreateDirectoryW(path, NULL);
            *c = L'\\';
        }
    }
    if (last_too)
        CreateDirectoryW(path, NULL);
}

static FILETIME dos_time(unsigned time, unsigned date)
{
    SYSTEMTIME local = {0};
    FILETIME local_time, utc = {0};
    local.wYear = (WORD)(1980 + (date >> 9));
    local.wMonth = (WORD)((date >> 5) & 15);
    local.wDay = (WORD)(date & 31);
    local.wHour = (WORD)(time >> 11);
    local.wMinute = (WORD)((time >> 5) & 63);
    local.wSecond = (WORD)((time & 31) * 2);
    if (SystemTimeToFileTime(&local, &local_time))
        LocalFileTimeToFileTime(&local_time, &utc);
    return utc;
}

static int extract(HANDLE archive, const unsigned char *central, const wchar_t *folder)
{
    unsigned flags = get16(central + 8), method = get16(central + 10);
    unsigned long crc = get32(central + 16), packed = get32(central + 20), size = get32(central + 24);
    unsigned name_length = get16(central + 28);
    unsigned long local_offset = get32(central + 42);
    const char *name = (const char *)central + 46;
    char shown[512];
    wchar_t path[2048];
    unsigned char local[30];

    _snprintf(shown, sizeof shown, "%.*s", (int)(name_length < 500 ? name_length : 500), name);
    shown[sizeof shown - 1] = 0;
    target_path(folder, name, name_length, flags & 0x800, path, 2048);
    if (name_length && name[name_length - 1] == '/') {
        make_folders(path, 1);
        return 0;
    }
    if (!read_at(archive, local_offset, local, 30) || get32(local) != 0x04034b50)
        return fail("no local header", shown);
    if (method != 0 && method != 8)
        return fail("not stored or deflated", shown);
    if (!seek_to(archive, local_offset + 30 + get16(local + 26) + get16(local + 28)))
        return fail("cannot read", shown);

    make_folders(path, 0);
    HANDLE out = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (out == INVALID_HANDLE_VALUE)
        return fail("cannot create", shown);

    z_stream stream;
    memset(&stream, 0, sizeof stream);
    if (method == 8 && inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return fail("no memory", shown);
    unsigned long left = packed, check = crc32(0, NULL, 0), written = 0;
    int status = Z_OK, error = 0;
    while (!error && status != Z_STREAM_END && (left > 0 || method == 8)) {
        DWORD want = left < piece ? (DWORD)left : piece, got = 0;
        if (want && (!ReadFile(archive, in_buffer, want, &got, NULL) || got != want)) {
            error = 1;
            break;
        }
        left -= want;
        if (method == 0) {
            DWORD put;
            check = crc32(check, in_buffer, want);
            written += want;
            error = !WriteFile(out, in_buffer, want, &put, NULL) || put != want;
            if (left == 0)
                break;
            continue;
        }
        stream.next_in = in_buffer;
        stream.avail_in = want;
        do {
            stream.next_out = out_buffer;
            stream.avail_out = piece;
            status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                error = 1;
                break;
            }
            DWORD produced = piece - stream.avail_out, put;
            check = crc32(check, out_buffer, produced);
            written += produced;
            if (produced && (!WriteFile(out, out_buffer, produced, &put, NULL) || put != produced))
                error = 1;
        } while (!error && stream.avail_out == 0);
        if (!error && status != Z_STREAM_END && want == 0)
            error = 1; /* the data ends before the stream does */
    }
    if (method == 8)
        inflateEnd(&stream);
    FILETIME when = dos_time(get16(central + 12), get16(central + 14));
    SetFileTime(out, NULL, NULL, &when);
    CloseHandle(out);
    if (error || written != size || check != crc)
        return fail("damaged", shown);
    return 0;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: plain_unzip ARCHIVE FOLDER\n");
        return 2;
    }
    HANDLE archive = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    LARGE_INTEGER length;
    if (archive == INVALID_HANDLE_VALUE || !GetFileSizeEx(archive, &length) || length.QuadPart < 22)
        return fail("cannot open", "archive");
    /* The end record, within the last 64 KiB (its comment). */
    DWORD tail = length.QuadPart < 65536 + 22 ? (DWORD)length.QuadPart : 65536 + 22;
    unsigned char *end = malloc(tail);
    if (!end || !read_at(archive, (unsigned long long)length.QuadPart - tail, end, tail))
        return fail("cannot read", "the end record");
    long at = (long)tail - 22;
    while (at >= 0 && get32(end + at) != 0x06054b50)
        --at;
    if (at < 0)
        return fail("no end record", "archive");
    unsigned long entries = get16(end + at + 10), directory_size = get32(end + at + 12);
    unsigned long directory_offset = get32(end + at + 16);
    unsigned char *directory = malloc(directory_size ? directory_size : 1);
    if (!directory || !read_at(archive, directory_offset, directory, directory_size))
        return fail("cannot read", "the directory");
    CreateDirectoryW(argv[2], NULL);
    unsigned long offset = 0;
    for (unsigned long i = 0; i < entries; ++i) {
        if (offset + 46 > directory_size || get32(directory + offset) != 0x02014b50)
            return fail("damaged", "the directory");
        if (extract(archive, directory + offset, argv[2]))
            return 1;
        offset += 46 + get16(directory + offset + 28) + get16(directory + offset + 30) + get16(directory + offset + 32);
    }
    CloseHandle(archive);
    return 0;
}
