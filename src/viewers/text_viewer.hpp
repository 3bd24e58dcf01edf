// TextViewer: the full-screen read-only viewer of an item as text, BASIC listing or disassembly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/bytes.hpp"
#include "sources/datasource.hpp"
#include "ui/flex.hpp"
#include "ui/text_view.hpp"
#include "viewers/listing_view.hpp"

namespace tolvane {

class App;

enum class ViewMode : int { Text = 0, Basic = 1, Disassembly = 2 };

/// "Text", "Basic", "Disassembly"; "Unknown" for any other value.
std::string ViewModeString(ViewMode mode);

/// Shown in Basic mode when the converters do not take the item.
inline constexpr const char* kBasicErrorText = "[Error: This file cannot be parsed as a BASIC program]";

class TextViewer : public ui::Flex {
 public:
  TextViewer(App* application, ItemPtr shown, Bytes data);

  void SetOnClose(std::function<void()> f) { onClose = std::move(f); }
  /// Fills the text area and the status line from rawData by mode and encoding.
  void updateContent();
  /// Lays the footer out again for the current mode.
  void rebuildFooter();
  void showViewModeMenu();
  void showEncodingMenu();

  /// What choosing an entry of the menus does.
  void SetMode(ViewMode m);
  void SetEncoding(int index);

  ViewMode Mode() const { return mode; }
  int EncodingIndex() const { return encodingIndex; }
  const std::shared_ptr<ListingView>& TextArea() const { return textView; }
  const std::shared_ptr<ui::Flex>& Footer() const { return footer; }
  std::string StatusText() const { return status->GetText(); }

  App* app;
  ItemPtr item;
  std::shared_ptr<ListingView> textView;
  std::shared_ptr<ui::TextView> status;
  std::shared_ptr<ui::Flex> footer;
  std::string title;
  Bytes rawData;
  int encodingIndex = 0;
  ViewMode mode = ViewMode::Text;
  std::function<void()> onClose;

 private:
  std::optional<ui::KeyEvent> handleKey(const ui::KeyEvent& ev);
  void close();
  void showMenu(const std::string& menuTitle, const std::vector<std::string>& entries, int current, int width,
                std::function<void(int)> chosen);
  /// The BASIC listing, converted once: rawData never changes.
  const std::optional<std::string>& basicListing();

  bool basicConverted_ = false;
  std::optional<std::string> basic_;
};

/// Builds the viewer: chooses encoding and mode and fills the content.
std::shared_ptr<TextViewer> NewTextViewer(App& app, ItemPtr item, Bytes data);

}  // namespace tolvane
