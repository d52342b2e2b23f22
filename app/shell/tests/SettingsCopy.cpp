// A second copy of the program for the tests of two copies on one settings
// file: it loads the settings from the folders on its command line (program
// path, data folder, config folder) and works the settings dialog by the
// commands on its standard input, one a line, answering each with a line:
//   open                opens the dialog, its values read now  -> open
//   check <id> <0|1>    unticks or ticks a check box           -> ok
//   edit <id> <number>  types into a position field            -> ok
//   accept              presses OK                             -> accepted | open
#include <QApplication>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include "Language.h"
#include "Setting.h"
#include "SettingsDialog.h"
#include "UIStyle.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::cerr << "usage: settings_copy program-path data-folder config-folder\n";
        return 2;
    }
    InitUIStyle(argv[2]);
    CSetting* setting = CSetting::GetInstance();
    setting->SetFolders(argv[1], argv[2], argv[3]);
    setting->Load({argv[1]});

    std::unique_ptr<CConfigDlg> dialog;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        int id = 0;
        std::string value;
        words >> command >> id >> value;
        std::string reply = "ok";
        if (command == "open") {
            dialog = std::make_unique<CConfigDlg>();
            dialog->show();
            reply = "open";
        } else if (!dialog) {
            reply = "no dialog";
        } else if (command == "check" && dialog->GetCheck(id)) {
            dialog->GetCheck(id)->setChecked(value == "1");
        } else if (command == "edit" && dialog->GetEdit(id)) {
            dialog->GetEdit(id)->setText(QString::fromStdString(value));
        } else if (command == "accept") {
            dialog->GetButton(1)->click();
            reply = dialog->result() == QDialog::Accepted ? "accepted" : "open";
        } else {
            reply = "unknown: " + line;
        }
        std::cout << reply << std::endl;
    }
    dialog.reset();
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    return 0;
}
