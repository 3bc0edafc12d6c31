/*
 * Computes the row at which each field is drawn, moving pictures clear of the lists they cover,
 * and splits a caption from its bracketed key. Boxes are compared in tenths of a grid unit, while
 * the resulting rows are whole units.
 */
#include "platform/sp2/panel_layout.h"

#include <algorithm>

namespace zeq::sp2 {

namespace {

struct Box {
  int left, top, right, bottom;  // tenths of a grid unit
};

Box box_of(const Field& field) {
  int left = field.column * 10, top = field.row * 10;
  return {left, top, left + std::max<int>(field.width, 0), top + std::max<int>(field.height, 0)};
}

bool overlap(const Box& a, const Box& b) {
  // The comparisons are strict, so boxes that only share an edge do not overlap.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

std::vector<int> display_rows(const PanelModel& panel) {
  std::vector<int> rows;
  for (const Field& field : panel.fields) rows.push_back(field.row);
  for (std::size_t i = 0; i < panel.fields.size(); ++i) {
    const Field& picture = panel.fields[i];
    if (picture.kind() != FieldKind::picture) continue;
    Box box = box_of(picture);
    int below = 0;
    for (const Field& list : panel.fields) {
      if (list.kind() != FieldKind::list) continue;
      Box list_box = box_of(list);
      // The list's bottom is rounded up to a whole unit: 1234 tenths gives 124, plus the clearance
      // 130. With several lists the lowest one decides.
      if (overlap(box, list_box)) below = std::max(below, (list_box.bottom + 9) / 10 + list_clearance);
    }
    if (below == 0) continue;
    int lowest = panel.height - (picture.height + 9) / 10;
    // Held to the last row where the picture still fits the panel, but never above its own row.
    rows[i] = std::max<int>(picture.row, std::min(below, lowest));
  }
  return rows;
}

std::vector<std::string> caption_lines(const std::string& caption) {
  std::size_t bracket = caption.rfind('[');
  if (bracket == std::string::npos || bracket == 0 || caption.back() != ']') return {caption};
  std::string text = caption.substr(0, bracket);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) return {caption};
  return {text, caption.substr(bracket)};
}

}  // namespace zeq::sp2
