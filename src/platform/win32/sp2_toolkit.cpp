/*
 * Hands every toolkit call unchanged to a core built on the Windows screen.
 */
#include "platform/win32/sp2_toolkit.h"

#include "platform/sp2/toolkit_core.h"
#include "platform/win32/sp2_screen.h"

namespace zeq::win32 {

class Sp2Toolkit::Impl {
 public:
  // Must stay ahead of core, which is constructed from it and destroyed first.
  Sp2Screen screen;
  sp2::ToolkitCore core{screen};
};

Sp2Toolkit::Sp2Toolkit() : impl_(std::make_unique<Impl>()) {}
Sp2Toolkit::~Sp2Toolkit() = default;

std::int32_t Sp2Toolkit::call(std::int16_t operation, std::span<std::uint8_t> block) {
  return impl_->core.call(operation, block);
}

}  // namespace zeq::win32
