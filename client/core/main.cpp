// The ringova program: prepares the per-user data directory, builds the shared state with
// the built-in skin, and shows the main window with its tray icon.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "about_form.h"
#include "global_phone_variables.h"
#include "log_form.h"
#include "ringova_main_form.h"
#include "user_data_directory.h"

namespace {

int Fail(const QString& message) {
    QMessageBox::critical(nullptr, QStringLiteral("Fatal error"), message);
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ringova"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ringova"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/ringova.svg")));
    QApplication::setQuitOnLastWindowClosed(false);

    QString dataDir, error;
    if (!TUserDataDirectory::Prepare(dataDir, error)) return Fail(error);

    std::unique_ptr<TGlobalPhoneVariables> vars;
    try {
        vars = std::make_unique<TGlobalPhoneVariables>(dataDir);
    } catch (const TCvSkinLoadError& e) {
        return Fail(QString::fromUtf8(e.what()));
    }

    TRingovaMainF mainWindow(*vars);
    TLogF logWindow(*vars);
    mainWindow.ApplyMainWindowSkin();
    // The log window's memo replaces whatever display the main skin attached.
    vars->LogSystem.SetDisplay(logWindow.Memo());
    mainWindow.PlaceLinesFromSkin();
    mainWindow.ArrangePanels();
    mainWindow.SetOptionsAvailable(false);

    QObject::connect(&mainWindow, &TRingovaMainF::ShowLogRequested, &logWindow, &TLogF::ShowLog);
    QObject::connect(&mainWindow, &TRingovaMainF::AboutRequested, &mainWindow, [&] {
        // The engine is not bound yet, so there is no library revision to show.
        TAboutF about(*vars, QString(), &mainWindow);
        about.Execute();
    });
    QObject::connect(&mainWindow, &TRingovaMainF::ExitRequested, &app, &QApplication::quit);

    mainWindow.SetTopmost(vars->AlwaysOnTop);
    mainWindow.show();
    return app.exec();
}
