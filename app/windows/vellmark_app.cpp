#include "app/windows/vellmark_app.h"

#include <QApplication>
#include <cstdlib>

#include "app/app_directory.h"
#include "app/gui/message_boxes.h"
#include "app/windows/app_icon.h"
#include "app/windows/card_list_dlg.h"
#include "engine/lock/instance_locks.h"
#include "engine/net/host_adapters.h"
#include "store/ado_database.h"
#include "store/connection_string.h"
#include "store/statements.h"

namespace vellmark {

CvellmarkApp::CvellmarkApp(Options options) : m_options(std::move(options)) {}

CvellmarkApp::~CvellmarkApp() { ExitInstance(); }

bool CvellmarkApp::InitInstance() {
    m_instanceLock = AcquireInstanceLock(m_options.runtimeDir);
    // Only a lock another copy holds is a second copy; a lock that cannot be
    // made at all lets the start go on.
    if (m_instanceLock.GetState() == CFileLock::State::kRefused) {
        m_bRefused = true;
        gui::MessageBoxes::Show(nullptr, QStringLiteral("应用程序已经在运行"), QApplication::applicationName(),
                                QMessageBox::NoIcon);
        return false;
    }

    // The working directory first, then the database beside the program.
    const std::string directory = m_options.directory.empty() ? GetAppDirectory() : m_options.directory;
    const std::string connection = ApplicationConnectionString(directory);
    m_pDatabase = std::make_unique<CADODatabase>();
    if (!m_pDatabase->Open(connection, "", "")) {
        gui::MessageBoxes::ShowError(nullptr, QStringLiteral("打开数据库失败！"));
    }

    CCardListDlg dialog(m_pDatabase.get(), DatabaseFileFromConnectionString(connection),
                        m_options.adapters ? m_options.adapters : AdapterSource(&ListHostAdapters));
    dialog.SetMonitorSeams(m_options.seams);
    dialog.SetStartAddress(m_options.startAddress);
    m_pMainDialog = &dialog;
    dialog.exec();
    m_pMainDialog = nullptr;
    return false;
}

int CvellmarkApp::ExitInstance() {
    m_pDatabase.reset();
    return 0;
}

int RunWindows(int argc, char** argv, const std::string& startAddress) {
    QApplication app(argc, argv);
    // The application ends when the adapter dialog's run ends; the moment the
    // monitor window closes while that dialog is hidden is not the end.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(AppIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("vellmark"));

    CvellmarkApp::Options options;
    options.runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    options.startAddress = startAddress;
    CvellmarkApp theApp(std::move(options));
    theApp.InitInstance();
    return theApp.ExitInstance();
}

}  // namespace vellmark
