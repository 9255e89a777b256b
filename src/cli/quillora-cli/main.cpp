#include "cli/uCommandLine.h"
#include "cli/uCommandTable.h"
#include "cli/uConsole.h"
#include "common/uCoreDumps.h"
#include "common/uVersion.h"

int main(int argc, char** argv) {
    using namespace quillora;
    using namespace quillora::cli;
    // Before any thread starts (the keyring's, the bus library's, the program's own), so that every
    // thread inherits the blocked signals and Ctrl-C reaches only the program's watcher.
    WatchInterruptSignals();
    DisableCoreDumps();
    return RunCommandLine(AllCommands(), TArguments(argv + 1, argv + argc), VersionLine("quillora-cli"));
}
