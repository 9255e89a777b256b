// Draws every window of the desktop program, filled with sample data, into PNG files: one per window and
// language, named "<window>.png" in English, "<window>-<language>.png" in the others, with "@<ratio>x"
// before ".png" at another device pixel ratio (QT_SCALE_FACTOR).

#include "uSampleWindows.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // Sample data lives in a program and settings folder of its own, never the user's.
    QTemporaryDir programFolder;
    qputenv("QUILLORA_PROGRAM_FOLDER", programFolder.filePath("program").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", programFolder.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", programFolder.filePath("data").toLocal8Bit());

    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName("Quillora");
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    int failures = 0;
    const std::vector<std::string> languages = quillora::screenshots::SampleLanguages();
    for (const std::string& language : languages) {
        quillora::screenshots::UseSampleLanguage(language);
        const QString suffix =
            language == languages.front() ? QString() : "-" + QString::fromStdString(language);
        for (const auto& sample : quillora::screenshots::SampleWindows()) {
            const auto window = sample.Make();
            QApplication::processEvents();
            const QPixmap picture = window->grab();
            const qreal ratio = picture.devicePixelRatio();
            QString name = sample.Name + suffix;
            if (ratio != 1.0) {
                name += "@" + QString::number(ratio) + "x";
            }
            const QString file = folder.filePath(name + ".png");
            if (!picture.save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                ++failures;
                continue;
            }
            std::printf("%s\n", qPrintable(file));
        }
    }
    return failures == 0 ? 0 : 1;
}
