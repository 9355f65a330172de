// placeholder: replaced by the WebKitGTK window.
#include "runtime/window.hpp"
namespace velto { int run_window(Application&) { return 1; } }
