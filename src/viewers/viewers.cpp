// Text viewer and hex editor entry points.
#include "viewers/viewers.hpp"

namespace tolvane {

// Not available yet: the viewers are being written separately; F3 and F4
// reach these through the key table so that only the bodies need filling in.
void ShowTextViewer(App&, ItemPtr) {}

void ShowHexEditor(App&, ItemPtr) {}

}  // namespace tolvane
