// The toolkit's windows on the Windows desktop: one top-level window per open panel, its static
// texts as STATIC children, its pictures and icons as owner-drawn BUTTON children (window text:
// the field's name, or its caption when it has one), its list as a LISTBOX. Everything is laid
// out in grid units, one unit one pixel at 96 dpi, scaled with the dpi of the window's monitor.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/sp2/toolkit_core.h"

namespace zeq::win32 {

class Sp2Screen : public sp2::Screen {
 public:
  Sp2Screen() = default;
  ~Sp2Screen() override = default;
  Sp2Screen(const Sp2Screen&) = delete;
  Sp2Screen& operator=(const Sp2Screen&) = delete;

  bool start() override;
  bool create(sp2::Window& window) override;
  void show(sp2::Window& window) override;
  void select(sp2::Window& window) override;
  void destroy(sp2::Window& window) override;
  void field_changed(sp2::Window& window, std::size_t place) override;
  sp2::ConversationEnd converse(sp2::Window& window, const sp2::Conversation& conversation) override;
  std::optional<sp2::MessageAnswer> message_box(const sp2::MessageRequest& request, sp2::Window* owner) override;

  static HWND handle_of(const sp2::Window& window);
};

}  // namespace zeq::win32
