// The device-operation buttons of the operation page: the operations
// themselves run in plenzo/device over the window's operation view.
#include "plenzo/app/main_window.h"
#include "plenzo/device/operation_flow.h"

namespace plenzo {

void run_device_operation_button(Instance* pressed) { dispatch_operations_page_click(pressed); }

}  // namespace plenzo
