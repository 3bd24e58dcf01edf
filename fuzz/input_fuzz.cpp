// The terminal input decoder from arbitrary bytes: fed in pieces whose sizes come
// from the input (a read may cut a sequence anywhere), then flushed. It must not
// crash or overflow, mouse reports never carry negative cells, and a flush leaves
// nothing pending.
#include <string_view>
#include <variant>

#include "fuzz_check.hpp"
#include "ui/input_decoder.hpp"

using namespace tolvane;

TOLVANE_FUZZ_TARGET(input) {
  if (size < 1) return 0;
  ui::InputDecoder decoder;
  // A terminfo-style extra sequence, so the lookup of added sequences is reached too.
  decoder.AddSequence("\x1b[25;5~", ui::KeyEvent::Of(ui::Key::F1));
  decoder.AddSequence("\x1bOw", ui::KeyEvent::Of(ui::Key::End));
  const std::size_t step = 1 + data[0] % 16;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  auto check = [](const std::vector<ui::Event>& events) {
    for (const ui::Event& e : events) {
      if (const auto* m = std::get_if<ui::MouseEvent>(&e)) FUZZ_CHECK(m->x >= 0 && m->y >= 0);
    }
  };
  while (!rest.empty()) {
    const std::size_t n = std::min(step, rest.size());
    check(decoder.Feed(rest.substr(0, n)));
    rest.remove_prefix(n);
  }
  check(decoder.Flush());
  FUZZ_CHECK(!decoder.HasPending());
  return 0;
}
