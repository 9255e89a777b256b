/*
 * Starts a tinyproxy of the test's own for HTTP tests. The constructor picks a loopback port and
 * writes a config into the object's temporary folder. It then launches /usr/bin/tinyproxy with -d,
 * so it stays in the foreground as the child process, and polls until the port accepts
 * connections. Log reads back the log file that the config places in that same folder.
 */
#include "Tinyproxy.h"

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quillora::test {
namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// tinyproxy wants a fixed port: one the kernel has just handed out is free in practice.
int FreePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot find a free port");
    }
    ::close(probe);
    // The kernel's choice is read back through getsockname after binding to port 0. The socket is
    // closed before tinyproxy binds, so the port is free but not held.
    return ntohs(address.sin_port);
}

bool Accepts(int port) {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    const bool connected = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

} // namespace

// FFolder is declared before FPort, so the folder exists before the body writes into it.
TTinyproxy::TTinyproxy(const std::string& user, const std::string& password) : FPort(FreePort()) {
    std::ostringstream config;
    config << "Port " << FPort << "\n"
           << "Listen 127.0.0.1\n"
           << "Timeout 60\n"
           << "MaxClients 20\n"
           << "Allow 127.0.0.1\n"
           << "LogFile \"" << (FFolder.Path() / "tinyproxy.log").string() << "\"\n"
           << "LogLevel Info\n"
           << "PidFile \"" << (FFolder.Path() / "tinyproxy.pid").string() << "\"\n"
           << "ViaProxyName \"" << kViaName << "\"\n";
    // Without a user name no BasicAuth line is written, so the proxy asks for no credentials.
    if (!user.empty()) {
        config << "BasicAuth " << user << " " << password << "\n";
    }
    const auto configFile = FFolder.Write("tinyproxy.conf", config.str());
    FProcess = std::make_unique<TChildProcess>("/usr/bin/tinyproxy",
                                               std::vector<std::string>{"-d", "-c", configFile.string()});
    // Polls every 10 ms and gives up after 10 seconds with an error naming the port.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Accepts(FPort)) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("tinyproxy did not start listening on port " + std::to_string(FPort));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Copies the whole log file; if it cannot be opened nothing is copied and the result is empty.
std::string TTinyproxy::Log() const {
    std::ifstream log(FFolder.Path() / "tinyproxy.log");
    std::ostringstream text;
    text << log.rdbuf();
    return text.str();
}

} // namespace quillora::test
