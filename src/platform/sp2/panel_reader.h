// Load panel: the stored definition of a panel read into its model. The definition is outside
// input to the toolkit, so every size in it is checked against the bytes it has and against the
// other sizes that describe the same part; a definition that does not hold together is refused.
//
// Layout, in this order: header (38), panel record, static text records, field records, field
// index, field-id list, extra list, extra record, font table, colour table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/sp2/panel_model.h"

namespace zeq::sp2 {

// Nothing when the definition is malformed; `why` then says what did not hold.
std::optional<PanelModel> read_panel_definition(std::span<const std::uint8_t> definition,
                                                std::string* why = nullptr);

}  // namespace zeq::sp2
