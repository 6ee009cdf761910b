// The device-operation buttons of the operation page: the operations
// themselves run in plenzo/device over the window's operation view.
#include "plenzo/app/main_window.h"
#include "plenzo/device/operation_flow.h"

namespace plenzo {

int32_t start_connecting() { return kv::plenzo::start_connecting(); }

}  // namespace plenzo
