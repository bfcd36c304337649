// Search and replace through the two dialogs and the driver, on a real
// editor control offscreen.
#include "pellinor/SearchReplace.h"

#include "EditorTestSupport.h"
#include "pellinor/EditorWindow.h"
#include "pellinor/SearchDialogs.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

namespace korvane {
namespace {

using testing::App;
using testing::TScriptedPrompts;

// Choices the scripted dialog is filled with, one field per setter in Answer; Replacement reaches
// only a replace dialog, and every field is set on each answer, so choices never carry over from
// an earlier Answer.
struct TDialogInput {
    QString Text;
    QString Replacement;
    bool FromCaret = false;
    bool Backwards = false;
    bool CaseSensitive = false;
    bool WholeWords = false;
    bool SelectedOnly = false;
    bool Regex = false;
};

// Each test gets a fresh editable form in its own temporary folder, so text, history and stored
// choices start empty; Prompts answers dialogs and records every message and sound the form
// raises.
class SearchReplace : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        Form = std::make_unique<TForm1>(Folder.Path());
        Form->SetEditable(true);
    }
    void TearDown() override { Form.reset(); }
    // The next dialog is confirmed with these choices.
    void Answer(const TDialogInput& in) {
        // The handler stays in place until the next assignment, so every dialog opened meanwhile
        // gets the same answer; `in` is captured by value because callers pass temporaries.
        // Returning true after accept() confirms the dialog, while later tests install handlers
        // that return false to cancel.
        Prompts.OnDialog = [this, in](QDialog& d) {
            auto& s = dynamic_cast<TTextSearchDialog&>(d);
            // Read before SetSearchText, so Offered records the history the dialog showed, and
            // RegexOffered the regex box as it opened, not the answer's own choices.
            Offered.push_back(s.cbSearchText->count());
            RegexOffered = s.cbRegularExpression->isChecked();
            s.SetSearchText(in.Text);
            s.SetSearchFromCursor(in.FromCaret);
            s.SetSearchBackwards(in.Backwards);
            s.SetSearchCaseSensitive(in.CaseSensitive);
            s.SetSearchWholeWords(in.WholeWords);
            s.SetSearchInSelection(in.SelectedOnly);
            s.SetSearchRegularExpression(in.Regex);
            // The pointer form of dynamic_cast yields null for the plain search dialog, which has
            // no replacement field.
            if (auto* r = dynamic_cast<TTextReplaceDialog*>(&s)) r->SetReplaceText(in.Replacement);
            s.accept();
            return true;
        };
    }
    void Load(const char* text) { Form->LoadText(text); }
    QString Text() const { return Form->SynEdit1->text(); }
    // Scintilla gives the start as the lower end, so a collapsed selection shows as an equal pair;
    // the texts here are ASCII, so byte positions equal character indexes.
    std::pair<int, int> Selection() const {
        long a = Form->SynEdit1->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
        long b = Form->SynEdit1->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
        return {static_cast<int>(a), static_cast<int>(b)};
    }
    // SCI_GOTOPOS also clears the selection, leaving an empty one at pos.
    void Caret(long pos) { Form->SynEdit1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, pos); }
    TSynSearchReplace& Driver() { return *Form->SearchReplace; }
    // Counts are cumulative over the test, so checks compare against the running total.
    size_t NotFound() const { return Prompts.Count("info:Korvane Editor:Text not found"); }

    test::TTempFolder Folder{"editor-search"};
    TScriptedPrompts Prompts;
    std::unique_ptr<TForm1> Form;
    std::vector<int> Offered;
    bool RegexOffered = false;
};

// In "one two one two one" the matches sit at 0, 8 and 16 and "two" at 4 and 12, so each expected
// pair is a match's start and start plus three.
TEST_F(SearchReplace, FirstSearchCoversTheWholeTextThenSearchNextContinues) {
    Load("one two one two one");
    Caret(19);
    Answer({.Text = "one"});
    Form->actSearch->trigger();
    EXPECT_EQ(Selection(), std::make_pair(0, 3)); // from the start, though the caret was at the end
    Form->actSearchNext->trigger();
    EXPECT_EQ(Selection(), std::make_pair(8, 11));
    Form->actSearchPrev->trigger();
    EXPECT_EQ(Selection(), std::make_pair(0, 3));
    Form->actSearchNext->trigger();
    Form->actSearchNext->trigger();
    EXPECT_EQ(Selection(), std::make_pair(16, 19));
    EXPECT_EQ(NotFound(), 0u);

    // Backwards with the whole scope starts at the end.
    Caret(0);
    // "two" last occurs at 12, which a backward search over the whole text reaches first from the
    // end.
    Answer({.Text = "two", .Backwards = true});
    Form->actSearch->trigger();
    EXPECT_EQ(Selection(), std::make_pair(12, 15));
    // From the caret.
    Caret(5);
    // The next "one" after position 5 starts at 8; the one at 0 lies behind the caret.
    Answer({.Text = "one", .FromCaret = true});
    Form->actSearch->trigger();
    EXPECT_EQ(Selection(), std::make_pair(8, 11));
}

// After "beta" at 6..10 nothing follows, so the next search fails and the selection collapses to
// its end, 10.
TEST_F(SearchReplace, FailedSearchSaysSoAndLeavesNoSelection) {
    Load("alpha beta");
    Answer({.Text = "beta"});
    Form->actSearch->trigger();
    EXPECT_EQ(Selection(), std::make_pair(6, 10));
    Form->actSearchNext->trigger();
    EXPECT_EQ(NotFound(), 1u);
    ASSERT_GE(Prompts.Asked.size(), 2u);
    EXPECT_EQ(Prompts.Asked[Prompts.Asked.size() - 2], "beep"); // the sound comes first
    EXPECT_EQ(testing::BoxShape(Prompts.Messages.back()), "Korvane Editor|information|OK");
    EXPECT_EQ(Selection(), std::make_pair(10, 10));
    // Backwards a failure collapses to the selection's start.
    Answer({.Text = "zeta", .Backwards = true});
    Form->SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETSEL, 2L, 5L);
    Form->actSearch->trigger();
    EXPECT_EQ(NotFound(), 2u);
    EXPECT_EQ(Selection(), std::make_pair(2, 2));
    // A pattern the engine cannot compile finds nothing and changes nothing.
    Answer({.Text = "(a", .Replacement = "b", .Regex = true});
    Form->actSearchReplace->trigger();
    EXPECT_EQ(NotFound(), 3u);
    EXPECT_EQ(Text(), QString("alpha beta"));
}

TEST_F(SearchReplace, HistoryMovesRepeatsToTheTopAndKeepsTenNewest) {
    Load("text");
    for (const char* t : {"a", "b", "a"}) {
        Answer({.Text = t});
        Form->actSearch->trigger();
    }
    EXPECT_EQ(Driver().State.SearchHistory, QString("a\r\nb"));
    // Eleven new texts push the list past ten: newest first, w10 down to w1 stay, while w0 and the
    // older "a" and "b" drop off.
    for (int i = 0; i < 11; ++i) {
        Answer({.Text = QString("w%1").arg(i)});
        Form->actSearch->trigger();
    }
    QStringList expected;
    for (int i = 10; i >= 1; --i)
        expected << QString("w%1").arg(i);
    EXPECT_EQ(Driver().State.SearchHistory, expected.join("\r\n"));
    Answer({.Text = "w10"});
    Form->actSearch->trigger();
    EXPECT_EQ(Offered.back(), 10); // the dialog offered exactly the ten
    EXPECT_EQ(Driver().State.SearchHistory, expected.join("\r\n")); // w10 already on top

    // The replacement history follows the same rule: r1 repeated moves to the top rather than
    // appearing twice.
    Answer({.Text = "x", .Replacement = "r1"});
    Form->actSearchReplace->trigger();
    Answer({.Text = "x", .Replacement = "r2"});
    Form->actSearchReplace->trigger();
    Answer({.Text = "x", .Replacement = "r1"});
    Form->actSearchReplace->trigger();
    EXPECT_EQ(Driver().State.ReplaceHistory, QString("r1\r\nr2"));
}

// Digits "1", "22" and "333" each become "#"; replace-all runs without confirming each match.
TEST_F(SearchReplace, ReplaceAllAtOnceWithTheChosenEngine) {
    Load("a1 b22 c333 a.c abc");
    Answer({.Text = "[0-9]+", .Replacement = "#", .Regex = true});
    Form->actSearchReplace->trigger();
    EXPECT_EQ(Text(), QString("a# b# c# a.c abc"));
    EXPECT_EQ(Prompts.Count("question:"), 0u);
    for (const auto& a : Prompts.Asked)
        EXPECT_NE(a.rfind("question", 0), 0u); // never asked
    Form->SynEdit1->undo();                    // one undo step
    EXPECT_EQ(Text(), QString("a1 b22 c333 a.c abc"));

    // The box starts clear again; confirming it so makes the plain engine current.
    Answer({.Text = "a.c"});
    Form->actSearch->trigger();
    EXPECT_FALSE(RegexOffered);
    EXPECT_FALSE(Driver().State.SearchRegex);
    // The text's "a.c" sits at 12..15, after "a1 b22 c333 ", with "abc" at 16..19 left as the only
    // other candidate.
    EXPECT_EQ(Selection(), std::make_pair(12, 15)); // the literal "a.c", not "a1 "... or "abc"
    Form->actSearchNext->trigger();
    EXPECT_EQ(NotFound(), 1u); // "abc" is no match for the plain text

    // Regular-expression replacement may use groups.
    Load("key=value");
    // The C++ literal holds \2=\1, swapping the two captured groups.
    Answer({.Text = "([a-z]+)=([a-z]+)", .Replacement = "\\2=\\1", .Regex = true});
    Form->actSearchReplace->trigger();
    EXPECT_EQ(Text(), QString("value=key"));
}

// Forward from caret 2 replaces the x at 2 and 4; backward from 2 only the one at 0. "x*" matches
// empty at all four positions of "aaa", giving "-a-a-a-", and a search resumes after inserted
// text, so "aa" is not matched again.
TEST_F(SearchReplace, ReplaceScopeAndEmptyMatches) {
    struct Case {
        const char* Text;
        TDialogInput In;
        long Caret;
        const char* Expected;
    };
    const Case cases[] = {
        {"x x x", {.Text = "x", .Replacement = "yy"}, 5, "yy yy yy"}, // whole scope
        {"x x x",
         {.Text = "x", .Replacement = "y", .FromCaret = true},
         2,
         "x y y"}, // from the caret on
        {"x x x",
         {.Text = "x", .Replacement = "y", .FromCaret = true, .Backwards = true},
         2,
         "y x x"},
        {"Ab ab AB", {.Text = "ab", .Replacement = "-", .CaseSensitive = true}, 0, "Ab - AB"},
        {"cat catalog cat",
         {.Text = "cat", .Replacement = "dog", .WholeWords = true},
         0,
         "dog catalog dog"},
        {"l1\nl2\nl3", {.Text = "^", .Replacement = "> ", .Regex = true}, 0, "> l1\n> l2\n> l3"},
        {"aaa", {.Text = "x*", .Replacement = "-", .Regex = true}, 0, "-a-a-a-"},
        {"aaa", {.Text = "a", .Replacement = "aa"}, 0, "aaaaaa"}, // no re-match
    };
    // The form, and with it the stored history and choices, persists across cases; only the text
    // and caret are reset each time.
    for (const Case& c : cases) {
        Load(c.Text);
        Caret(c.Caret);
        Answer(c.In);
        Form->actSearchReplace->trigger();
        EXPECT_EQ(Text(), QString(c.Expected)) << c.Text << " / " << c.In.Text.toStdString();
    }
}

TEST_F(SearchReplace, SelectedTextOnly) {
    Load("one one one one");
    // Positions 4..11 cover the second and third "one"; the first at 0 and the last at 12 lie
    // outside.
    Form->SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETSEL, 4L, 11L);
    Answer({.Text = "one", .Replacement = "1", .SelectedOnly = true});
    Form->actSearchReplace->trigger();
    EXPECT_EQ(Text(), QString("one 1 1 one"));

    Load("ab ab ab");
    // In "ab ab ab" the first "ab" at 0..2 is outside the selection 2..8, so the search lands on
    // the one at 3..5.
    Form->SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETSEL, 2L, 8L);
    Answer({.Text = "ab", .SelectedOnly = true});
    Form->actSearch->trigger();
    EXPECT_EQ(Selection(), std::make_pair(3, 5));
}

// Confirming with no text stores the checkboxes but runs no search: no prompt or sound, and the
// selection stays as set.
TEST_F(SearchReplace, ConfirmingAnEmptyTextStoresTheChoicesOnly) {
    Load("some text");
    Form->SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETSEL, 0L, 4L);
    Answer({.Text = "", .Backwards = true, .CaseSensitive = true, .WholeWords = true});
    Form->actSearch->trigger();
    EXPECT_TRUE(Driver().State.SearchCaseSensitive);
    EXPECT_TRUE(Driver().State.SearchBackwards);
    EXPECT_TRUE(Driver().State.SearchWholeWords);
    EXPECT_TRUE(Prompts.Asked.empty());
    EXPECT_EQ(Selection(), std::make_pair(0, 4));

    // A cancelled dialog changes nothing.
    Prompts.OnDialog = [](QDialog& d) {
        dynamic_cast<TTextSearchDialog&>(d).SetSearchText("other");
        return false;
    };
    Form->actSearch->trigger();
    EXPECT_EQ(Driver().State.LastSearchText, QString());
    EXPECT_TRUE(Driver().State.SearchBackwards);
}

TEST_F(SearchReplace, DialogsShowTheStoredChoices) {
    Load("abc");
    Answer({.Text = "b",
            .Replacement = "B",
            .FromCaret = true,
            .Backwards = true,
            .CaseSensitive = true,
            .WholeWords = false,
            .SelectedOnly = true,
            .Regex = true});
    // The first confirmation stores the choices; the handler below then inspects the dialog as it
    // reopens.
    Form->actSearchReplace->trigger();
    Prompts.OnDialog = [](QDialog& d) {
        auto& r = dynamic_cast<TTextReplaceDialog&>(d);
        EXPECT_EQ(r.windowTitle(), QString("Replace text"));
        EXPECT_EQ(r.SearchText(), QString("b"));
        EXPECT_EQ(r.ReplaceText(), QString("B"));
        EXPECT_TRUE(r.SearchFromCursor());
        EXPECT_TRUE(r.SearchBackwards());
        EXPECT_TRUE(r.SearchCaseSensitive());
        EXPECT_TRUE(r.SearchInSelection());
        // The regex box opens clear even though the stored answer had it checked, as with the
        // search dialog earlier.
        EXPECT_FALSE(r.SearchRegularExpression());
        return false;
    };
    Form->actSearchReplace->trigger();
    Prompts.OnDialog = [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QString("Search Text"));
        EXPECT_EQ(dynamic_cast<TTextReplaceDialog*>(&d), nullptr);
        return false;
    };
    Form->actSearch->trigger();
}

} // namespace
} // namespace korvane
