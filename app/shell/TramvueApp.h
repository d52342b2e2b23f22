// The application object: brings the process up in a fixed order (instance
// lock, engine, map component, settings and language), lets the login dialog decide whether
// the main window runs, runs the main window modally as the program's main
// loop, releases everything in a fixed order, and starts the program again
// when a setting change asked for it. It also filters Escape and F1 for the
// whole interface thread.
#pragma once
#include <QObject>
#include <string>
#include <vector>

class CTramvueDlg;

class CTramvueApp : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kInstanceLockName = "tramvue_C60D1D93-DC72-4C6D-9B2C-AB50A5CF9886";

    CTramvueApp();
    ~CTramvueApp() override;

    // args is argv as given: args[1], when present, names the recording file
    // or folder to open. Runs the whole program; false in every case, as the
    // main loop has already run when it returns.
    bool InitInstance(const std::vector<std::string>& args);
    // The login gate and the main window's modal run. True when the login passed.
    bool RunDialogs();
    void LoadAppTitle();
    // Restarts when asked; the exit code.
    int ExitInstance();
    void RestartIfRequested();
    // Whether an Escape pressed on watched is the main window's: no menu, no
    // dialog and no message box is open over it.
    static bool IsEscapeForMainWindow(const QObject* watched, const CTramvueDlg* main);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
