#include "TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every window test runs with one application object and a program and settings folder of its own, so
// that nothing reaches the user's settings or files, and with buses that do not answer, so that nothing
// reaches the user's desktop.
int main(int argc, char** argv) {
    const quillora::test::TTempFolder folder;
    const quillora::test::TScopedEnv programFolder("QUILLORA_PROGRAM_FOLDER",
                                                   (folder.Path() / "program").string());
    const quillora::test::TScopedEnv configHome("XDG_CONFIG_HOME", (folder.Path() / "config").string());
    const quillora::test::TScopedEnv dataHome("XDG_DATA_HOME", (folder.Path() / "data").string());
    const std::string noBus = "unix:path=" + (folder.Path() / "no-bus").string();
    const quillora::test::TScopedEnv sessionBus("DBUS_SESSION_BUS_ADDRESS", noBus);
    const quillora::test::TScopedEnv systemBus("DBUS_SYSTEM_BUS_ADDRESS", noBus);
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
