// The help screen's text (Markdown) and its conversion to colour-tagged text.
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

/// The help document shown by F1, in the small Markdown subset parseHelpMarkdown knows.
extern const std::string_view kHelpText;

/// Headings ("#".."######" and deeper) become coloured lines and **bold** becomes white;
/// nothing else is converted.
std::string parseHelpMarkdown(const std::string& text);

}  // namespace tolvane
