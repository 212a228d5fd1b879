#pragma once

// Plugs the working screens of every subsystem into the main screen. The program entry and the end-to-end tests
// wire the same screens.

namespace velmora {

class AppContext;
class TFM_MAIN;

void register_working_screens(TFM_MAIN &main_screen, AppContext &context);

} // namespace velmora
