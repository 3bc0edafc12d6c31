/*
 * Shows the toolkit's panels as ordinary windows and runs the conversations in which the user
 * answers them. Each model window holds, through its native pointer, a PanelWindow with the
 * controls, fonts and bitmaps; the window class has to be registered by start before create can
 * make one, and destroy frees it. A conversation runs its own message loop: keys are examined
 * before they are dispatched, while clicks, list changes and closing come through the window
 * procedure, and the loop stops once an end is set. Fields are known by their place, counted from
 * 1, with 0 for no field.
 */
#include "platform/win32/sp2_screen.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "core/windows1252.h"
#include "platform/sp2/bitmap_files.h"
#include "platform/sp2/key_translation.h"
#include "platform/sp2/panel_layout.h"
#include "platform/win32/dpi.h"
#include "platform/win32/message_box.h"
#include "ui/key_codes.h"

namespace zeq::win32 {

namespace {

using namespace zeq::literals;

const wchar_t* const panel_class = L"ZeqSp2Panel";
constexpr int text_id_base = 100;
// A field's control id is this base plus its place, so place 1 has id 1001, while texts count from
// 100 by index. The two ranges stay apart as long as text ids do not pass 1000.
constexpr int field_id_base = 1000;

// The house colours: dark text on white, headings and focus in the blue of the colour table's
// "Azul Fundo" (57, 74, 109).
const COLORREF text_colour = RGB(0x26, 0x2B, 0x33);
const COLORREF accent_colour = RGB(57, 74, 109);
const COLORREF caption_colour = RGB(0x3A, 0x40, 0x4A);
const COLORREF key_hint_colour = RGB(0x7A, 0x82, 0x90);
const COLORREF missing_frame_colour = RGB(0xB4, 0xBA, 0xC4);
const COLORREF missing_text_colour = RGB(0x80, 0x86, 0x90);

// Grid units of the room a picture has around its frame (for the focus rectangle) and of the
// label under an icon with a caption.
constexpr int focus_margin = 4;
constexpr int caption_side = 8;
constexpr int caption_gap = 3;
constexpr int caption_height = 32;
constexpr int caption_cell_height = 13;  // a 12-unit em

std::wstring wide(std::string_view cp1252_text) {
  std::u16string text = cp1252::to_utf16(cp1252_text);
  // The UTF-16 units are copied one by one, which works because wchar_t has 16 bits on Windows.
  return std::wstring(text.begin(), text.end());
}

// A list uses the control alone. For a picture the bitmap is owned here: it is deleted when the
// field loads another and when the PanelWindow goes.
struct FieldView {
  HWND control = nullptr;
  HBITMAP bitmap = nullptr;
  std::wstring bitmap_name;  // as the value item names it; empty: no picture
  RECT frame{};              // the picture's frame, in the control's coordinates
};

// The native state of one model window, reached from the model by its native pointer and from the
// window procedure by the window's user data. The conversation pointer is borrowed from the caller
// of converse and is null outside it, which is how the handlers know that nobody is waiting for an
// answer.
struct PanelWindow {
  sp2::Window* model = nullptr;
  HWND hwnd = nullptr;
  int dpi = 96;
  std::vector<HWND> texts;
  std::vector<FieldView> fields;  // by place, from 1
  // Made on first use, by font id, for the present dpi; lay_out empties the map and has them made
  // again.
  std::map<std::int16_t, HFONT> fonts;
  HFONT caption_font = nullptr;
  const sp2::Conversation* conversation = nullptr;
  // Without a value while the conversation goes on; giving it one stops the loop in converse.
  std::optional<sp2::ConversationEnd> end;
  std::int16_t list_key = 0;       // the key a list is handling: reported with its selection change
  std::size_t focused_place = 0;   // kept while the window is inactive and between conversations

  // Controls do not own the fonts and bitmaps they use, so these are deleted here. It has to run
  // after the controls are destroyed, as it does in destroy.
  ~PanelWindow() {
    for (auto& [id, font] : fonts) DeleteObject(font);
    if (caption_font) DeleteObject(caption_font);
    for (FieldView& view : fields) {
      if (view.bitmap) DeleteObject(view.bitmap);
    }
  }
  const sp2::Field& field(std::size_t place) const { return model->panel.fields[place - 1]; }
  FieldView& view(std::size_t place) { return fields[place - 1]; }
  int scale(int units) const { return MulDiv(units, dpi, 96); }
  // Widths and heights come in tenths of a unit, hence 960 for 96 dpi. MulDiv rounds to the
  // nearest: 125 tenths at 144 dpi are 18.75, so 19 pixels.
  int scale_tenths(int tenths) const { return MulDiv(tenths, dpi, 960); }
  std::size_t place_of(HWND control) const {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // GetFocus gives null when the thread has no focus; the test keeps that from matching a
      // field whose control is null.
      if (control && fields[i].control == control) return i + 1;
    }
    return 0;
  }
};

PanelWindow* panel_window(const sp2::Window& window) { return static_cast<PanelWindow*>(window.native); }

// Fonts ---------------------------------------------------------------------------------------

HFONT make_font(const sp2::FontSpec& spec, int dpi) {
  LOGFONTW font{};
  if (spec.fixed_pitch()) {
    // Cell height and character width as the table gives them: list rows line up with the
    // column titles above them.
    font.lfHeight = MulDiv(spec.height, dpi, 96);
    font.lfWidth = MulDiv(spec.width, dpi, 96);
    font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  } else {
    // A negative height asks for the em height, a positive one for the whole cell. The em is taken
    // as 15/16 of the given height: 16 units give 15 pixels at 96 dpi and 30 at 192.
    font.lfHeight = -MulDiv(spec.height * 15, dpi, 96 * 16);
    font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  }
  font.lfWeight = spec.bold() ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = OUT_TT_PRECIS;
  font.lfQuality = CLEARTYPE_QUALITY;
  std::wstring face = wide(spec.face);
  if (face.empty()) face = L"Calibri";
  // LF_FACESIZE counts the terminator, so a longer face name is cut to 31 characters.
  lstrcpynW(font.lfFaceName, face.c_str(), LF_FACESIZE);
  return CreateFontIndirectW(&font);
}

// Stands in when the panel's table does not hold even its default font.
sp2::FontSpec fallback_font() {
  sp2::FontSpec spec;
  spec.width = 8;
  spec.height = 16;
  spec.face = "Calibri";
  return spec;
}

HFONT font_for(PanelWindow& window, std::int16_t id) {
  const sp2::PanelModel& panel = window.model->panel;
  // An unknown id is replaced before the lookup, so it shares the default font's entry instead of
  // making a font of its own. The handle stays the window's; callers must not delete it.
  if (!panel.font(id)) id = panel.default_font_id;
  auto found = window.fonts.find(id);
  if (found != window.fonts.end()) return found->second;
  const sp2::FontSpec* spec = panel.font(id);
  HFONT font = make_font(spec ? *spec : fallback_font(), window.dpi);
  window.fonts[id] = font;
  return font;
}

void make_caption_font(PanelWindow& window) {
  const sp2::FontSpec* base = window.model->panel.font(window.model->panel.default_font_id);
  sp2::FontSpec spec = base ? *base : fallback_font();
  // The caption keeps the face of the panel's default font but not its flags or height. The old
  // handle is overwritten, not deleted, so a caller has to set it aside first, as lay_out does.
  spec.flags = {};
  spec.height = caption_cell_height;
  window.caption_font = make_font(spec, window.dpi);
}

// Bitmaps ---------------------------------------------------------------------------------------

// The folder of the toolkit's configuration file, with its separator; empty when "sp2cfg" is
// not set or names no folder.
std::wstring configuration_folder() {
  std::wstring value(1024, L'\0');
  DWORD length = GetEnvironmentVariableW(L"sp2cfg", value.data(), static_cast<DWORD>(value.size()));
  // The result is 0 when the variable is not set, and the size needed when the buffer is too
  // small. A value that does not fit in 1024 characters with its terminator is therefore treated
  // as not set.
  if (length == 0 || length >= value.size()) return {};
  value.resize(length);
  return std::wstring(sp2::configuration_folder_of(std::wstring_view(value)));
}

HBITMAP load_bitmap(const std::wstring& name) {
  std::wstring folders[] = {configuration_folder(), L""};
  for (const std::wstring& folder : folders) {
    // The first entry is the configuration folder and is passed over when there is none; otherwise
    // the bare name would be tried twice. The second is empty on purpose: it tries the name as it
    // stands. The address tells the two apart, since both may be empty.
    if (&folder != &folders[1] && folder.empty()) continue;
    std::wstring path = folder + name;
    auto bitmap = static_cast<HBITMAP>(
        LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (bitmap) return bitmap;
  }
  return nullptr;
}

void load_field_bitmap(PanelWindow& window, std::size_t place) {
  FieldView& view = window.view(place);
  if (view.bitmap) DeleteObject(view.bitmap);
  view.bitmap = nullptr;
  // The name is kept even when loading fails: a name without a bitmap is what makes draw_picture
  // show the missing box. An empty name leaves both empty, and nothing is drawn in the frame.
  view.bitmap_name = wide(window.field(place).bitmap_name());
  if (!view.bitmap_name.empty()) view.bitmap = load_bitmap(view.bitmap_name);
}

void draw_bitmap(HDC target, HBITMAP bitmap, const RECT& frame) {
  BITMAP info{};
  GetObjectW(bitmap, sizeof(info), &info);
  HDC source = CreateCompatibleDC(target);
  HGDIOBJ old = SelectObject(source, bitmap);
  // HALFTONE averages the pixels when the picture is made smaller, and Windows asks for the brush
  // origin to be set again after choosing it. The mode and the origin are both put back, because
  // the device context belongs to the caller.
  int old_mode = SetStretchBltMode(target, HALFTONE);
  POINT origin;
  SetBrushOrgEx(target, 0, 0, &origin);
  StretchBlt(target, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, source, 0, 0,
             info.bmWidth, info.bmHeight, SRCCOPY);
  SetBrushOrgEx(target, origin.x, origin.y, nullptr);
  SetStretchBltMode(target, old_mode);
  // The bitmap has to leave the memory context before that is deleted; it lives on in the field's
  // view for the next drawing.
  SelectObject(source, old);
  DeleteDC(source);
}

// A bitmap that is not there shows as a framed box with its file name, so a faulty CD is seen.
void draw_missing_bitmap(HDC target, const std::wstring& name, const RECT& frame, HFONT font) {
  HBRUSH frame_brush = CreateSolidBrush(missing_frame_colour);
  FrameRect(target, &frame, frame_brush);
  DeleteObject(frame_brush);
  HGDIOBJ old = SelectObject(target, font);
  SetTextColor(target, missing_text_colour);
  SetBkMode(target, TRANSPARENT);
  RECT inside = frame;
  InflateRect(&inside, -2, -1);
  DrawTextW(target, name.c_str(), static_cast<int>(name.size()), &inside,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(target, old);
}

void draw_picture(PanelWindow& window, const DRAWITEMSTRUCT& item) {
  // The subtraction is unsigned, so an id below the base wraps to a huge number and is turned away
  // by the range check below, like an id past the last field.
  std::size_t place = item.CtlID - field_id_base;
  if (place == 0 || place > window.fields.size()) return;
  FieldView& view = window.view(place);
  HDC dc = item.hDC;
  FillRect(dc, &item.rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  RECT frame = view.frame;
  // A pressed picture moves by one pixel. Only this copy of the frame moves, so the caption and
  // the focus rectangle, which use the view's frame, stay still.
  if (item.itemState & ODS_SELECTED) OffsetRect(&frame, 1, 1);
  if (view.bitmap) {
    draw_bitmap(dc, view.bitmap, frame);
  } else if (!view.bitmap_name.empty()) {
    draw_missing_bitmap(dc, view.bitmap_name, frame, window.caption_font);
  }
  std::vector<std::string> lines = sp2::caption_lines(window.field(place).short_caption());
  // The first line is read without a check, so caption_lines has to give at least one line, an
  // empty one when there is no caption.
  if (!lines.front().empty()) {
    // The name of the choice, then its key in a lighter shade.
    RECT label{0, view.frame.bottom + window.scale(caption_gap), item.rcItem.right, item.rcItem.bottom};
    HGDIOBJ old = SelectObject(dc, window.caption_font);
    SetBkMode(dc, TRANSPARENT);
    for (std::size_t i = 0; i < lines.size() && label.top < label.bottom; ++i) {
      std::wstring text = wide(lines[i]);
      SetTextColor(dc, i == 0 ? caption_colour : key_hint_colour);
      // DT_CALCRECT draws nothing and shrinks the rectangle to the wrapped text. It works on a
      // copy, so the line is then centred over the full width of the label, and its height moves
      // the label's top down for the next line. The loop stops when no room is left.
      RECT measured = label;
      int height = DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured,
                             DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
      RECT line = label;
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &line, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
      label.top += height;
    }
    SelectObject(dc, old);
  }
  if (item.itemState & ODS_FOCUS) {
    RECT focus = view.frame;
    // One pixel less than the margin lay_out leaves around the picture, so the rectangle stays
    // inside the control: 3 pixels out of 4 at 96 dpi. DrawFocusRect inverts what is under it, so
    // it counts on the white fill above having wiped the previous one.
    InflateRect(&focus, window.scale(focus_margin) - 1, window.scale(focus_margin) - 1);
    SetTextColor(dc, accent_colour);
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &focus);
  }
}

// Layout ---------------------------------------------------------------------------------------

RECT field_frame(const PanelWindow& window, const sp2::Field& field, int row) {
  // Column and row are whole units, width and height tenths. At 144 dpi a field at column 20 with
  // a width of 320 starts at 30 and is 48 pixels wide.
  int left = window.scale(field.column), top = window.scale(row);
  return RECT{left, top, left + window.scale_tenths(field.width), top + window.scale_tenths(field.height)};
}

SIZE text_extent(HWND control, HFONT font, const std::wstring& text) {
  SIZE size{0, 0};
  HDC dc = GetDC(control);
  // The font must be selected for the measure to be in it, and the old one goes back before the
  // context is released.
  HGDIOBJ old = SelectObject(dc, font);
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size;
}

RECT window_rect_for_client(HWND hwnd, int width, int height, int dpi) {
  RECT rect{0, 0, width, height};
  auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  // Looked up once by name, because older versions of Windows lack it and a direct import would
  // keep the program from starting there. Without it, or if it fails, the frame is computed
  // without regard to this window's dpi.
  static auto adjust_for_dpi = reinterpret_cast<AdjustForDpi>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  if (!adjust_for_dpi || !adjust_for_dpi(&rect, style, FALSE, ex_style, static_cast<UINT>(dpi))) {
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  }
  return rect;
}

void place_window(PanelWindow& window, const RECT* suggested) {
  const sp2::PanelModel& panel = window.model->panel;
  RECT outer = window_rect_for_client(window.hwnd, window.scale(panel.width), window.scale(panel.height), window.dpi);
  int width = outer.right - outer.left, height = outer.bottom - outer.top;
  int x = 0, y = 0;
  // Of a suggested rectangle only the corner is used; the size comes from the panel at the present
  // dpi, so the client area fits the layout exactly.
  if (suggested) {
    x = suggested->left;
    y = suggested->top;
  } else {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window.hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    // A work area of 1024 starting at 0 puts a window 800 wide at 112. One 1200 wide would start
    // at -88; the lower limit of 0 keeps the left edge, and below likewise the title bar, inside
    // the work area.
    x = work.left + std::max(0L, (work.right - work.left - width) / 2);
    y = work.top + std::max(0L, (work.bottom - work.top - height) / 2);
  }
  SetWindowPos(window.hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void fill_list(PanelWindow& window, std::size_t place) {
  HWND list = window.view(place).control;
  // Drawing is held back while the rows change, so the list is painted once at the end. Emptying
  // it also drops the selection, which converse puts back from the model.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const std::string& row : window.field(place).rows()) {
    std::wstring text = wide(row);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

void select_list_row(PanelWindow& window, std::size_t place) {
  const auto& row = window.model->selected_rows[place - 1];
  // An index of -1 clears the selection. LB_SETCURSEL sends no LBN_SELCHANGE, so setting a row
  // here is not taken for a choice by the user.
  SendMessageW(window.view(place).control, LB_SETCURSEL, row ? static_cast<WPARAM>(*row) : static_cast<WPARAM>(-1), 0);
}

std::wstring field_window_text(const sp2::Field& field) {
  // Neither the picture buttons, drawn by their owner, nor the list boxes paint this text; it
  // names the control to whatever reads window texts, by its caption or else its short name.
  std::string caption = field.short_caption();
  return wide(caption.empty() ? field.short_name() : caption);
}

// Every child in its place and font for the window's dpi.
void lay_out(PanelWindow& window) {
  // The fonts of the old dpi go once no control uses them any more.
  std::map<std::int16_t, HFONT> old_fonts = std::move(window.fonts);
  // A map that was moved from is not promised to be empty. An old font left in it would be found
  // by font_for and then deleted at the end while still in use.
  window.fonts.clear();
  HFONT old_caption_font = window.caption_font;
  window.caption_font = nullptr;
  make_caption_font(window);
  const sp2::PanelModel& panel = window.model->panel;

  for (std::size_t i = 0; i < panel.texts.size(); ++i) {
    const sp2::StaticText& text = panel.texts[i];
    HWND control = window.texts[i];
    HFONT font = font_for(window, text.font_id);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // A text keeps its place; it may need more room than the definition gives in this font.
    SIZE needed = text_extent(control, font, wide(text.text));
    // The measured width gets two units to spare. The larger of the definition and the measure
    // wins, so a text is never made narrower than the panel gives.
    int width = std::max<int>(window.scale_tenths(text.width), needed.cx + window.scale(2));
    int height = std::max<int>(window.scale_tenths(text.height), needed.cy);
    SetWindowPos(control, nullptr, window.scale(text.column), window.scale(text.row), width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }

  std::vector<int> rows = sp2::display_rows(panel);
  for (std::size_t place = 1; place <= panel.fields.size(); ++place) {
    const sp2::Field& field = window.field(place);
    FieldView& view = window.view(place);
    RECT frame = field_frame(window, field, rows[place - 1]);
    if (field.kind() == sp2::FieldKind::list) {
      SendMessageW(view.control, WM_SETFONT, reinterpret_cast<WPARAM>(font_for(window, field.font_id)), FALSE);
      SetWindowPos(view.control, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      continue;
    }
    // A picture's control is larger than its frame, to hold the focus rectangle and the caption.
    int margin = window.scale(focus_margin);
    RECT outer = frame;
    InflateRect(&outer, margin, margin);
    if (!field.short_caption().empty()) {
      int side = window.scale(caption_side);
      // At 96 dpi a frame from 100 to 132 gives a control from 96 to 136 by the margin alone, and
      // from 92 to 140 with a caption. The bottom then lies 35 below the frame, 3 for the gap and
      // 32 for the label.
      outer.left = std::min(outer.left, frame.left - side);
      outer.right = std::max(outer.right, frame.right + side);
      outer.bottom = frame.bottom + window.scale(caption_gap + caption_height);
    }
    view.frame = frame;
    // From the panel's coordinates to the control's own, which draw_picture works in: the frame at
    // 100 in a control starting at 92 is now at 8.
    OffsetRect(&view.frame, -outer.left, -outer.top);
    SetWindowPos(view.control, nullptr, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(view.control, nullptr, TRUE);
  }
  // By now each text, list and picture has its new font or draws with the new caption font, so no
  // control is left holding a deleted one.
  for (auto& [id, font] : old_fonts) DeleteObject(font);
  if (old_caption_font) DeleteObject(old_caption_font);
}

// Conversation ----------------------------------------------------------------------------------

void apply_states(PanelWindow& window, const sp2::Conversation& conversation) {
  for (std::size_t place = 1; place <= window.fields.size(); ++place) {
    HWND control = window.view(place).control;
    // Has to come before the focus is set, because a disabled control cannot take the keyboard.
    // SW_SHOWNA shows a control without activating it.
    EnableWindow(control, conversation.choosable(place));
    ShowWindow(control, conversation.visible(place) ? SW_SHOWNA : SW_HIDE);
  }
}

void focus_place(PanelWindow& window, std::size_t place) {
  if (place == 0) {
    // With no field to focus, the panel itself takes the keyboard, so keys still reach the loop.
    // The remembered place is left as it was.
    SetFocus(window.hwnd);
    return;
  }
  window.focused_place = place;
  SetFocus(window.view(place).control);
}

bool is_list_movement(std::int16_t code) {
  return code == key::up || code == key::down || code == key::page_up || code == key::page_down ||
         code == key::home || code == key::end;
}

// The keyboard while the window waits for the user; true when the key was dealt with here.
bool handle_key(PanelWindow& window, MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  if (message.hwnd != window.hwnd && !IsChild(window.hwnd, message.hwnd)) return false;
  auto vk = static_cast<unsigned>(message.wParam);
  // Bit 29 of a key message tells whether Alt was down when the key was pressed.
  bool alt = (message.lParam & (1 << 29)) != 0;
  if (alt && vk == VK_F4) return false;  // the frame's close command: the close code
  // A modifier alone is no key of the panel; its state is read when the key it goes with arrives.
  if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) return false;
  const sp2::Conversation& conversation = *window.conversation;
  std::size_t focused = window.place_of(GetFocus());
  auto code = sp2::key_code_for({vk, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0, alt});
  if (code) {
    // The conversation is asked first, so a key that ends it neither moves the focus nor reaches a
    // list.
    if (auto end = conversation.key_pressed(*code, focused)) {
      window.end = end;
      return true;
    }
  }
  if (!code) {
    // Space chooses the icon that has the focus, as a button does; any other key is ignored.
    return !(vk == VK_SPACE && !alt && focused && window.field(focused).kind() == sp2::FieldKind::picture);
  }
  bool on_list = focused && window.field(focused).kind() == sp2::FieldKind::list;
  if (*code == key::tab || *code == key::shift_tab) {
    std::size_t next = conversation.next_focus(focused, *code == key::tab);
    if (next) focus_place(window, next);
  } else if (on_list && is_list_movement(*code)) {
    // The list box handles the key inside the dispatch and reports a new selection before it
    // returns, so handle_command finds the key here. It is cleared right after, so that a row
    // chosen with the mouse is reported with 0.
    window.list_key = *code;
    DispatchMessageW(&message);
    window.list_key = 0;
  } else if (!on_list && focused && (*code == key::up || *code == key::left)) {
    focus_place(window, conversation.next_focus(focused, false));
  } else if (!on_list && focused && (*code == key::down || *code == key::right)) {
    focus_place(window, conversation.next_focus(focused, true));
  }
  // A key with a code goes no further even when nothing was done with it, so Left on a list, for
  // example, never reaches the list box.
  return true;
}

void handle_command(PanelWindow& window, WPARAM wparam) {
  // The first end stands: a notification that comes after it, or between conversations, changes
  // nothing.
  if (!window.conversation || window.end) return;
  int id = LOWORD(wparam);
  int notification = HIWORD(wparam);
  // Texts have ids up to the base and fall out here, as do ids past the last field. Place 1 is
  // 1001.
  if (id <= field_id_base || static_cast<std::size_t>(id - field_id_base) > window.fields.size()) return;
  auto place = static_cast<std::size_t>(id - field_id_base);
  const sp2::Conversation& conversation = *window.conversation;
  if (window.field(place).kind() == sp2::FieldKind::list) {
    if (notification != LBN_SELCHANGE) return;
    // A negative result means that no row is selected, which the model keeps as an empty value.
    LRESULT row = SendMessageW(window.view(place).control, LB_GETCURSEL, 0, 0);
    std::optional<std::size_t> selected =
        row >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(row)) : std::nullopt;
    // A list may report a key that left the selection where it was (Up on the first row).
    if (selected == window.model->selected_rows[place - 1]) return;
    // The model takes the new row before the conversation hears of it, and keeps it whether or not
    // this ends the conversation.
    window.model->selected_rows[place - 1] = selected;
    window.end = conversation.selection_changed(place, window.list_key);
  } else if (notification == BN_CLICKED) {
    window.end = conversation.clicked(place);
  }
}

LRESULT CALLBACK panel_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* window = reinterpret_cast<PanelWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    // The PanelWindow given to CreateWindowExW is stored as soon as it arrives. Messages sent
    // before this one, and those sent after destroy has cleared the pointer, find null and get the
    // default handling.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  if (!window) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_CLOSE:
      // Closing from the frame ends the conversation; the window itself goes with close window.
      if (window->conversation && !window->end) window->end = window->conversation->closed();
      // Passed on to DefWindowProcW, the message would destroy the window while the model still
      // points to its state.
      return 0;
    case WM_COMMAND:
      handle_command(*window, wparam);
      return 0;
    case WM_DRAWITEM:
      draw_picture(*window, *reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    case WM_CTLCOLORSTATIC: {
      auto dc = reinterpret_cast<HDC>(wparam);
      int id = GetDlgCtrlID(reinterpret_cast<HWND>(lparam));
      // An id below the base becomes a huge index and fails the size check, so that control is
      // simply not a heading.
      std::size_t index = static_cast<std::size_t>(id - text_id_base);
      bool heading = index < window->model->panel.texts.size() && window->model->panel.texts[index].style == 2;
      SetTextColor(dc, heading ? accent_colour : text_colour);
      SetBkColor(dc, RGB(255, 255, 255));
      return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    case WM_CTLCOLORLISTBOX:
      SetTextColor(reinterpret_cast<HDC>(wparam), text_colour);
      SetBkColor(reinterpret_cast<HDC>(wparam), RGB(255, 255, 255));
      return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    case WM_SETCURSOR: {
      // A child offers this message to its parent first, with its own handle in wParam. TRUE keeps
      // the child from setting its own cursor after the hand.
      std::size_t place = window->place_of(reinterpret_cast<HWND>(wparam));
      if (place && window->conversation && window->conversation->choosable(place) &&
          window->field(place).kind() == sp2::FieldKind::picture) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    }
    case WM_ACTIVATE:
      // The focus is noted as the window loses activation and put back when it returns, provided
      // that the field can still take it. Returning 0 then matters: the default handling would
      // give the keyboard to the panel itself.
      if (LOWORD(wparam) == WA_INACTIVE) {
        std::size_t place = window->place_of(GetFocus());
        if (place) window->focused_place = place;
      } else if (window->focused_place && IsWindowEnabled(window->view(window->focused_place).control) &&
                 IsWindowVisible(window->view(window->focused_place).control)) {
        SetFocus(window->view(window->focused_place).control);
        return 0;
      }
      break;
    case WM_SYSCOMMAND:
      // Alt with a letter is a key of the panel, never the system menu; Alt+Space still opens it.
      if ((wparam & 0xFFF0) == SC_KEYMENU && lparam != ' ') return 0;
      break;
    case WM_SYSCHAR:
      return 0;
    case WM_MENUCHAR:
      // Closes the menu quietly; the default answer to a letter that matches no entry is a beep.
      return MAKELRESULT(0, MNC_CLOSE);
    case dpi_changed_message: {
      // The new dpi has to be stored first, since both placing the window and laying out its
      // children scale by it.
      window->dpi = HIWORD(wparam);
      place_window(*window, reinterpret_cast<RECT*>(lparam));
      lay_out(*window);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

HWND Sp2Screen::handle_of(const sp2::Window& window) {
  PanelWindow* native = panel_window(window);
  return native ? native->hwnd : nullptr;
}

bool Sp2Screen::start() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  // The class lasts as long as the process, and registering it a second time would fail, so a
  // repeated start succeeds here.
  if (GetClassInfoExW(instance, panel_class, &existing)) return true;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = panel_procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  window_class.lpszClassName = panel_class;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  if (!window_class.hIcon) window_class.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  return RegisterClassExW(&window_class) != 0;
}

bool Sp2Screen::create(sp2::Window& model) {
  // Held by the unique_ptr until the end, so the early return frees it and leaves the model's
  // native pointer alone.
  auto window = std::make_unique<PanelWindow>();
  window->model = &model;
  const sp2::PanelModel& panel = model.panel;
  std::wstring title = wide(panel.title);
  while (!title.empty() && (title.back() == L' ' || title.back() == L'\0')) title.pop_back();
  if (title.empty()) title = wide("ZEQ-Software (Setup)");
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // The size is provisional: the dpi is known only once the window exists on a monitor. The
  // children are likewise made at 10 by 10 and get their real places from lay_out.
  window->hwnd = CreateWindowExW(0, panel_class, title.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                 CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance, window.get());
  if (!window->hwnd) return false;
  window->dpi = dpi_for(window->hwnd);

  for (std::size_t i = 0; i < panel.texts.size(); ++i) {
    std::wstring text = wide(panel.texts[i].text);
    window->texts.push_back(CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                            0, 0, 10, 10, window->hwnd,
                                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(text_id_base + i)), instance,
                                            nullptr));
  }
  // Sized once before the controls are made, so the references taken to its elements below stay
  // valid.
  window->fields.resize(panel.fields.size());
  for (std::size_t place = 1; place <= panel.fields.size(); ++place) {
    const sp2::Field& field = window->field(place);
    auto id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(field_id_base + place));
    FieldView& view = window->view(place);
    if (field.kind() == sp2::FieldKind::list) {
      view.control = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", field_window_text(field).c_str(),
                                     WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                                     0, 0, 10, 10, window->hwnd, id, instance, nullptr);
      fill_list(*window, place);
    } else {
      view.control = CreateWindowExW(0, L"BUTTON", field_window_text(field).c_str(),
                                     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 10, 10, window->hwnd, id,
                                     instance, nullptr);
      load_field_bitmap(*window, place);
    }
    // Display-only fields take no clicks until a conversation says otherwise.
    EnableWindow(view.control,
                 zeq::meaning_of<zeq::FieldState>(field.state()) == zeq::FieldState::choosable ||
                     field.kind() == sp2::FieldKind::list);
  }
  // The controls must exist by now, because lay_out addresses one for each text and field of the
  // panel.
  place_window(*window, nullptr);
  lay_out(*window);
  // From here on the model's native pointer holds the only ownership, until destroy takes it back.
  model.native = window.release();
  return true;
}

void Sp2Screen::show(sp2::Window& model) {
  PanelWindow* window = panel_window(model);
  if (!window) return;
  ShowWindow(window->hwnd, SW_SHOW);
  UpdateWindow(window->hwnd);
  SetForegroundWindow(window->hwnd);
}

void Sp2Screen::select(sp2::Window&) {
  // The current window is the toolkit's notion; what the user sees changes with the next
  // conversation, which brings its window to the front.
}

void Sp2Screen::destroy(sp2::Window& model) {
  // Takes the ownership back, so the state is freed on return, after the window and its controls
  // are gone.
  std::unique_ptr<PanelWindow> window(panel_window(model));
  model.native = nullptr;
  if (!window) return;
  // DestroyWindow sends messages of its own; without the pointer they get the default handling and
  // do not touch state that is being taken down.
  SetWindowLongPtrW(window->hwnd, GWLP_USERDATA, 0);
  DestroyWindow(window->hwnd);
}

void Sp2Screen::field_changed(sp2::Window& model, std::size_t place) {
  PanelWindow* window = panel_window(model);
  if (!window || place == 0 || place > window->fields.size()) return;
  const sp2::Field& field = window->field(place);
  FieldView& view = window->view(place);
  SetWindowTextW(view.control, field_window_text(field).c_str());
  if (field.kind() == sp2::FieldKind::list) {
    fill_list(*window, place);
  } else {
    load_field_bitmap(*window, place);
  }
  lay_out(*window);  // a caption that comes or goes changes the icon's room
  InvalidateRect(view.control, nullptr, TRUE);
  // Paints at once, without waiting for a message loop, so the change shows even when no
  // conversation follows soon.
  UpdateWindow(view.control);
}

sp2::ConversationEnd Sp2Screen::converse(sp2::Window& model, const sp2::Conversation& conversation) {
  PanelWindow* window = panel_window(model);
  // Without a native window nobody could answer, so the conversation counts as closed instead of
  // waiting for ever.
  if (!window) return conversation.closed();
  // The controls take their states and rows while no conversation is set, so nothing they send
  // meanwhile can end the new one.
  apply_states(*window, conversation);
  for (std::size_t place = 1; place <= window->fields.size(); ++place) {
    if (window->field(place).kind() == sp2::FieldKind::list) select_list_row(*window, place);
  }
  window->conversation = &conversation;
  // An end left by the previous conversation would stop the loop before its first message.
  window->end.reset();
  window->list_key = 0;

  // The window that waits for the user has the keyboard.
  if (!IsWindowVisible(window->hwnd)) ShowWindow(window->hwnd, SW_SHOW);
  if (IsIconic(window->hwnd)) ShowWindow(window->hwnd, SW_RESTORE);
  SetWindowPos(window->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(window->hwnd);
  // The user returns to the field last used if this conversation lets it have the focus, otherwise
  // to the first one that may.
  std::size_t place = conversation.focusable(window->focused_place) ? window->focused_place : conversation.first_focus();
  focus_place(*window, place);

  MSG message;
  while (!window->end) {
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // GetMessageW has taken the WM_QUIT out of the queue. It is posted again so that an outer
      // loop sees it too, and this conversation ends as closed.
      PostQuitMessage(static_cast<int>(message.wParam));
      window->end = conversation.closed();
      break;
    }
    if (got < 0) {
      window->end = conversation.closed();
      break;
    }
    // Keys dealt with there skip translation and dispatch, so the controls do not act on them a
    // second time.
    if (handle_key(*window, message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Kept for the next conversation on this window. When the focus is on no field of the panel, the
  // earlier place stays.
  std::size_t focused = window->place_of(GetFocus());
  if (focused) window->focused_place = focused;
  // The object belongs to the caller and may be gone after the return, so messages that come later
  // must find null.
  window->conversation = nullptr;
  return *window->end;
}

std::optional<sp2::MessageAnswer> Sp2Screen::message_box(const sp2::MessageRequest& request, sp2::Window* owner) {
  UINT style = MB_SETFOREGROUND;
  switch (request.icon) {
    case sp2::MessageIcon::stop: style |= MB_ICONSTOP; break;
    case sp2::MessageIcon::question: style |= MB_ICONQUESTION; break;
    case sp2::MessageIcon::information: style |= MB_ICONINFORMATION; break;
    case sp2::MessageIcon::none: break;
  }
  if (request.yes_no) {
    style |= MB_YESNO | (request.yes_is_default ? MB_DEFBUTTON1 : MB_DEFBUTTON2);
  } else {
    style |= MB_OK;
  }
  HWND owner_window = owner ? handle_of(*owner) : nullptr;
  // A hidden panel is not used as owner. Without one, MB_TASKMODAL disables the thread's other
  // top-level windows, so the box still blocks them as it would block its owner.
  if (owner_window && !IsWindowVisible(owner_window)) owner_window = nullptr;
  if (!owner_window) style |= MB_TASKMODAL;
  std::wstring title = wide(request.title);
  std::wstring text = wide(request.text);
  // The qualifier picks the free function; the bare name would mean this member. A 0 says that the
  // box could not be shown, which is told apart from an answer by the empty result.
  switch (win32::message_box(owner_window, text.c_str(), title.c_str(), style)) {
    case 0: return std::nullopt;
    case IDYES: return sp2::MessageAnswer::yes;
    case IDNO: return sp2::MessageAnswer::no;
    case IDOK: return sp2::MessageAnswer::ok;
    default: return sp2::MessageAnswer::none;
  }
}

}  // namespace zeq::win32
