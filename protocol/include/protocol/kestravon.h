// The handle-based API of the scanner protocol library, all families.
#pragma once
#include "protocol/api_bluetooth.h"
#include "protocol/api_connection.h"
#include "protocol/api_decode.h"
#include "protocol/api_device.h"
#include "protocol/api_image.h"
#include "protocol/api_operation.h"
#include "protocol/api_transport.h"
#include "protocol/api_wifi.h"
#include "protocol/api_settings.h"
#include "protocol/api_terminal.h"
#include "protocol/result_codes.h"
#include "protocol/types.h"
