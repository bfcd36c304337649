// The editor's main window: menus, tool bar, the editor control, the status
// bar with its progress bar, the font choice and pellinor.ini. The remote
// file cycle drives it from outside through its public members.
#pragma once

#include "pellinor/EditorSettings.h"
#include "pellinor/FileEncoding.h"
#include "pellinor/LineEnds.h"
#include "ui/ElidedLabel.h"

#include <QByteArray>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QActionGroup;
class QLabel;
class QToolButton;
class QMenu;
class QProgressBar;
class QsciScintilla;

namespace korvane {

class TSynSearchReplace;

// The caption of the editor's error boxes.
inline constexpr const char* kErrorCaption = "Error";

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // configFolder holds pellinor.ini.
    explicit TForm1(const std::string& configFolder, QWidget* parent = nullptr);
    ~TForm1() override;

    void GetSettings();
    void SaveSettings();

    // Shows a file's bytes as the editor's text without counting as an edit: UTF-8 when
    // they are, else in connectionEncoding ("" for none), else Latin-1. Its line ends
    // are taken as the ones to save with.
    void LoadText(const QByteArray& bytes, const std::string& connectionEncoding = {});
    // The editor's text with the file's line ends, as UTF-8; the last line ends only
    // when it does in the editor.
    QByteArray TextWithLineEnds() const;
    // What saving writes: the bytes as loaded while the text and its line ends are
    // unchanged, else TextWithLineEnds in the file's encoding; nullopt (and a message
    // shown) when the encoding cannot hold the text.
    std::optional<QByteArray> FileBytes();
    TLineEnd LineEnd() const { return LineEnds; }
    // The line ends to save with; another one than before is an edit.
    void SetLineEnd(TLineEnd end);
    // The window's title; a leading "*" is added while there are unsaved changes.
    void SetCaption(const QString& caption);
    // The loaded bytes shown again in another encoding; edits go (after asking).
    void ReopenWithEncoding(const std::string& encoding);
    const TFileText& FileFormat() const { return Format; }
    // Read-only until the file is downloaded.
    void SetEditable(bool on);
    void SetStatusText(int panel, const QString& text);
    QString StatusText(int panel) const;
    void ApplyEditorFont(const QFont& font);
    // The editor font's character height, as pellinor.ini keeps it (negated).
    int FontHeightPixels() const;
    void FontEdit1Execute();
    // The font dialog has no colour: the colour dialog sets the text's colour.
    void FontColor1Execute();

    // Asked before the window closes; returning false keeps it open.
    std::function<bool()> CloseQuery;
    // Closes as the window's close would, without CloseQuery: the session is ending.
    void CloseUnasked();
    // True during such a close: nobody was asked what to do with unsaved edits.
    bool ClosingUnasked() const { return Unasked; }

    QsciScintilla* SynEdit1;
    QProgressBar* ProgressBar1;
    TElidedLabel* StatusPanel0;  // connection texts
    TElidedLabel* StatusPanel1;  // "File Transfer Progress:"
    QWidget* StatusPanel2;       // holds the progress bar
    QLabel* StatusEncoding;      // the file's encoding
    QToolButton* StatusLineEnds; // the file's line ends; offers the LineEndsMenu
    QMenu* LineEndsMenu;         // "Line ends": LF, CR LF, CR
    QMenu* ReopenMenu;           // "Reopen with encoding", one entry per encoding
    QAction* actSave;
    QAction* EditCut1;
    QAction* EditCopy1;
    QAction* EditPaste1;
    QAction* EditSelectAll1;
    QAction* EditUndo1;
    QAction* actRedo;
    QAction* actSearch;
    QAction* actSearchNext;
    QAction* actSearchPrev;
    QAction* actSearchReplace;
    QAction* FontEdit1;
    QAction* FontColor1;
    QAction* actLineEndLf;
    QAction* actLineEndCrLf;
    QAction* actLineEndCr;
    std::unique_ptr<TSynSearchReplace> SearchReplace;
    TEditorSettings Settings;
    std::string SettingsPath;

signals:
    // The window is closing for good: local copies go before the settings are written.
    void Closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateMenusAndToolBar();
    void CreateStatusBar();
    void SetUpEditor();
    void SynEdit1Change();
    void UpdateEditActions();

    void ShowFileText(const TFileText& file);
    void ShowLineEnd();
    void UpdateTitle();

    QByteArray LoadedBytes;                 // the file as downloaded
    TFileText Format;                       // how LoadedBytes became the text
    TLineEnd LoadedLineEnds = TLineEnd::Lf; // those of LoadedBytes
    TLineEnd LineEnds = TLineEnd::Lf;       // those saving writes
    QString Caption;
    QFont ChosenFont;         // the font dialog starts on it
    bool LoadingText = false; // a load is not an edit
    bool Unasked = false;
};

} // namespace korvane
