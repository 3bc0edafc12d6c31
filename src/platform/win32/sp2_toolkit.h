// The GUI toolkit SP2 for Windows: the installer's panels as real windows, and its message boxes.
//
// Operations (every call returns 0 for success):
//   83 toolkit start, 128 load panel (the definition is parsed and kept by its name), 0 open
//   window, 3 show window, 19 converse, 8 get field, 7 set field, 12 close window, 15 select
//   window, 16 toolkit end (every window destroyed), 48 message box.
// The message box works before toolkit start and after toolkit end as well: it is the system's
// own box, owned by the current window when there is one.
// A conversation runs a modal message loop until one of the panel's exit keys is pressed, a
// choosable icon is clicked (its key and its name come back), the window is closed from its frame
// (key -5) or the selection of a list changes. A selection change reports the key that moved it
// (Up 328, Down 336, PgUp 329, PgDn 337, Home 327, End 335) or 0 when it was made with the mouse,
// with the selected row in the field data.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "ui/toolkit.h"

namespace zeq::win32 {

class Sp2Toolkit : public zeq::Toolkit {
 public:
  Sp2Toolkit();
  ~Sp2Toolkit() override;
  Sp2Toolkit(const Sp2Toolkit&) = delete;
  Sp2Toolkit& operator=(const Sp2Toolkit&) = delete;

  std::int32_t call(std::int16_t operation, std::span<std::uint8_t> block) override;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zeq::win32
