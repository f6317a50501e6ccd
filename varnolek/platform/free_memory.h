// Handing memory that a long job freed back to the system.
#pragma once

namespace varnolek::platform {

// After a job that drew on many threads: the C library of Linux keeps what each thread freed for
// its next allocation, and after pictures of several megabytes, tens of them each, which the
// process then holds for nothing; this gives them back. Windows' heap returns large blocks itself.
void release_free_memory();

}  // namespace varnolek::platform
