// The editor window offscreen: geometry and font from pellinor.ini, the
// actions and bars, the status bar's progress bar, the edit state, the
// editor's typing rules and the text written back.
#include "pellinor/EditorWindow.h"

#include "EditorTestSupport.h"
#include "config/AtomicFile.h"
#include "terminal/Encodings.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <Qsci/qsciscintilla.h>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace korvane {
namespace {

using testing::App;
using testing::PinnedFace;
using testing::TScriptedPrompts;

// Each test gets a fresh temp folder as the editor's settings folder. It also gets one
// TScriptedPrompts, which answers every prompt while it is the only live instance.
class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    void WriteIni(const std::string& text) {
        WriteFileAtomically(Folder.File("pellinor.ini"), text);
    }
    // TForm1 reads pellinor.ini from the given folder when it is built, so WriteIni must be called
    // before Make.
    std::unique_ptr<TForm1> Make() { return std::make_unique<TForm1>(Folder.Path()); }
    void Type(TForm1& form, const QString& keys) { QTest::keyClicks(form.SynEdit1, keys); }

    test::TTempFolder Folder{"editor-window"};
    TScriptedPrompts Prompts;
};

// Each case builds a new window from its own ini. The x position comes from Left and the y
// position from Top, with defaults 150 and 50 and extents of screen minus 200. For example, Top=5
// and Left=7 give the point (7, 5).
TEST_F(EditorWindow, GeometryFollowsTheSettingsFile) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        std::string Ini;
        QRect Expected;
    };
    // In the last case, Size under [Font] must not be taken as an entry of [Size], so the geometry
    // stays at its defaults.
    const Case cases[] = {
        {"", QRect(150, 50, screen.width() - 200, screen.height() - 200)}, // first run
        {"[Size]\nAppWidth=900\nAppHeight=500\n[Position]\nTop=5\nLeft=7\n", QRect(7, 5, 900, 500)},
        {"[Size]\nAppWidth=-300\nAppHeight=-100\n",
         QRect(150, 50, screen.width() - 300, screen.height() - 100)},
        {"[Font]\nSize=-30\n",
         QRect(150, 50, screen.width() - 200, screen.height() - 200)}, // not [Size]
    };
    for (const Case& c : cases) {
        WriteIni(c.Ini);
        auto form = Make();
        EXPECT_EQ(QRect(form->pos(), form->size()), c.Expected) << c.Ini;
    }
}

TEST_F(EditorWindow, UnreadableSettingsFileGivesDefaultsAndAMessage) {
    std::filesystem::create_directory(Folder.File("pellinor.ini")); // opens, but cannot be read
    // The unreadable file must still yield default geometry and exactly one prompt: an error box
    // titled Error, with the error icon and only an OK button.
    auto form = Make();
    EXPECT_EQ(form->pos(), QPoint(150, 50));
    ASSERT_EQ(Prompts.Asked.size(), 1u);
    EXPECT_EQ(Prompts.Asked[0].rfind("error:", 0), 0u);
    EXPECT_EQ(testing::BoxShape(Prompts.Messages[0]), "Error|error|OK");
}

TEST_F(EditorWindow, ClosingWritesGeometryAndTheChosenFontForTheNextStart) {
    // The font size is stored as a negative pixel height: Size=-14 means 14 pixels, and a 21-pixel
    // choice is written back as Size=-21.
    WriteIni("[Font]\nFace=" + PinnedFace().toStdString() + "\nSize=-14\nColor=255\n");
    {
        auto form = Make();
        EXPECT_EQ(form->SynEdit1->font().family(), PinnedFace());
        EXPECT_EQ(form->FontHeightPixels(), 14);
        // The control really draws at that height (it counts in points, not pixels).
        EXPECT_GE(form->SynEdit1->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0L), 14);
        EXPECT_EQ(form->SynEdit1->color(), QColor(255, 0, 0)); // 0x0000FF is red
        QFont chosen(PinnedFace());
        chosen.setPixelSize(21);
        // Returning a font from the scripted font prompt acts like pressing OK in the font dialog.
        Prompts.OnFont = [&](const std::function<void(const QFont&)>&) { return chosen; };
        form->FontEdit1->trigger();
        EXPECT_EQ(form->FontHeightPixels(), 21);
        form->resize(640, 480);
        form->move(30, 40);
        // close() returns true when the window accepts the close, and closing is what writes the
        // settings file checked below.
        EXPECT_TRUE(form->close());
    }
    std::string text;
    ASSERT_TRUE(ReadWholeFile(Folder.File("pellinor.ini"), text));
    EXPECT_NE(text.find("Size=-21\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("AppWidth=640\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Color=255\r\n"), std::string::npos) << text;

    // A second window reads back what the first one wrote: the face, 21 pixels and the moved and
    // resized geometry.
    auto again = Make();
    EXPECT_EQ(again->SynEdit1->font().family(), PinnedFace());
    EXPECT_EQ(again->FontHeightPixels(), 21);
    EXPECT_EQ(QRect(again->pos(), again->size()), QRect(30, 40, 640, 480));
}

// The apply callback given to OnFont changes the editor while the prompt is still open. Returning
// no font is Cancel, which keeps the applied font instead of restoring the one from before.
TEST_F(EditorWindow, FontDialogApplyActsAtOnceAndCancelKeepsIt) {
    auto form = Make();
    const int before = form->FontHeightPixels();
    QFont applied(PinnedFace());
    applied.setPixelSize(25);
    Prompts.OnFont = [&](const std::function<void(const QFont&)>& apply) {
        apply(applied);
        EXPECT_EQ(form->FontHeightPixels(), 25); // while the dialog is still open
        return std::optional<QFont>();
    };
    form->FontEdit1->trigger();
    EXPECT_EQ(form->FontHeightPixels(), 25);

    Prompts.OnFont = [](const std::function<void(const QFont&)>&) {
        return std::optional<QFont>();
    };
    form->FontEdit1->trigger(); // Cancel without Apply changes nothing
    EXPECT_EQ(form->FontHeightPixels(), 25);
    EXPECT_NE(before, 25);
}

// With the value handler removed, the real QFontDialog opens modally. The zero-delay timer runs
// inside the dialog's event loop, selects 30 points, presses the dialog's own Apply button and
// then closes the dialog.
TEST_F(EditorWindow, TheRealFontDialogOffersApply) {
    auto form = Make();
    TPrompts::SetValueHandler({}); // the real dialog
    QFont applied(PinnedFace());
    applied.setPointSize(30);
    double whileOpen = 0;
    // A missing piece leaves whileOpen at 0; the dialog is closed either way.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QFontDialog*>(modal);
        auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>() : nullptr;
        QPushButton* apply = buttons ? buttons->button(QDialogButtonBox::Apply) : nullptr;
        if (apply) {
            dialog->setCurrentFont(applied);
            apply->click();
            whileOpen = form->SynEdit1->font().pointSizeF();
        }
        if (modal) modal->close();
    });
    form->FontEdit1->trigger();
    EXPECT_EQ(whileOpen, 30.0);
    EXPECT_EQ(form->SynEdit1->font().pointSizeF(), 30.0); // Cancel keeps what was applied
}

// The real colour dialog: OK sets the text's colour and it is in use at the next start;
// Cancel keeps it.
TEST_F(EditorWindow, FontColourIsChosenAndWrittenBack) {
    WriteIni("[Font]\nColor=255\n");
    const QColor chosen(0x12, 0x34, 0x56);
    {
        auto form = Make();
        TPrompts::SetValueHandler({});
        QColor offered;
        // answer queues a timer that acts on the colour dialog once trigger() has opened it,
        // recording the colour offered first. For Cancel it sets green before rejecting, so an
        // unchanged text colour shows that rejecting applies nothing.
        auto answer = [&](bool ok) {
            QTimer::singleShot(0, [&, ok] {
                QWidget* modal = QApplication::activeModalWidget();
                if (auto* dialog = qobject_cast<QColorDialog*>(modal)) {
                    offered = dialog->currentColor();
                    dialog->setCurrentColor(ok ? chosen : QColor(Qt::green));
                    ok ? dialog->accept() : dialog->reject();
                } else if (modal) {
                    modal->close();
                }
            });
        };
        answer(true);
        form->FontColor1->trigger();
        EXPECT_EQ(offered, QColor(255, 0, 0)); // starts on the colour in use
        EXPECT_EQ(form->SynEdit1->color(), chosen);
        answer(false);
        form->FontColor1->trigger();
        EXPECT_EQ(form->SynEdit1->color(), chosen);
        EXPECT_TRUE(form->close());
    }
    std::string text;
    ASSERT_TRUE(ReadWholeFile(Folder.File("pellinor.ini"), text));
    EXPECT_NE(text.find("Color=5649426\r\n"), std::string::npos) << text; // 0x563412
    // A new window reads the stored 5649426 back as the same colour.
    EXPECT_EQ(Make()->SynEdit1->color(), chosen);
}

// Every action of every top-level menu must appear in cases under the named menu. Because of that,
// a separator or an unlisted entry in a menu fails the test.
TEST_F(EditorWindow, MenusShortcutsAndToolBar) {
    auto form = Make();
    struct Case {
        QAction* Action;
        const char* Text;
        QKeySequence Key;
        const char* Menu;
    };
    const Case cases[] = {
        {form->actSave, "Save to server", QKeySequence("Ctrl+S"), "&File"},
        {form->ReopenMenu->menuAction(), "Reopen with encoding", QKeySequence(), "&File"},
        {form->EditCut1, "Cu&t", QKeySequence("Ctrl+X"), "E&dit"},
        {form->EditCopy1, "&Copy", QKeySequence("Ctrl+C"), "E&dit"},
        {form->EditPaste1, "&Paste", QKeySequence("Ctrl+V"), "E&dit"},
        {form->EditSelectAll1, "Select &All", QKeySequence("Ctrl+A"), "E&dit"},
        {form->EditUndo1, "&Undo", QKeySequence("Ctrl+Z"), "E&dit"},
        {form->actRedo, "&Redo", QKeySequence("Ctrl+Y"), "E&dit"},
        {form->actSearch, "&Search", QKeySequence("Ctrl+F"), "&Search"},
        {form->actSearchNext, "S&earch Next", QKeySequence("F3"), "&Search"},
        {form->actSearchPrev, "Se&arch Previous", QKeySequence(), "&Search"},
        {form->actSearchReplace, "Replace", QKeySequence("Ctrl+R"), "&Search"},
        {form->FontEdit1, "Select &Font...", QKeySequence(), "F&ormat"},
        {form->FontColor1, "Font &Colour...", QKeySequence(), "F&ormat"},
        {form->LineEndsMenu->menuAction(), "&Line ends", QKeySequence(), "F&ormat"},
    };
    QStringList menuOrder;
    QList<QAction*> menuActions;
    for (QAction* top : form->menuBar()->actions()) {
        menuOrder << top->text();
        for (QAction* a : top->menu()->actions()) {
            menuActions << a;
            bool listed = false;
            for (const Case& c : cases)
                if (c.Action == a) {
                    listed = true;
                    EXPECT_EQ(top->text(), QString(c.Menu)) << c.Text;
                }
            EXPECT_TRUE(listed) << a->text().toStdString();
        }
    }
    EXPECT_EQ(menuOrder, (QStringList{"&File", "E&dit", "&Search", "F&ormat"}));
    // Comparing the count and then the order catches an entry that is missing, duplicated or out
    // of place.
    ASSERT_EQ(menuActions.size(), std::ssize(cases));
    for (int i = 0; i < std::ssize(cases); ++i) {
        EXPECT_EQ(menuActions[i], cases[i].Action) << cases[i].Text;
        EXPECT_EQ(cases[i].Action->text(), QString(cases[i].Text));
        EXPECT_EQ(cases[i].Action->shortcut(), cases[i].Key) << cases[i].Text;
    }

    // In the toolbar a separator is compared as nullptr. Every other button must carry an icon,
    // since the bar shows icons only.
    auto* bar = form->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QList<QAction*> expected{form->actSave,
                             nullptr,
                             form->EditCut1,
                             form->EditCopy1,
                             form->EditPaste1,
                             form->EditUndo1,
                             form->actRedo,
                             nullptr,
                             form->actSearch,
                             form->actSearchNext,
                             form->actSearchPrev,
                             form->actSearchReplace,
                             nullptr,
                             form->FontEdit1};
    QList<QAction*> shown;
    for (QAction* a : bar->actions())
        shown << (a->isSeparator() ? nullptr : a);
    EXPECT_EQ(shown, expected);
    for (QAction* a : bar->actions())
        EXPECT_TRUE(a->isSeparator() || !a->icon().isNull());
}

TEST_F(EditorWindow, ShortcutsReachTheirActions) {
    auto form = Make();
    form->show();
    form->activateWindow();
    // Shortcuts need an active window, so the test stops here if none becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->SynEdit1->setFocus();
    // Save starts disabled and a disabled action does not trigger, so it is enabled by hand.
    form->actSave->setEnabled(true);
    struct Case {
        QAction* Action;
        int Key;
        Qt::KeyboardModifiers Mods;
    };
    // Dialogs opened by the search actions are rejected at once, so each key press returns and the
    // loop goes on.
    Prompts.OnDialog = [](QDialog&) { return false; };
    const Case cases[] = {
        {form->actSave, Qt::Key_S, Qt::ControlModifier},
        {form->actSearch, Qt::Key_F, Qt::ControlModifier},
        {form->actSearchNext, Qt::Key_F3, Qt::NoModifier},
        {form->actSearchReplace, Qt::Key_R, Qt::ControlModifier},
    };
    for (const Case& c : cases) {
        QSignalSpy spy(c.Action, &QAction::triggered);
        // The keys are sent to the editor control itself, so they must get past its own key
        // handling to reach the window's shortcuts.
        QTest::keyClick(form->SynEdit1, static_cast<Qt::Key>(c.Key), c.Mods);
        EXPECT_EQ(spy.count(), 1) << c.Action->text().toStdString();
    }
}

// LoadText does not lift read-only mode; only SetEditable(true) does. Loading also leaves no undo
// step and keeps Save disabled.
TEST_F(EditorWindow, ReadOnlyUntilLoadedAndSaveEnabledByTheFirstEdit) {
    auto form = Make();
    EXPECT_TRUE(form->SynEdit1->isReadOnly());
    EXPECT_FALSE(form->actSave->isEnabled());
    form->LoadText("line one\nline two\n");
    EXPECT_FALSE(form->actSave->isEnabled()); // loading is no edit
    EXPECT_FALSE(form->SynEdit1->isUndoAvailable());
    Type(*form, "x");
    EXPECT_EQ(form->SynEdit1->text(), QString("line one\nline two\n")); // read-only still
    form->SetEditable(true);
    Type(*form, "x");
    EXPECT_TRUE(form->actSave->isEnabled());
    EXPECT_TRUE(form->SynEdit1->text().startsWith("xline one"));
}

// A file's line ends are found and written back as they were; a mixed file takes its
// most common one, and whether the last line ends stays as it was.
TEST_F(EditorWindow, TextIsWrittenWithTheFilesLineEnds) {
    auto form = Make();
    struct Case {
        QByteArray Loaded;
        const char* Caption;
        QByteArray Written;
    };
    const Case cases[] = {
        {"a\nb", "LF", "a\nb"},
        {"a\nb\n", "LF", "a\nb\n"},
        {"a\r\nb\r\n", "CR LF", "a\r\nb\r\n"},
        {"a\r\nb", "CR LF", "a\r\nb"},
        {"a\rb\r", "CR", "a\rb\r"},
        {"a\r\nb\nc\r\n", "CR LF", "a\r\nb\r\nc\r\n"}, // mixed: the most common
        {"a\rb\rc\n", "CR", "a\rb\rc\r"},
        {"a\r\nb\rc", "CR LF", "a\r\nb\r\nc"}, // a tie: CR LF before CR
        {"a\nb\r\nc", "LF", "a\nb\nc"},        // LF before CR LF
        {"", "LF", ""},                        // none: LF
        {"\r\n\r\n", "CR LF", "\r\n\r\n"},
        {"caf\xc3\xa9\r\n", "CR LF", "caf\xc3\xa9\r\n"}, // UTF-8 stays UTF-8
        {"caf\xe9 \xff\n", "LF", "caf\xe9 \xff\n"},      // Latin-1 stays Latin-1
        {QByteArray("nul\0byte\r", 9), "CR", QByteArray("nul\0byte\r", 9)},
    };
    auto* status = form->statusBar()->findChild<QToolButton*>("StatusLineEnds");
    ASSERT_NE(status, nullptr);
    // Each case reloads the same window, so the detected line end and encoding must follow each
    // new file instead of the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Loaded.toStdString());
        form->LoadText(c.Loaded);
        EXPECT_EQ(status->text(), QString(c.Caption));
        // TextWithLineEnds gives UTF-8 bytes, and EncodeFile turns them back into the detected
        // encoding, so the comparison is byte for byte against the original.
        EXPECT_EQ(EncodeFile(QString::fromUtf8(form->TextWithLineEnds()), form->FileFormat()),
                  c.Written);
    }
}

// The line ends are shown in the status bar, and chosen there or in the menu: another
// choice is an edit, marked in the title like a typed one.
TEST_F(EditorWindow, TitleMarksChangesAndTheStatusBarSwitchesLineEnds) {
    auto form = Make();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto* status = form->statusBar()->findChild<QToolButton*>("StatusLineEnds");
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->isVisible()); // nothing loaded
    // The caption is set before loading, and the title shows it unmarked until an edit enables
    // Save.
    form->SetCaption("Pellinor - '/s.sh'");
    form->LoadText("#!/bin/sh\necho hi\n");
    form->SetEditable(true);
    EXPECT_EQ(form->windowTitle(), QString("Pellinor - '/s.sh'"));
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QString("LF"));

    // Typing marks the title; the end of a save (Save disabled) takes the mark off.
    Type(*form, "x");
    EXPECT_EQ(form->windowTitle(), QString("*Pellinor - '/s.sh'"));
    EXPECT_EQ(form->windowHandle()->title(), QString("*Pellinor - '/s.sh'"));
    // The undo brings the text back to the loaded file, and disabling Save by hand stands in for
    // the end of a save.
    form->SynEdit1->undo();
    form->actSave->setEnabled(false);
    EXPECT_EQ(form->windowTitle(), QString("Pellinor - '/s.sh'"));

    // The status bar's button offers the three line ends; picking CR LF is an edit.
    auto pick = [&](const QString& caption) {
        QString offered;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions()) {
                offered += (offered.isEmpty() ? "" : "|") + a->text() + (a->isChecked() ? "*" : "");
                if (a->text() == caption) menu->setActiveAction(a);
            }
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::mouseClick(status, Qt::LeftButton);
        return offered;
    };
    EXPECT_EQ(pick("CR LF"), QString("LF*|CR LF|CR"));
    EXPECT_EQ(status->text(), QString("CR LF"));
    EXPECT_TRUE(form->actLineEndCrLf->isChecked());
    EXPECT_TRUE(form->actSave->isEnabled());
    EXPECT_EQ(form->windowTitle(), QString("*Pellinor - '/s.sh'"));
    // Choosing a line end rewrites every line end in the bytes to be saved.
    EXPECT_EQ(form->FileBytes(), QByteArray("#!/bin/sh\r\necho hi\r\n"));

    // The menu's entries do the same; back at LF the file's own bytes are written.
    form->actLineEndCr->trigger();
    EXPECT_EQ(status->text(), QString("CR"));
    EXPECT_EQ(form->FileBytes(), QByteArray("#!/bin/sh\recho hi\r"));
    EXPECT_EQ(pick("LF"), QString("LF|CR LF|CR*"));
    EXPECT_EQ(form->FileBytes(), QByteArray("#!/bin/sh\necho hi\n"));

    // A new file shows its own line ends and is unmarked.
    form->actSave->setEnabled(false);
    // Loading resets the chosen line end to the new file's own and checks the matching menu entry.
    form->LoadText("dos\r\n");
    EXPECT_EQ(status->text(), QString("CR LF"));
    EXPECT_TRUE(form->actLineEndCrLf->isChecked());
    EXPECT_EQ(form->windowTitle(), QString("Pellinor - '/s.sh'"));
}

// UTF-8 files stay UTF-8 with their BOM; others are read in the connection's encoding when
// they decode in it, else Latin-1. Unedited, the file's own bytes are what a save writes;
// edited, the text in the same encoding, with the file's line ends.
TEST_F(EditorWindow, FilesKeepTheirEncoding) {
    // This second scripted prompt answers this window. With two instances live, the fixture's own
    // one no longer catches this window's prompts.
    auto form = Make();
    form->SetEditable(true);
    TScriptedPrompts prompts;
    prompts.Answer(form.get());
    const struct {
        QByteArray File;
        std::string Connection;
        QString Text, Caption;
        QByteArray Edited; // after typing "ж" at the start
    } cases[] = {
        {"caf\xC3\xA9\n", "", "café\n", "UTF-8",
         "\xD0\xB6"
         "caf\xC3\xA9\n"},
        {"\xEF\xBB\xBF"
         "a\n",
         "KOI8-R", "a\n", "UTF-8 BOM",
         "\xEF\xBB\xBF\xD0\xB6"
         "a\n"},
        {"\xF0\xD2\xC9\n", "KOI8-R", "При\n", "KOI8-R", "\xD6\xF0\xD2\xC9\n"},
        {"\xC4\xE3\n", "GBK", "你\n", "GBK", "\xA7\xD8\xC4\xE3\n"}, // ж is in GBK too
        {"\xC4\xE3\x81\n",
         "GBK",
         QString::fromLatin1("\xC4\xE3\x81\n"),
         "ISO-8859-1",
         {}},                                          // a cut GBK character: Latin-1
        {"caf\xE9\n", "", "café\n", "ISO-8859-1", {}}, // started by hand
    };
    // Each case checks the decoded text, the encoding caption and the unedited bytes. One inserted
    // ж then either encodes or gives exactly one error, and undo must give back the exact original
    // bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        form->LoadText(c.File, c.Connection);
        EXPECT_EQ(form->SynEdit1->text(), c.Text);
        EXPECT_EQ(form->statusBar()->findChild<QLabel*>("StatusEncoding")->text(), c.Caption);
        EXPECT_EQ(form->FileBytes(), c.File); // unedited: as it was, LF and all
        form->SynEdit1->setCursorPosition(0, 0);
        form->SynEdit1->insert("ж"); // keyClicks types ASCII only
        const std::optional<QByteArray> saved = form->FileBytes();
        if (c.Edited.isEmpty()) { // Latin-1 has no ж
            EXPECT_FALSE(saved);
            EXPECT_EQ(prompts.Count("error:The text holds characters that ISO-8859-1 cannot "
                                    "store. Remove them or reopen the file in another encoding."),
                      1u);
            // Cleared so the next case counts only its own prompts.
            prompts.Asked.clear();
        } else {
            EXPECT_EQ(saved, c.Edited);
        }
        form->SynEdit1->undo(); // back where it was loaded: the file's bytes again
        EXPECT_EQ(form->FileBytes(), c.File);
    }
}

TEST_F(EditorWindow, ReopenWithEncoding) {
    auto form = Make();
    TScriptedPrompts prompts;
    prompts.Answer(form.get());
    QMenu* reopen = nullptr;
    for (QMenu* m : form->menuBar()->findChildren<QMenu*>())
        if (m->title() == "Reopen with encoding") reopen = m;
    ASSERT_NE(reopen, nullptr);
    EXPECT_FALSE(reopen->isEnabled()); // nothing loaded yet
    // The submenu offers one entry per encoding in AvailableEncodings().
    ASSERT_EQ(reopen->actions().size(), qsizetype(AvailableEncodings().size()));
    // choose triggers the entry with the given text, and a missing entry fails the test.
    auto choose = [&](const QString& name) {
        for (QAction* a : reopen->actions())
            if (a->text() == name) return a->trigger();
        ADD_FAILURE() << name.toStdString();
    };

    form->SetEditable(true);
    const QByteArray koi8 = "\xF0\xD2\xC9\xD7\xC5\xD4";
    form->LoadText(koi8); // started by hand: Latin-1
    EXPECT_TRUE(reopen->isEnabled());
    // Reopening decodes the loaded bytes anew, so the same six bytes now read as Cyrillic text.
    choose("KOI8-R");
    EXPECT_EQ(form->SynEdit1->text(), "Привет");
    EXPECT_EQ(form->FileFormat().Encoding, "KOI8-R");
    // Not UTF-8: said so, and the text stays.
    choose("UTF-8");
    EXPECT_EQ(prompts.Count("error:The file cannot be read as UTF-8."), 1u);
    EXPECT_EQ(form->SynEdit1->text(), "Привет");
    // Edits go only when the user agrees.
    QTest::keyClicks(form->SynEdit1, "x");
    // Answers feed the question asked before an edit would be dropped. No leaves the encoding as
    // it was, and Yes reopens.
    prompts.Answers = {QMessageBox::No};
    choose("ISO-8859-5");
    EXPECT_EQ(form->FileFormat().Encoding, "KOI8-R");
    prompts.Answers = {QMessageBox::Yes};
    choose("ISO-8859-5");
    EXPECT_EQ(form->FileFormat().Encoding, "ISO-8859-5");
    EXPECT_EQ(form->FileBytes(), koi8); // unedited in its new encoding: the same bytes
}

TEST_F(EditorWindow, TypingRules) {
    auto form = Make();
    // An empty load gives LF line ends, so the typed lines below come back joined by plain \n.
    form->LoadText("");
    form->SetEditable(true);
    form->SynEdit1->setFocus();
    Type(*form, "if x   ");
    QTest::keyClick(form->SynEdit1, Qt::Key_Return); // trailing blanks go
    QTest::keyClick(form->SynEdit1, Qt::Key_Tab);    // a tab becomes four spaces
    Type(*form, "y");
    QTest::keyClick(form->SynEdit1, Qt::Key_Return); // the indentation is kept
    Type(*form, "z");
    EXPECT_EQ(form->TextWithLineEnds(), QByteArray("if x\n    y\n    z"));

    // Backspace in the indentation removes a whole step.
    QTest::keyClick(form->SynEdit1, Qt::Key_Home);
    QTest::keyClick(form->SynEdit1, Qt::Key_Home);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(form->SynEdit1, Qt::Key_Right);
    // The cursor stands right after the four-space indentation of the last line, and one Backspace
    // there removes all four spaces.
    QTest::keyClick(form->SynEdit1, Qt::Key_Backspace);
    EXPECT_EQ(form->TextWithLineEnds(), QByteArray("if x\n    y\nz"));

    // End stops behind the last non-blank first, then at the line's end.
    form->LoadText("ab   \n");
    form->SynEdit1->setCursorPosition(0, 0);
    // From column 0 of "ab   ", the first End stops at index 2 after "b", and the second at index
    // 5, the end of the line.
    int line, index;
    QTest::keyClick(form->SynEdit1, Qt::Key_End);
    form->SynEdit1->getCursorPosition(&line, &index);
    EXPECT_EQ(index, 2);
    QTest::keyClick(form->SynEdit1, Qt::Key_End);
    form->SynEdit1->getCursorPosition(&line, &index);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(form->SynEdit1->tabWidth(), 4);
    EXPECT_EQ(form->SynEdit1->edgeMode(), QsciScintilla::EdgeNone);
    // The remaining checks cover the editor setup: a tab width of 4, no long-line edge marker, and
    // a margin 0 wide enough to show line numbers.
    EXPECT_GT(form->SynEdit1->marginWidth(0), 0); // line numbers
}

// ProgressBar1 must stay a child of StatusPanel2 and fill its whole rect at each window size.
// processEvents lets the layouts settle after every resize before the geometry is read.
TEST_F(EditorWindow, ProgressBarStaysInsidePanelTwo) {
    auto form = Make();
    form->show();
    EXPECT_EQ(form->StatusText(1), QString("File Transfer Progress:"));
    for (QSize size : {QSize(900, 500), QSize(400, 300), QSize(1200, 700)}) {
        form->resize(size);
        QApplication::processEvents();
        const QRect panel = form->StatusPanel2->rect();
        const QRect bar = form->ProgressBar1->geometry();
        EXPECT_TRUE(panel.contains(bar)) << size.width();
        EXPECT_EQ(bar.size(), panel.size());
        EXPECT_EQ(form->ProgressBar1->parentWidget(), form->StatusPanel2);
    }
}

// Saves a picture of the window where the caller asked for one (KORVANE_SHOT_DIR).
void MaybeSave(QWidget& w, const char* name) {
    // Without KORVANE_SHOT_DIR nothing is shown or saved. The file name carries the device pixel
    // ratio, for example pellinor-light-x1.png at ratio 1.
    const char* dir = std::getenv("KORVANE_SHOT_DIR");
    if (dir == nullptr) return;
    w.show();
    QApplication::processEvents();
    w.grab().save(QString("%1/pellinor-%2-x%3.png").arg(dir, name).arg(w.devicePixelRatioF()));
}

TEST_F(EditorWindow, ProgressTextsAreWholeAtAnyFontOrShortenedWithATooltip) {
    const QFont old = QApplication::font();
    // The application font is changed before each window is built, so its labels start at that
    // size. The 900-pixel width leaves room for each progress text in full, with no tooltip.
    for (int points : {9, 11, 16}) {
        QFont font = old;
        font.setPointSize(points);
        QApplication::setFont(font);
        auto form = Make();
        form->resize(900, 500); // room for all panels: nothing needs shortening
        form->show();
        QApplication::processEvents();
        QLabel* label = form->StatusPanel1;
        for (const QString& text :
             {QString("File Transfer Progress:"), QString("File Transfer Progress: 100%"),
              QString("File Transfer Progress: Completed!")}) {
            form->SetStatusText(1, text);
            EXPECT_EQ(label->text(), text) << points;
            EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(text))
                << points << " " << text.toStdString();
            EXPECT_TRUE(label->toolTip().isEmpty());
        }
    }
    // With the font restored, texts longer than their panels are shortened. Each label shows a
    // shorter text that fits its contents rect, while the tooltip and StatusText keep the full
    // text.
    QApplication::setFont(old);
    auto form = Make();
    EXPECT_EQ(form->StatusText(1), QString("File Transfer Progress:"));
    const QString error = "Error: the server closed the connection while the file was written";
    form->SetStatusText(0, error + error);
    form->SetStatusText(1, error);
    for (int panel : {0, 1}) {
        QLabel* label = panel == 0 ? form->StatusPanel0 : form->StatusPanel1;
        EXPECT_NE(label->text(), form->StatusText(panel));
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                  label->contentsRect().width());
        EXPECT_EQ(label->toolTip(), form->StatusText(panel));
    }
    EXPECT_EQ(form->StatusText(1), error);
}

// As the window narrows the connection text gives way first; the progress caption and
// bar keep room beside each other at every width the window allows, a caption that no
// longer fits keeps its changing end (the percentage) and carries its whole text as
// tooltip.
TEST_F(EditorWindow, NarrowWindowKeepsProgressCaptionAndBar) {
    auto form = Make();
    form->show();
    form->SetStatusText(0, "Connected to files.example.org");
    for (int width : {900, 430, 300}) {
        form->resize(width, 300);
        QApplication::processEvents();
        // The window cannot shrink below its minimum size hint, so the width is checked against
        // that hint where it is larger than the request.
        EXPECT_LE(form->width(), std::max(width, form->minimumSizeHint().width())) << width;
        const QRect bar = form->statusBar()->rect();
        const QRect caption = form->StatusPanel1->geometry();
        const QRect progress = form->StatusPanel2->geometry();
        EXPECT_TRUE(bar.contains(caption)) << width;
        EXPECT_TRUE(bar.contains(progress)) << width;
        // The caption must end left of the progress panel, so the two never overlap, and the bar
        // keeps at least 50 pixels at every width.
        EXPECT_LT(caption.right(), progress.left()) << width;
        EXPECT_GE(form->ProgressBar1->width(), 50) << width;
        for (const QString& text : {QString("File Transfer Progress: 45%"),
                                    QString("File Transfer Progress: Completed!")}) {
            form->SetStatusText(1, text);
            QLabel* label = form->StatusPanel1;
            const QString shown = label->text();
            EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width())
                << width << " " << shown.toStdString();
            if (shown == text) {
                EXPECT_TRUE(label->toolTip().isEmpty()) << width;
            } else {
                EXPECT_EQ(label->toolTip(), text) << width;
                // A shortened caption keeps its end: after dropping its first character, the
                // ellipsis, the rest must end the full text.
                EXPECT_TRUE(text.endsWith(shown.mid(1))) << width << " " << shown.toStdString();
                EXPECT_GE(shown.size(), 5) << width; // at least "…45%" or "…ted!"
            }
            EXPECT_EQ(form->StatusText(1), text);
        }
        // At the widest size nothing is shortened, and the connection text panel stands visible
        // left of the caption.
        if (width == 900) {
            EXPECT_EQ(form->StatusPanel1->text(), form->StatusText(1));
            EXPECT_EQ(form->StatusPanel0->text(), form->StatusText(0));
            EXPECT_TRUE(form->StatusPanel0->isVisible());
            EXPECT_LT(form->StatusPanel0->geometry().right(), caption.left());
        }
        MaybeSave(*form, qPrintable(QString("status-%1").arg(width)));
    }
}

TEST_F(EditorWindow, ToolBarShowsItsOwnIconsAtOneSizeWithoutATheme) {
    // An unknown theme name leaves only the toolbar's own icons. Each of the 11 non-separator
    // buttons must render at the bar's icon size at ratio 1 with at least one pixel more than half
    // opaque.
    QIcon::setThemeName("korvane-no-such-theme");
    auto form = Make();
    auto* bar = form->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    const QSize size = bar->iconSize();
    int buttons = 0;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator()) continue;
        ++buttons;
        SCOPED_TRACE(a->iconText().toStdString());
        const QImage image = a->icon().pixmap(size, 1.0).toImage();
        ASSERT_EQ(image.size(), size);
        EXPECT_EQ(a->icon().actualSize(size), size);
        bool ink = false;
        for (int y = 0; y < image.height() && !ink; ++y)
            for (int x = 0; x < image.width() && !ink; ++x)
                ink = qAlpha(image.pixel(x, y)) > 128;
        EXPECT_TRUE(ink);
    }
    EXPECT_EQ(buttons, 11);
    MaybeSave(*form, "light");
    // The window's own palette decides, not a colour of its own: dark stays dark.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    const QPalette old = QApplication::palette();
    QApplication::setPalette(dark);
    auto darkForm = Make();
    // The status bar, its caption panel and the toolbar must take their background from the
    // application palette.
    for (QWidget* w : std::initializer_list<QWidget*>{darkForm->statusBar(), darkForm->StatusPanel1,
                                                      darkForm->findChild<QToolBar*>()})
        EXPECT_EQ(w->palette().color(w->backgroundRole()), dark.color(w->backgroundRole()));
    // The line number gutter too (Scintilla keeps colours as 0xBBGGRR).
    const long gutter = darkForm->SynEdit1->SendScintilla(QsciScintilla::SCI_STYLEGETBACK,
                                                          QsciScintilla::STYLE_LINENUMBER);
    const QColor window = dark.color(QPalette::Window);
    // The window colour is packed with red in the low byte, green shifted by 8 and blue shifted by
    // 16 to match Scintilla's order.
    EXPECT_EQ(gutter, window.red() | (window.green() << 8) | (window.blue() << 16));
    MaybeSave(*darkForm, "dark");
    QApplication::setPalette(old);
}

} // namespace
} // namespace korvane
