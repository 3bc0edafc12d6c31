// A block of bytes with a fixed layout, as the toolkit exchanges them: its members are open to the
// code that fills a block, since a request block is written member by member before each call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fixed_layout.h"

namespace zeq {

template <std::size_t Size>
class ByteBlock : public FixedLayout<std::uint8_t, Size> {
  using Layout = FixedLayout<std::uint8_t, Size>;

 public:
  using Layout::chars;
  using Layout::number;
  using Layout::set_number;
  using Layout::set_text;
  using Layout::text;
  using Layout::zero;
};

}  // namespace zeq
