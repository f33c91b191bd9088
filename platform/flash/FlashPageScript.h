#pragma once
// The HTML page (with its script) that hosts the Ruffle player inside the Flash control.

namespace platform {

const char* FlashPageHtml();

}  // namespace platform
