#pragma once

#include <memory>
#include <string>

#include "app/windows/vellmark_dlg.h"
#include "engine/lock/file_lock.h"
#include "engine/net/card_info.h"

namespace vellmark {

class CADODatabase;
class CCardListDlg;

// The application: one copy per logon session, the database beside the
// program, and the adapter dialog as the main window for the whole run.
class CvellmarkApp final {
public:
    struct Options {
        // $XDG_RUNTIME_DIR as the process found it (null when unset).
        const char* runtimeDir = nullptr;
        // The program's directory; empty means GetAppDirectory().
        std::string directory;
        AdapterSource adapters;
        MonitorSeams seams;
        std::string startAddress;  // --monitor ADDRESS
    };

    explicit CvellmarkApp(Options options);
    ~CvellmarkApp();
    CvellmarkApp(const CvellmarkApp&) = delete;
    CvellmarkApp& operator=(const CvellmarkApp&) = delete;

    // The whole run; false in every case (there is no message loop after it).
    bool InitInstance();
    // Closes the database; the exit status.
    int ExitInstance();

    CADODatabase* Database() const { return m_pDatabase.get(); }
    // The adapter dialog while it runs, else null.
    CCardListDlg* MainDialog() const { return m_pMainDialog; }
    // Whether the last start was refused because a copy already runs.
    bool Refused() const { return m_bRefused; }

private:
    Options m_options;
    CFileLock m_instanceLock;  // held for the process's life
    std::unique_ptr<CADODatabase> m_pDatabase;
    CCardListDlg* m_pMainDialog = nullptr;
    bool m_bRefused = false;
};

// `vellmark` without a mode: the windows. Builds the QApplication.
int RunWindows(int argc, char** argv, const std::string& startAddress);

}  // namespace vellmark
