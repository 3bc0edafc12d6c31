// The volumes of Windows, for what must reach the disk: the device a file's volume is opened by,
// and a flush of a whole volume (which needs an administrator). One implementation for the OS
// services (an installation's files before its completed record) and the extractor (which
// flushes each file it writes where its volume cannot be flushed whole).
#pragma once

#ifdef _WIN32

#include <string>

namespace zeq::zip {

// "\\.\C:" for a file on drive C:, the volume's own name where it is mounted in a folder; empty
// for a network share or a name the system cannot place.
std::wstring volume_device(const std::wstring& file);
// Everything of the volume that the system still holds, written out: one flush, however many
// files. False where the volume cannot be flushed so (no administrator, a network drive, Wine).
bool flush_volume(const std::wstring& device);

}  // namespace zeq::zip

#endif  // _WIN32
