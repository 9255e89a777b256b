#include "TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every window test runs with one application object and a program and settings folder of its own, so
// that nothing reaches the user's settings or files.
int main(int argc, char** argv) {
    const quillora::test::TTempFolder folder;
    const quillora::test::TScopedEnv programFolder("QUILLORA_PROGRAM_FOLDER",
                                                   (folder.Path() / "program").string());
    const quillora::test::TScopedEnv configHome("XDG_CONFIG_HOME", (folder.Path() / "config").string());
    const quillora::test::TScopedEnv dataHome("XDG_DATA_HOME", (folder.Path() / "data").string());
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
