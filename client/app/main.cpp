// The ringova program: one instance per user; a second start hands its parameters to the
// first and ends. The first prepares the per-user data directory and runs the client.
#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include "client_application.h"
#include "command_line.h"
#include "corvane_voip_library.h"
#include "logind_power_events.h"
#include "network_change_monitor.h"
#include "single_instance.h"
#include "user_data_directory.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ringova"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ringova"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/ringova.svg")));
    QApplication::setQuitOnLastWindowClosed(false);
    // The running instance has another working directory: file names go over whole.
    QStringList parameters;
    for (const QString& parameter : QApplication::arguments().mid(1))
        parameters << TCommandLine::Normalize(parameter, QDir::current());

    TSingleInstance instance;
    if (!instance.Claim()) {
        TSingleInstance::HandOver(TSingleInstance::ServerName(), parameters);
        return 0;
    }

    QString dataDir, error;
    if (!TUserDataDirectory::Prepare(dataDir, error)) {
        QMessageBox::critical(nullptr, QStringLiteral("Fatal error"), error);
        return 1;
    }
    TClientApplication client({dataDir,
                               TCorvaneVoipLibrary::Candidates(QApplication::applicationDirPath()),
                               parameters, nullptr, nullptr});
    QObject::connect(&instance, &TSingleInstance::ParameterReceived, &client,
                     &TClientApplication::HandleParameter);
    if (!client.StartClient()) return 1;
    TLogindPowerEvents power;
    TNetworkChangeMonitor network;
    client.WatchPower(power);
    client.WatchNetwork(network);
    return QApplication::exec();
}
