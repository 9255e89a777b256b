#include "CliProcess.h"

#include "TestEnvironment.h"
#include "common/uFileUtils.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace quillora::test {

TRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& input) {
    const TTempFolder output;
    const std::string in = output.Write("in", input).string();
    const std::string out = (output.Path() / "out").string();
    const std::string err = (output.Path() / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    TRun run;
    int status = 0;
    rusage usage{};
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid) {
        ADD_FAILURE() << "cannot run " << program;
        return run;
    }
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.PeakMemoryKiB = usage.ru_maxrss;
    run.Out = ReadWholeFile(out);
    run.Err = ReadWholeFile(err);
    return run;
}

TRun RunCli(const std::vector<std::string>& arguments, const std::string& input) {
    return RunProgram(QUILLORA_CLI, arguments, input);
}

std::string CliProgram() {
    return QUILLORA_CLI;
}

bool IsJsonLines(const std::string& text) {
    FILE* reader = ::popen("python3 -c 'import json, sys\nfor line in sys.stdin: json.loads(line)'", "w");
    if (reader == nullptr) {
        ADD_FAILURE() << "cannot run python3";
        return false;
    }
    std::fwrite(text.data(), 1, text.size(), reader);
    return ::pclose(reader) == 0;
}

} // namespace quillora::test
