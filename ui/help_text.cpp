/*
 * Supplies the help rows, held in static storage, and the exit hint.
 */
#include "ui/help_text.h"

namespace ui {

namespace {
constexpr std::string_view kLines[] = {""};
}

std::span<const std::string_view> HelpText() { return kLines; }
const std::string HelpKeyLine = "[ ESC to exit help ]";

}  // namespace ui
