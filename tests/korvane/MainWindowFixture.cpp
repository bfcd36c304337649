/*
 * Builds a main window for tests on a temporary folder and lets the test see and answer its
 * prompts. The constructor fixes the window settings and installs TPrompts handlers that record
 * each message and dialog, then answer through Answer and OnDialog, or with No and Rejected when
 * those are empty. AddConnection fills List, and Start writes settings.ini and conn.ini into the
 * folder before it builds and shows the form, so connections and settings must be set up before
 * Start. The free helpers read a panel's screen, wait on it, type keys and answer the snippet
 * fill-in dialog.
 */
#include "MainWindowFixture.h"

#include "dialogs/SnippetParseDialog.h"
#include "ui/Prompts.h"
#include "view/TerminalView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace korvane::testing {

TMainWindowFixture::TMainWindowFixture() {
    TestApp();
    Settings.Maximize_OnStart = false;
    Settings.FontName = "DejaVu Sans Mono";
    Settings.FontSize = 11;
    Settings.Size_X = 900;
    Settings.Size_Y = 600;
    // The handlers capture this, which is why the destructor resets them.
    TPrompts::SetMessageHandler([this](const TMessageRequest& r) {
        Messages.push_back({r.Title, r.Text, r.Kind});
        return Answer ? Answer(r) : QMessageBox::No;
    });
    TPrompts::SetDialogHandler([this](QDialog& dialog) {
        // The recorded name carries the namespace, such as "korvane::TFormConnection", which the
        // tests count.
        DialogClasses.push_back(dialog.metaObject()->className());
        return OnDialog ? OnDialog(dialog) : int(QDialog::Rejected);
    });
}

TMainWindowFixture::~TMainWindowFixture() {
    // The form closes while the handlers are still installed, so prompts raised on closing are
    // still recorded here.
    if (Form) Form->close();
    Form.reset();
    TPrompts::SetMessageHandler({});
    TPrompts::SetDialogHandler({});
    TPrompts::SetValueHandler({});
}

std::shared_ptr<TSSHConnection> TMainWindowFixture::AddConnection(const std::string& name, int port,
                                                                  int protocol) {
    // Add returns the new index and Item the shared entry. Every connection points at loopback and
    // uses the test user's login, with the password saved.
    auto c = List.Item(List.Add());
    const auto user = testpeers::TTestUser::Load();
    c->Name = name;
    c->URL = "127.0.0.1";
    c->Port = port;
    c->Protocol = protocol;
    c->Login = user.Name;
    c->Password = user.Password;
    c->SavePassword = true;
    return c;
}

TMainForm& TMainWindowFixture::Start(std::vector<std::string> args) {
    // Both files are written here, before the form is built on the folder, so edits to Settings or
    // List after Start are not written by this call.
    Settings.SaveToFile(Temp.File("settings.ini"));
    if (WriteConnectionsFile) List.SaveToFile(Temp.File("conn.ini"));
    Form = std::make_unique<TMainForm>(Temp.Path(), std::move(args));
    Form->show();
    // One pass of the event loop lets the show take effect before the test goes on.
    QCoreApplication::processEvents();
    return *Form;
}

std::string ScreenText(const TPC& panel) {
    const TScreenBuffer& b = panel.Session().Terminal().Screen();
    std::string text;
    // Negative rows reach into the scrollback. With 3 lines of scrollback and 24 rows the loop
    // reads rows -3 to 23, giving 27 lines. Cells whose Ch is 0 are skipped, and each character is
    // narrowed to char.
    for (int row = -b.ScrollBackCount(); row < b.Rows; ++row) {
        for (const TScreenCell& cell : b.GetLine(row).Cells)
            if (cell.Ch != 0) text += static_cast<char>(cell.Ch);
        text += '\n';
    }
    return text;
}

int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    // The next search starts one past the last match, so matches may overlap: "aa" occurs 3 times
    // in "aaaa".
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++n;
    return n;
}

bool WaitFor(const std::function<bool()>& condition) {
    // qWaitFor keeps processing events while it polls and returns false once WaitMs has passed
    // without the condition holding.
    return QTest::qWaitFor(condition, WaitMs);
}

bool WaitForText(const TPC& panel, const std::string& text, int count) {
    // The whole screen text is rebuilt on every poll, and count lets a test wait for a later
    // repeat of the same text.
    return WaitFor([&] { return Occurrences(ScreenText(panel), text) >= count; });
}

std::function<int(QDialog&)> AnswerFillIn(std::vector<std::string>* rows, const QString& first) {
    return [rows, first](QDialog& d) {
        auto* form = qobject_cast<TFormSnippetParse*>(&d);
        if (!form) return int(QDialog::Rejected);
        // With rows null, nothing is recorded and only the first field is filled.
        for (std::size_t i = 0; rows && i < form->RowLabels.size(); ++i)
            rows->push_back(form->RowLabels[i]->text().toStdString() + "=" +
                            form->RowEdits[i]->text().toStdString());
        form->RowEdits[0]->setText(first);
        form->BTN_ok->click();
        // The result is read after the click, so the handler returns what OK set on the form.
        return form->result();
    };
}

void Type(TPC& panel, const QString& text) {
    for (QChar c : text) {
        // A carriage return is sent as the Return key, and every other character is sent as a
        // single key click.
        if (c == '\r')
            QTest::keyClick(TerminalWidget(panel), Qt::Key_Return);
        else
            QTest::keyClicks(TerminalWidget(panel), QString(c));
    }
}

TTerminalView* TerminalWidget(TPC& panel) {
    // Returns the first TTerminalView child found, or nullptr when the panel has none.
    return panel.findChild<TTerminalView*>();
}

std::string KnownHostsLine(int port, const std::string& publicKey) {
    // Uses the bracketed "[host]:port" form that known_hosts takes for hosts on a port other than
    // the default.
    return "[127.0.0.1]:" + std::to_string(port) + " " + publicKey + "\n";
}

} // namespace korvane::testing
