#include "ProgramRun.h"
#include "ProgramTitle.h"
#include "Translations.h"
#include "UiHabits.h"

#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QApplication>
#include <QDialog>

#include <cstdio>
#include <cstring>

namespace {

// Without a desktop Qt aborts with advice in English about reinstalling; an
// explicit platform (QT_QPA_PLATFORM, -platform) is left to Qt.
bool desktopMissing(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0)
            return false;
    return true;
}

// For checks of an installation without a person: every dialog and message
// box is closed as it opens and named on stderr, so that the start-up runs
// to its end and the program ends by itself.
void closeEveryDialog()
{
    okv::setModalHook([](QDialog *d) {
        std::fprintf(stderr, "oskavel: dialog %s\n", qPrintable(d->objectName()));
        return int(QDialog::Rejected);
    });
    okv::msg::setResponder([](const okv::msg::Box &box) {
        std::fprintf(stderr, "oskavel: box %s\n", qPrintable(box.text));
        return box.buttons == okv::msg::Buttons::Ok ? QMessageBox::Ok : QMessageBox::No;
    });
}

} // namespace

int main(int argc, char *argv[])
{
    // Answered without a desktop, as a terminal asks it.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("oskavel %s\n", OKV_VERSION);
            return 0;
        }
    }
    if (desktopMissing(argc, argv)) {
        std::fputs("oskavel: 本程序需要图形桌面会话，但没有找到（环境变量 DISPLAY 和 WAYLAND_DISPLAY 都没有设置）。"
                   "请在桌面上启动它，或者在远程登录时带上图形界面（例如 ssh -X）。\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    if (qEnvironmentVariable("OSKAVEL_CLOSE_DIALOGS") == QLatin1String("1"))
        closeEveryDialog();
    const QString title = QStringLiteral(OKV_PROGRAM_TITLE);
    QApplication::setApplicationName(QStringLiteral("oskavel"));
    QApplication::setApplicationVersion(QStringLiteral(OKV_VERSION));
    // The desktop shows the window under its menu entry's icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("oskavel"));
    okv::loadQtTranslation(&app);
    okv::installUiHabits(&app);

    return okv::runProgram(title);
}
