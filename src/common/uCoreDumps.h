#pragma once

namespace quillora {

// The program's memory holds passwords and tokens: no core file is written of it, and no other
// process of the user may read it (no dump, no ptrace attach). Called first thing in each program.
void DisableCoreDumps();

} // namespace quillora
