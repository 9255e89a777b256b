// quillora-demo-website: a small video-hosting website on 127.0.0.1 for tests and demonstrations.
// Prints "PORT <n>" as its first line once it accepts connections; stops cleanly on SIGTERM or SIGINT.

#include "DemoWebsite.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <thread>

namespace {

const char* kUsage = "usage: quillora-demo-website --storage DIR [options]\n"
                     "  --storage DIR        where uploaded videos are stored (created when missing)\n"
                     "  --port N             listen on this port of 127.0.0.1 (default: any free port)\n"
                     "  --account USER:PASS  an account that can log in (repeatable)\n"
                     "  --fail-uploads N     the first N uploads answer 500\n"
                     "  --drop-upload        every upload loses its connection halfway\n"
                     "  --stall-path PATH    requests for PATH are never answered (repeatable)\n"
                     "  --slow-ms N          wait N ms before every answer and per 64 KiB of upload read\n";

[[noreturn]] void Fail(const std::string& message) {
    std::cerr << "quillora-demo-website: " << message << "\n" << kUsage;
    std::exit(2);
}

// Accepts only a whole decimal number from 0 to 1000000: empty text, trailing characters ("12x")
// and negatives ("-5") fail, and strtol's clamped overflow also fails the upper bound.
int NumberArgument(const std::string& option, const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < 0 || value > 1000000) {
        Fail(option + " needs a number, not \"" + text + "\"");
    }
    return static_cast<int>(value);
}

// Only --drop-upload and --help take no value; every other option consumes the next argument, so
// an unknown last option reports "missing value". A repeated --port or --slow-ms keeps the last
// value.
demo::TOptions ParseArguments(int argc, char** argv) {
    demo::TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--drop-upload") {
            options.DropUpload = true;
            continue;
        }
        if (option == "--help") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (i + 1 >= argc) {
            Fail("unknown option or missing value: " + option);
        }
        const char* value = argv[++i];
        if (option == "--storage") {
            options.Storage = value;
        } else if (option == "--port") {
            options.Port = NumberArgument(option, value);
        } else if (option == "--account") {
            const std::string account = value;
            const auto colon = account.find(':');
            // A colon at index 0 means an empty user name; the password may be empty, and the
            // split is at the first colon, so "ann:a:b" gives ann the password "a:b". A repeated
            // user keeps the last password.
            if (colon == std::string::npos || colon == 0) {
                Fail("--account needs USER:PASSWORD, not \"" + account + "\"");
            }
            options.Accounts[account.substr(0, colon)] = account.substr(colon + 1);
        } else if (option == "--fail-uploads") {
            options.FailUploads = NumberArgument(option, value);
        } else if (option == "--stall-path") {
            options.StallPaths.emplace_back(value);
        } else if (option == "--slow-ms") {
            options.SlowMilliseconds = NumberArgument(option, value);
        } else {
            Fail("unknown option: " + option);
        }
    }
    if (options.Storage.empty()) {
        Fail("--storage DIR is required");
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const demo::TOptions options = ParseArguments(argc, argv);
    std::error_code error;
    // The error is ignored because the is_directory check below decides, and an existing folder is
    // fine.
    std::filesystem::create_directories(options.Storage, error);
    if (!std::filesystem::is_directory(options.Storage)) {
        Fail("cannot create the storage folder " + options.Storage.string());
    }

    // Every thread started from here on inherits the blocked signals; one thread waits for them.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // This must come before the website and its server threads exist, so that SIGTERM and SIGINT
    // reach only the sigwait below.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    demo::TDemoWebsite website(options);
    // Binding before "PORT" is printed means a client that reads the port can connect at once;
    // with port 0 this is the port actually chosen.
    const int port = website.Bind();
    if (port <= 0) {
        std::cerr << "quillora-demo-website: cannot listen on 127.0.0.1"
                  << (options.Port > 0 ? ":" + std::to_string(options.Port) : std::string()) << "\n";
        return 1;
    }
    std::printf("PORT %d\n", port);
    // Flushed because stdout is buffered when it is a pipe, and the reader waits for this line.
    std::fflush(stdout);

    // The lambda holds website by reference, so this thread must be joined before website is
    // destroyed.
    std::thread signalWaiter([&] {
        int received = 0;
        sigwait(&stopSignals, &received);
        website.Stop();
    });
    const bool served = website.Run();
    // Serving can also end without a signal; the waiter is then released by one of our own, which it
    // takes with sigwait rather than being ended by it.
    // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread)
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    // Exits 0 only when serving started; a failed bind returns 1 above, and bad arguments exit 2.
    return served ? 0 : 1;
}
