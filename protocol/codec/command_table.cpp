// The command tables of the two library builds. Rows 0..72 are shared; the
// scan build then adds buzzer volume, date/time and capability rows, while
// the tool build ends with the image-mode rows.
#include "protocol/frame_codec.h"

namespace kv::proto {

// Builds one CommandRow initializer: the name, then four head bytes made by pasting 0x onto each
// argument, then the row's length value. The head arguments must therefore be written as bare hex
// digit pairs (0F becomes 0x0F, C6 becomes 0xC6); an argument already carrying 0x, or one that is
// not hex digits, would not paste into a valid literal.
#define KV_ROW(name, c, s, s2, p, len) {name, {0x##c, 0x##s, 0x##s2, 0x##p}, len}

// The 73 rows shared by both tables, ending with BEEP. Each table begins with this list, so these
// rows keep the same index, 0 to 72, in either build. Several names share one head tuple
// (BT_SELECT_SCANNER_BYMAC and BT_SELECT_SCANNER_BYID, or EN_OPERATION_SET and FS_OPERATION_SET),
// so only the name tells those rows apart.
#define KV_SHARED_ROWS                                         \
  KV_ROW("DTH_ACK", 0F, 00, 00, 00, 0),                        \
  KV_ROW("DTH_NAK", 0E, 00, 00, 00, 0),                        \
  KV_ROW("HTD_NAK", 90, 00, 00, 00, 0),                        \
  KV_ROW("HTD_ACK", 91, 00, 00, 00, 0),                        \
  KV_ROW("HOST_NAK", 90, 10, 00, 00, 0),                       \
  KV_ROW("HOST_ACK", 91, 10, 00, 00, 0),                       \
  KV_ROW("HTD_NAK_EX", 90, 10, 01, 00, 0),                     \
  KV_ROW("HTD_ACK_EX", 91, 10, 01, 00, 0),                     \
  KV_ROW("SYMBOL_SET", 85, 00, 00, 00, 0),                     \
  KV_ROW("SYMBOL_GET", C6, 00, 00, 00, 0),                     \
  KV_ROW("SYMBOL_GET_REPLY", 07, 00, 00, 00, 0),               \
  KV_ROW("OUTPUT_SET", 8B, 00, 00, 00, 0),                     \
  KV_ROW("OUTPUT_GET", CC, 00, 00, 00, 0),                     \
  KV_ROW("OUTPUT_REPLY", 0D, 00, 00, 00, 0),                   \
  KV_ROW("BT_INTERFACE_SET", 98, 00, 00, 00, 0),               \
  KV_ROW("BT_INTERFACE_GET", D9, 00, 00, 00, 0),               \
  KV_ROW("BT_INTERFACE_REPLY", 1A, 00, 00, 00, 0),             \
  KV_ROW("BT_SELECT_SCANNER_BYMAC", 95, FF, FF, 00, 0),        \
  KV_ROW("BT_SELECT_SCANNER_BYID", 95, FF, FF, 00, 0),         \
  KV_ROW("BT_GET_CONNECT_SCANNER_BYMAC", D6, FF, FF, 00, 0),   \
  KV_ROW("BT_GET_PAIRED_SCANNER_BYID", D6, FF, FF, 00, 0),     \
  KV_ROW("BT_SCANNER_REPLY", 17, 00, 00, 00, 0),               \
  KV_ROW("BT_SYMCHRONIZATION", 80, 09, 00, 00, 0),             \
  KV_ROW("INTERFACE_SET", 82, 00, 00, 00, 0),                  \
  KV_ROW("INTERFACE_GET", C3, 00, 00, 00, 0),                  \
  KV_ROW("INTERFACE_REPLY", 04, 00, 00, 00, 0),                \
  KV_ROW("INTERFACE_PS_2_SET", 82, 00, 01, 00, 0),             \
  KV_ROW("INTERFACE_PS_2_GET", C3, 00, 01, 00, 0),             \
  KV_ROW("INTERFACE_PS_2_REPLY", 04, 00, 01, 00, 0),           \
  KV_ROW("INTERFACE_USBHID_SET", 82, 00, 02, 00, 0),           \
  KV_ROW("INTERFACE_USBHID_GET", C3, 00, 02, 00, 0),           \
  KV_ROW("INTERFACE_USBHID_REPLY", 04, 00, 02, 00, 0),         \
  KV_ROW("INTERFACE_USBCOM_SET", 82, 00, 03, 00, 0),           \
  KV_ROW("INTERFACE_USBCOM_GET", C3, 00, 03, 00, 0),           \
  KV_ROW("INTERFACE_USBCOM_REPLY", 04, 00, 03, 00, 0),         \
  KV_ROW("INTERFACE_EMULATION_SET", 82, 00, 04, 00, 0),        \
  KV_ROW("INTERFACE_EMULATION_GET", C3, 00, 04, 00, 0),        \
  KV_ROW("INTERFACE_EMULATION_REPLY", 04, 00, 04, 00, 0),      \
  KV_ROW("OPERATION_SET", 88, 00, 00, 00, 0),                  \
  KV_ROW("OPERATION_GET", C9, 00, 00, 00, 0),                  \
  KV_ROW("OPERATION_REPLY", 0A, 00, 00, 00, 0),                \
  KV_ROW("TS_OPERATION_SET", 80, 08, 00, 00, 1),               \
  KV_ROW("EN_OPERATION_SET", 80, 08, 04, 00, 1),               \
  KV_ROW("LS_OPERATION_SET", 80, 08, 01, 00, 1),               \
  KV_ROW("FS_OPERATION_SET", 80, 08, 04, 00, 1),               \
  KV_ROW("BT_OPERATION_SET", 80, 08, 02, 00, 1),               \
  KV_ROW("WC_PAGING", 80, 90, 01, 00, 0),                      \
  KV_ROW("WC_SENDMSG", 80, 90, 02, 00, 0),                     \
  KV_ROW("ENTER_EXIT_RP", 80, 90, 06, 00, 0),                  \
  KV_ROW("BDELETERECORD", 80, 11, 00, 00, 0),                  \
  KV_ROW("BTRANSMITDATA", 80, 11, 01, 00, 0),                  \
  KV_ROW("BQRECORDCOUNT", D6, 00, 03, 00, 0),                  \
  KV_ROW("RET_BQRECORDCOUNT", 17, 00, 03, 00, 0),              \
  KV_ROW("BATCH_TRANS_HEAD", 01, 02, 00, 00, 0),               \
  KV_ROW("BATCH_TRANS_END", 01, 02, 01, 00, 0),                \
  KV_ROW("WIFI_SCANNING_SET", 9E, 00, 00, 00, 0),              \
  KV_ROW("WIFI_SCANNING_GET", DF, 00, 00, 00, 0),              \
  KV_ROW("WIFI_SCANNING_REPLY", 20, 00, 00, 00, 0),            \
  KV_ROW("WIFI_SYSTEM_SET", A1, 00, 00, 00, 0),                \
  KV_ROW("WIFI_SYSTEM_GET", E2, 00, 00, 00, 0),                \
  KV_ROW("WIFI_SYSTEM_REPLY", 23, 00, 00, 00, 0),              \
  KV_ROW("FORM_SET", A7, 00, 00, 00, 0),                       \
  KV_ROW("FORM_GET", E8, 00, 00, 00, 0),                       \
  KV_ROW("FORM_REPLY", 29, 00, 00, 00, 0),                     \
  KV_ROW("WF_INTERFACE_SET", 9B, 00, 00, 00, 0),               \
  KV_ROW("WF_INTERFACE_GET", DC, 00, 00, 00, 0),               \
  KV_ROW("WF_INTERFACE_REPLY", 1D, 00, 00, 00, 0),             \
  KV_ROW("Trigger", 80, 02, 00, 00, 1),                        \
  KV_ROW("Get ID", D6, 00, 01, 00, 0),                         \
  KV_ROW("Get ID REPLY", 17, 00, 01, 00, 4),                   \
  KV_ROW("LED_CTRL", 80, 00, 00, 00, 0),                       \
  KV_ROW("LIGHT_CTRL", 80, 00, 01, 00, 2),                     \
  KV_ROW("BEEP", 80, 01, 00, 00, 40)

// Rows after BEEP up to MISC_GET_REPLY, the same in both builds.
#define KV_DEVICE_ROWS                                         \
  KV_ROW("SAVE_CONF", 80, 03, 00, 00, 0),                      \
  KV_ROW("F_DEFAULT", 80, 04, 00, 00, 0),                      \
  KV_ROW("M_DEFAULT", 80, 04, 01, 00, 0),                      \
  KV_ROW("UPGRADE_MODE", 80, 19, 00, 00, 2),                   \
  KV_ROW("GUI_NOTITY", 80, 31, 32, 00, 4),                     \
  KV_ROW("HOSTLINK_CMD", 80, 05, 00, 00, 0),                   \
  KV_ROW("HOSTLINK_CMD", 80, 05, 02, 00, 0),                   \
  KV_ROW("EXIT_HOSTLINK_CMD", 80, 05, 01, 00, 0),              \
  KV_ROW("FM_TESTMODE", 80, 06, 00, 00, 0),                    \
  KV_ROW("CHANGE_INTERFACE", 80, 07, 00, 00, 0),               \
  KV_ROW("STATUS_GET", D6, 00, 00, 00, 0),                     \
  KV_ROW("STATUS_REPLY", 17, 00, 00, 00, 0),                   \
  KV_ROW("LED_STATUS_GET", D6, 00, 00, 00, 0),                 \
  KV_ROW("LED_STATUS_REPLY", 17, 00, 00, 00, 0),               \
  KV_ROW("MISC_SET", 95, 00, 62, 00, 0),                       \
  KV_ROW("MISC_GET", D6, 00, 62, 00, 0),                       \
  KV_ROW("MISC_GET_REPLY", 17, 00, 62, 00, 0)

// The three rows both tables place after their device rows; in the scan build the capability rows
// come between. There, SYS_DATETIME_SET repeats the head and length of SET_DATETIME (80 30 00 00,
// length 7), so a search by name reaches each row separately while their head bytes are identical.
#define KV_TAIL_ROWS                                           \
  KV_ROW("SYS_DATETIME_SET", 80, 30, 00, 00, 7),               \
  KV_ROW("SYS_OPER_FLASH_DATA", 80, 37, 07, 00, 1),            \
  KV_ROW("SYS_SET_DOWNLOAD_FLAG", 80, 05, 01, 00, 1)

// Tool build: 73 shared, 17 device, 3 tail and 4 image-mode rows, 97 in all. Past row 72 the
// indexes differ from the scan table: SAVE_CONF is row 73 here but 75 there, and the tail sits at
// 90 to 92 here but 94 to 96 there. Look rows up by name with find_row rather than by index. The
// device rows name HOSTLINK_CMD twice, and find_row returns only the first, whose third head byte
// is 00.
const CommandRow kToolCommandTable[kCommandTableRows] = {
    KV_SHARED_ROWS,
    KV_DEVICE_ROWS,
    KV_TAIL_ROWS,
    KV_ROW("PAK_ENTER_EXIT_IM", 80, 1A, 00, 00, 0),
    KV_ROW("PAK_CAPTURE_IMAGE_READY", 0F, 1A, 00, 00, 0),
    KV_ROW("PAK_GET_CAPTURE_IMAGE", 80, 1A, 02, 00, 0),
    KV_ROW("PAK_IMAGE_OUTPUT_DATA", 0F, 1A, 02, 00, 0),
};

// Scan build: 73 shared, 2 buzzer and date rows, 17 device, 2 capability and 3 tail rows, again 97
// in all. BUZ_VOLUME and SET_DATETIME take rows 73 and 74, which pushes the device rows to 75 to
// 91. The capability rows then fall at 92 and 93.
const CommandRow kScanCommandTable[kCommandTableRows] = {
    KV_SHARED_ROWS,
    KV_ROW("BUZ_VOLUME", 80, 01, 03, 00, 1),
    KV_ROW("SET_DATETIME", 80, 30, 00, 00, 7),
    KV_DEVICE_ROWS,
    KV_ROW("CAP_GET", D6, 00, 61, 00, 0),
    KV_ROW("CAP_GET_REPLY", 17, 00, 61, 00, 16),
    KV_TAIL_ROWS,
};

#undef KV_ROW
#undef KV_SHARED_ROWS
#undef KV_DEVICE_ROWS
#undef KV_TAIL_ROWS

}  // namespace kv::proto
