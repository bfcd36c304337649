// The fill-in dialog's rows and result, and the group and snippet editors on a
// real snippets.ini, offscreen.
#include "dialogs/EditSnippetsDialog.h"
#include "dialogs/SnippetGroupsDialog.h"
#include "dialogs/SnippetParseDialog.h"
#include "snippets/SnippetSystem.h"
#include "ui/Prompts.h"
#include "ui/Text.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace korvane;

namespace {

// One QApplication for the whole test program, created on the first call and never deleted. argc
// and argv are static because QApplication keeps referring to them while it lives. Every test
// calls this before building a widget.
QApplication& App() {
    static int argc = 1;
    static char name[] = "snippets-ui-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Reads in binary mode so the \r\n line ends of the snippets file come back unchanged.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One fill-in case: the rows BuildFields must show for Command, what to type into them, and the
// ResultCommand that OK must give.
struct TParseCase {
    const char* What;
    std::string Command;
    std::string Context;
    std::vector<std::string> Labels, Defaults; // the rows shown
    std::vector<std::string> Typed;            // typed over the defaults; empty: keep them
    std::string Result;
};

// The form's rows for command, context standing for the File View's selection.
void BuildFor(TFormSnippetParse& form, TSnippet& snippet, const std::string& command,
              const std::string& context) {
    // The form reads the snippet through a pointer, so the snippet must outlive the form's use of
    // it; one snippet is reused across all cases.
    snippet.Command = command;
    form.Snippet = &snippet;
    form.ContextValue = context;
    form.BuildFields();
}

} // namespace

TEST(SnippetParse, RowsAndResult) {
    App();
    // Trace of the shared label: <TBOX:Dir:/tmp> and <TBOX:Dir> give one row "Dir" whose default
    // "/tmp" fills both tags, giving "cp /tmp/x /tmp/y". For "12:30" only "12" is the default.
    // "$1" and backslashes go in as typed, and a typed "<TBOX:B>" is not filled by row B. In the
    // last case <TBOX::d> gives one row with an empty label and an empty default, yet neither tag
    // is replaced.
    const std::vector<TParseCase> cases = {
        {"no tags", "ls -l", "", {}, {}, {}, "ls -l"},
        {"one label shared, the first default wins",
         "cp <TBOX:Dir:/tmp>/x <TBOX:Dir>/y",
         "",
         {"Dir"},
         {"/tmp"},
         {},
         "cp /tmp/x /tmp/y"},
        {"Dir and Dir2 stay apart",
         "<TBOX:Dir:a> <TBOX:Dir2:b> <TBOX:Dir>",
         "",
         {"Dir", "Dir2"},
         {"a", "b"},
         {"1", "2"},
         "1 2 1"},
        {"context value with its quotes",
         "wc <CONTEXT:Name>",
         "'a b.txt'",
         {"Name"},
         {"'a b.txt'"},
         {},
         "wc 'a b.txt'"},
        {"a default is cut at its colon",
         "sleep <TBOX:T:12:30>",
         "",
         {"T"},
         {"12"},
         {},
         "sleep 12"},
        {"typed values go in unchanged",
         "echo <TBOX:A> <TBOX:B> <TBOX:C>",
         "",
         {"A", "B", "C"},
         {"", "", ""},
         {"$1", "\\1", "\\\\"},
         "echo $1 \\1 \\\\"},
        {"a value holding a tag is not filled again",
         "<TBOX:A> <TBOX:B>",
         "",
         {"A", "B"},
         {"", ""},
         {"<TBOX:B>", "x"},
         "<TBOX:B> x"},
        {"unfilled tags stay", "<TBOXES> <TBOX::d>", "", {""}, {""}, {"v"}, "<TBOXES> <TBOX::d>"},
    };
    TSnippet snippet("Run");
    TFormSnippetParse form;
    for (const auto& c : cases) {
        BuildFor(form, snippet, c.Command, c.Context);
        ASSERT_EQ(form.RowLabels.size(), c.Labels.size()) << c.What;
        for (std::size_t i = 0; i < c.Labels.size(); ++i) {
            EXPECT_EQ(form.RowLabels[i]->text().toStdString(), c.Labels[i]) << c.What;
            EXPECT_EQ(form.RowEdits[i]->text().toStdString(), c.Defaults[i]) << c.What;
            // An empty Typed keeps the defaults shown.
            if (!c.Typed.empty()) form.RowEdits[i]->setText(QString::fromStdString(c.Typed[i]));
        }
        // OK builds ResultCommand, accepts the dialog and removes every row.
        form.BTN_ok->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.ResultCommand, c.Result) << c.What;
        // Both the row list and the widgets themselves are gone, so the next BuildFields starts
        // with none.
        EXPECT_TRUE(form.RowEdits.empty() && form.findChildren<QLineEdit*>().isEmpty()) << c.What;
    }
}

// Typed values and the snippet's own text (UTF-8, or Latin-1 as the editor keeps it) go
// through the host's encoder; a CONTEXT value is the host's bytes and goes in unchanged.
TEST(SnippetParse, TypedTextAndOwnTextInTheHostsEncoding) {
    App();
    const struct {
        const char* What;
        std::string Encoding, Command, Context, Typed, Result;
    } cases[] = {
        {"KOI8-R", "KOI8-R", "echo \u0416 <TBOX:A:x> <CONTEXT:F>", "'\xE9'", "\u041F\u0440\u0438",
         "echo \xF6 \xF0\xD2\xC9 '\xE9'"},
        {"UTF-8", "", "echo \u0416 <TBOX:A:x> <CONTEXT:F>", "'\xE9'", "\u041F\u0440\u0438",
         "echo \u0416 \u041F\u0440\u0438 '\xE9'"},
        {"Latin-1 text to UTF-8", "", "echo \xE9 <TBOX:A>", "", "\u00E9", "echo \u00E9 \u00E9"},
        {"what KOI8-R cannot hold", "KOI8-R", "echo <TBOX:A>", "", "\u00E9\u4E2D", "echo ??"},
    };
    TSnippet snippet("Run");
    TFormSnippetParse form;
    for (const auto& c : cases) {
        // HostBytes is the form's encoder hook. Each case points it at ToHostBytes with its own
        // encoding, where "" gives UTF-8 as the case names show.
        form.HostBytes = [&c](const QString& text) { return ToHostBytes(text, c.Encoding); };
        BuildFor(form, snippet, c.Command, c.Context);
        form.RowEdits[0]->setText(QString::fromStdString(c.Typed));
        form.BTN_ok->click();
        // The command's own letters and the typed value go through HostBytes, while the context
        // text "'\xE9'" is copied as is. A Latin-1 byte in the command comes out as UTF-8, and
        // each of the two characters KOI8-R lacks becomes one "?".
        EXPECT_EQ(form.ResultCommand, c.Result) << c.What;
    }
}

TEST(SnippetParse, Layout) {
    App();
    TSnippet snippet("Disk & more");
    snippet.Command = "du <TBOX:A> <TBOX:B>";
    TFormSnippetParse form;
    form.Snippet = &snippet;
    form.BuildFields();
    // The title is the snippet name with its "&" shown as is.
    EXPECT_EQ(form.windowTitle(), "Disk & more");
    // Without a description the rows start at 0.
    EXPECT_EQ(form.RowLabels[0]->pos(), QPoint(8, 13));
    // Edits start at x 104 and are 161 wide. A label sits 4 pixels below the top of its edit.
    EXPECT_EQ(form.RowEdits[0]->geometry().topLeft(), QPoint(104, 9));
    EXPECT_EQ(form.RowEdits[0]->width(), 161);
    // Rows are 32 pixels apart.
    EXPECT_EQ(form.RowEdits[1]->y(), 9 + 32);
    // The buttons sit 13 below the two rows' 64 pixels, and the form is 31 taller than that.
    EXPECT_EQ(form.BTN_ok->geometry(), QRect(42, 64 + 13, 75, 23));
    EXPECT_EQ(form.btn_cancel->geometry(), QRect(154, 64 + 13, 75, 23));
    EXPECT_EQ(form.size(), QSize(272, 64 + 13 + 31));

    // A long description wraps; rows start below its last line and "&" shows literally.
    snippet.Description =
        "Usage & size\r\nof every folder below the one given, in a long line that wraps";
    snippet.Command = "du <TBOX:A>";
    form.BuildFields();
    EXPECT_EQ(form.lbl_desc->text(), QString::fromStdString(snippet.Description));
    EXPECT_EQ(form.lbl_desc->textFormat(), Qt::PlainText);
    // The description starts at y 12, so its bottom is 12 plus its wrapped height.
    const int bottom = 12 + form.lbl_desc->height();
    EXPECT_GT(form.lbl_desc->height(),
              2 * form.fontMetrics().height()); // wrapped to three lines or more
    EXPECT_EQ(form.RowLabels[0]->y(), bottom + 13);
    // With a single 32-pixel row, the buttons move down by the same rule as before.
    EXPECT_EQ(form.BTN_ok->y(), bottom + 32 + 13);

    // Cancel removes the rows; the command stays as it was.
    form.btn_cancel->click();
    EXPECT_TRUE(form.RowEdits.empty());
    // Cancel leaves ResultCommand as the unfilled command.
    EXPECT_EQ(form.ResultCommand, "du <TBOX:A>");
    // A close by Esc removes them too.
    form.BuildFields();
    // Esc closes the dialog like Cancel, and the row edits go with it.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.findChildren<QLineEdit*>().isEmpty());
}

class SnippetEditors : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(Dir.isValid());
        // Only the path is set here. The file is first written by a save, which
        // CancelUndoesRenameAndNewSnippets relies on.
        File = Dir.filePath("snippets.ini").toStdString();
        // Two groups: "Disk", with one snippet whose description holds <B> as its line break, and
        // "Files", marked POPUPFILES.
        System.LoadFromText(
            "<SNIPPET_GROUP>\r\n  <NAME>Disk</NAME>\r\n  <SNIPPET>\r\n    <NAME>Usage</NAME>\r\n"
            "    <DESC>a<B>b</DESC>\r\n    <CMD>du -sh</CMD>\r\n    <WINDOW 1>\r\n    <INVALIDATE "
            "0>\r\n"
            "  </SNIPPET>\r\n</SNIPPET_GROUP>\r\n"
            "<SNIPPET_GROUP>\r\n  <POPUPFILES>\r\n  <NAME>Files</NAME>\r\n</SNIPPET_GROUP>\r\n");
        Form.SnippetSystem = &System;
        Form.SnippetsFile = File;
        // Counts announcements so tests can tell whether a change was published.
        Form.AnnounceChange = [this] { ++Announced; };
        Form.FillGroupTree();
    }
    void TearDown() override {
        // Clears the prompt handlers, which capture test locals by reference, so no later dialog
        // reaches them.
        TPrompts::SetDialogHandler({});
        TPrompts::SetMessageHandler({});
    }
    // Opens the editor on group index; edit runs inside it and returns how it closes.
    void Edit(int index, const std::function<int(TFormEditSnippets&)>& edit) {
        // BTN_EditClick acts on the current tree item, so that item is set first.
        Form.TV_snipgrp->setCurrentItem(Form.TV_snipgrp->topLevelItem(index));
        // The handler runs in place of the dialog's own loop and returns the result the dialog
        // closes with.
        TPrompts::SetDialogHandler(
            [&](QDialog& d) { return edit(static_cast<TFormEditSnippets&>(d)); });
        Form.BTN_EditClick();
    }

    bool AppReady = (App(), true); // before any widget member
    QTemporaryDir Dir;
    std::string File;
    TSnippetSystem System;
    TFormSnippetGroups Form;
    int Announced = 0;
};

TEST_F(SnippetEditors, NewGroupAnsweredOrCancelledAndDelete) {
    TPrompts::SetDialogHandler([](QDialog& d) {
        auto& input = static_cast<QInputDialog&>(d);
        EXPECT_EQ(input.windowTitle(), "Snippets system");
        EXPECT_EQ(input.labelText(), "Group name:");
        EXPECT_EQ(input.textValue(), "New Group");
        // Cancelled, so no group is added.
        return int(QDialog::Rejected);
    });
    Form.BTN_NewClick();
    EXPECT_EQ(System.Count(), 2);

    TPrompts::SetDialogHandler([](QDialog& d) {
        static_cast<QInputDialog&>(d).setTextValue("Net & co");
        return int(QDialog::Accepted);
    });
    // Accepted with "Net & co": a third group of kind 0 is appended and selected.
    Form.BTN_NewClick();
    ASSERT_EQ(System.Count(), 3);
    EXPECT_EQ(System.Groups[2]->Name, "Net & co");
    EXPECT_EQ(System.Groups[2]->PopupKind, 0);
    EXPECT_EQ(Form.TV_snipgrp->currentItem()->text(0), "Net & co");

    // Delete asks; Cancel keeps, OK deletes the selected group.
    QString asked;
    auto answer = QMessageBox::Cancel;
    TPrompts::SetMessageHandler([&](const TMessageRequest& r) {
        asked = r.Text;
        return answer;
    });
    // Cancel keeps the group.
    Form.BTN_DeleteClick();
    EXPECT_EQ(asked, "Delete: Are you sure?");
    EXPECT_EQ(System.Count(), 3);
    answer = QMessageBox::Ok;
    // OK deletes the selected "Net & co" group.
    Form.BTN_DeleteClick();
    EXPECT_EQ(System.Count(), 2);
    EXPECT_EQ(Form.TV_snipgrp->topLevelItemCount(), 2);
    // Nothing selected now: Delete and Edit do nothing.
    asked.clear();
    // With no selection neither button acts, and the question is never asked.
    Form.BTN_DeleteClick();
    Form.BTN_EditClick();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(System.Count(), 2);
}

TEST_F(SnippetEditors, CancelUndoesRenameAndNewSnippets) {
    const std::string before = System.ToText();
    Edit(0, [](TFormEditSnippets& e) {
        EXPECT_EQ(e.Ed_grp_name->text(), "Disk");
        EXPECT_FALSE(e.Ed_sn_name->isEnabled());
        e.Ed_grp_name->setText("Renamed");
        e.btn_new->click();
        EXPECT_TRUE(e.Ed_sn_name->isEnabled());
        EXPECT_EQ(e.Ed_sn_name->text(), "New snippet");
        EXPECT_TRUE(e.CB_has_window->isChecked());
        EXPECT_FALSE(e.CB_invalidate_dir->isChecked());
        e.Ed_sn_str->setText("echo one");
        e.btn_new->click();
        e.LB_names->setCurrentRow(0);
        e.Ed_sn_str->setText("changed");
        // The editor changes the group object itself while it is open, so Cancel must restore the
        // snapshot taken at opening. One old snippet plus two new ones make 3.
        EXPECT_EQ(e.Group->Name, "Renamed"); // live edits
        EXPECT_EQ(e.Group->Count(), 3);
        e.Button2->click();
        return e.result();
    });
    // Cancel restores the text, announces nothing and writes no file.
    EXPECT_EQ(System.ToText(), before);
    EXPECT_EQ(Announced, 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(File)));
}

TEST_F(SnippetEditors, SaveWritesAtOnceAndKeepsKind) {
    // Group 1 is "Files", loaded with POPUPFILES. Reading the saved file must give its kind back
    // as 2.
    Edit(1, [](TFormEditSnippets& e) {
        e.btn_new->click();
        e.Ed_sn_name->setText("View");
        EXPECT_EQ(e.LB_names->item(0)->text(), "View");
        e.Ed_sn_desc->setPlainText("two\nlines");
        e.Ed_sn_str->setText("less <CONTEXT:F>");
        // Each click flips a new snippet's default: invalidate goes from off to on, and window
        // goes from on to off.
        e.CB_invalidate_dir->click();
        e.CB_has_window->click();
        // Button1 writes the file at once and announces once.
        e.Button1->click();
        return e.result();
    });
    EXPECT_EQ(Announced, 1);
    TSnippetSystem read;
    read.LoadFromFile(File);
    ASSERT_EQ(read.Count(), 2);
    const TSnippetGroup& g = *read.Groups[1];
    EXPECT_EQ(g.PopupKind, 2);
    ASSERT_EQ(g.Count(), 1);
    EXPECT_EQ(g.Snippets[0]->Name, "View");
    // The newline typed into the description is kept as \r\n and written to the file as <B>.
    EXPECT_EQ(g.Snippets[0]->Description, "two\r\nlines");
    EXPECT_EQ(g.Snippets[0]->Command, "less <CONTEXT:F>");
    EXPECT_FALSE(g.Snippets[0]->HasWindow);
    EXPECT_TRUE(g.Snippets[0]->InvalidateDir);
    EXPECT_NE(ReadFile(File).find("<DESC>two<B>lines</DESC>"), std::string::npos);
}

TEST_F(SnippetEditors, DeletedSnippetTakesNoMoreEdits) {
    Edit(0, [](TFormEditSnippets& e) {
        e.LB_names->setCurrentRow(0);
        EXPECT_EQ(e.Ed_sn_desc->toPlainText(), "a\nb");
        e.btn_del->click();
        EXPECT_EQ(e.LB_names->count(), 0);
        EXPECT_EQ(e.Group->Count(), 0);
        // With the snippet gone the fields are bound to nothing, so typing and clicking add no
        // entry.
        e.Ed_sn_name->setText("ghost"); // changes nothing
        e.CB_has_window->click();
        EXPECT_EQ(e.LB_names->count(), 0);
        e.Button1->click();
        return e.result();
    });
    EXPECT_EQ(System.Groups[0]->Count(), 0);
    EXPECT_EQ(System.Groups[0]->Name, "Disk");
}

TEST_F(SnippetEditors, ReloadWhileTheEditorIsOpen) {
    // The group stays at its position: the editor moves to the reloaded one.
    Edit(0, [this](TFormEditSnippets& e) {
        System.LoadFromText(
            "<SNIPPET_GROUP><NAME>Other</NAME><SNIPPET><NAME>x</NAME></SNIPPET></SNIPPET_GROUP>");
        // RefreshGroupTree rebinds the open editor to the group now at index 0 and refills its
        // fields.
        Form.RefreshGroupTree();
        EXPECT_EQ(e.Group, System.Groups[0].get());
        EXPECT_EQ(e.Ed_grp_name->text(), "Other");
        EXPECT_EQ(e.LB_names->count(), 1);
        EXPECT_EQ(Form.TV_snipgrp->currentItem()->text(0), "Other");
        e.Button2->click();
        return e.result();
    });
    // Cancel does not put the old group's snapshot over the reloaded one.
    EXPECT_EQ(System.Groups[0]->Name, "Other");

    // The group's position is gone: the editor lets go of the discarded group.
    Edit(0, [this](TFormEditSnippets& e) {
        // An empty text leaves no group at index 0, so the editor drops its pointer. New and the
        // rename then change nothing.
        System.LoadFromText("");
        Form.RefreshGroupTree();
        EXPECT_EQ(e.Group, nullptr);
        EXPECT_EQ(e.LB_names->count(), 0);
        e.btn_new->click();
        e.Ed_grp_name->setText("nowhere");
        e.Button2->click();
        return e.result();
    });
    EXPECT_EQ(System.Count(), 0);
    EXPECT_EQ(Form.TV_snipgrp->topLevelItemCount(), 0);
}
