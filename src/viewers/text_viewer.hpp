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
#include "viewers/screen_view.hpp"

namespace tolvane {

class App;

enum class ViewMode : int { Text = 0, Basic = 1, Disassembly = 2, Screen = 3 };

/// "Text", "Basic", "Disassembly", "Screen"; "Unknown" for any other value.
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
  /// Asks for a text and finds its next occurrence in the shown text.
  void showSearch();
  /// Finds the last searched text again, forwards or backwards; says so when there is none.
  void findAgain(bool forward);

  /// What choosing an entry of the menus does.
  void SetMode(ViewMode m);
  void SetEncoding(int index);

  ViewMode Mode() const { return mode; }
  int EncodingIndex() const { return encodingIndex; }
  const std::shared_ptr<ListingView>& TextArea() const { return textView; }
  /// The picture of Screen mode; null until that mode has been shown.
  const std::shared_ptr<ScreenView>& Screen() const { return screenView; }
  /// What fills the viewer above the footer in the current mode: the text area or the picture.
  std::shared_ptr<ui::Widget> MainWidget() const;
  /// The modes the mode menu offers: the three text modes, and Screen for items of 6144 bytes or more.
  std::vector<ViewMode> AvailableModes() const;
  const std::shared_ptr<ui::Flex>& Footer() const { return footer; }
  std::string StatusText() const { return status->GetText(); }

  App* app;
  ItemPtr item;
  std::shared_ptr<ListingView> textView;
  std::shared_ptr<ScreenView> screenView;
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
  /// Puts the widget above the footer (and gives it the focus when the viewer has it).
  void setMainWidget(const std::shared_ptr<ui::Widget>& w);
  void showScreen();

  std::string lastSearch_;
  bool basicConverted_ = false;
  std::optional<std::string> basic_;
};

/// Builds the viewer: chooses encoding and mode and fills the content.
std::shared_ptr<TextViewer> NewTextViewer(App& app, ItemPtr item, Bytes data);

}  // namespace tolvane
