// State shared by the machine-level entries and the host unit.
#include "glue/machine.h"
#include "word/call.h"

extern "C" {
Word* rt_globals = nullptr;
Word* rt_word_limit = nullptr;
char* rt_machine_floor = nullptr;
void* rt_host_sp = nullptr;
void* rt_root_machine_top = nullptr;
}
