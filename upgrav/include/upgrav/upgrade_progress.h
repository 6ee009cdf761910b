// The progress value: kilobytes of the file read for sending so far, or what
// the caller stored last.
#pragma once

namespace kv::upg {

int upg_get_progress();
void upg_set_progress(int value);

}  // namespace kv::upg
