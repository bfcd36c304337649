// What the terminal tells the host when asked, and the window titles the host set. Every
// answer is made of this terminal's own state; nothing the host sent is ever echoed, so a
// request cannot make the terminal type text at the shell.
#pragma once

#include "terminal/Buffer.h"
#include "terminal/Dispatch.h"
#include "terminal/HostColors.h"
#include "terminal/TerminalEvents.h"
#include "terminal/TerminalType.h"
#include "terminal/VT100Modes.h"
#include "terminal/VT100Rendition.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {

class TVT100Reports {
public:
    TVT100Reports(const TScreenBuffer& screen, const TVT100Modes& modes,
                  const TVT100Rendition& rendition)
        : Screen(screen), Modes(modes), Rendition(rendition) {}

    void SetType(TTerminalType type) { Type = type; }
    // Where answers go; none: queries go unanswered.
    void SetEvents(ITerminalEvents* events) { Events = events; }
    // The size of a cell in pixels, for the host's size queries; the owner knows it.
    void SetCellPixels(int width, int height) {
        CellWidth = width;
        CellHeight = height;
    }

    void Send(std::string_view reply) {
        if (Events) Events->Reply(reply);
    }
    // DA1, DA2, DSR, DECRQM and XTVERSION.
    void Answer(const TSequence& s);
    // CSI t (xterm type): sizes and the title stack.
    void WindowOps(const TSequence& s);
    // CSI ? u: the keyboard enhancement flags of the screen in use.
    void KeyboardFlags() {
        Send("\x1b[?" + std::to_string(Modes.Keyboard(Screen.OnAlternate()).Current()) + "u");
    }
    // DECRQSS (DCS $ q Pt ST) and XTGETTCAP (DCS + q Pt ST), xterm type.
    void SettingRequest(std::string_view payload);
    // The colour controls (OSC 4, 5, 10..19, 104, 105, 110..119; xterm type); false for
    // another control string.
    bool ColorControl(std::string_view payload);

    // The palette and default colours, the owner's with the host's changes over them.
    THostColors& Colors() { return HostColors; }
    const THostColors& Colors() const { return HostColors; }

    // OSC 0 and 2 name the window, 1 the icon; kept for the owner, never sent back.
    const std::string& Title() const { return WindowTitle; }
    void SetTitle(std::string title) {
        WindowTitle = std::move(title);
        ++TitlesSet;
    }
    // Grows with each change of the title, for the owner to tell.
    unsigned TitleChanges() const { return TitlesSet; }
    void SetIconName(std::string name) { IconName = std::move(name); }
    void ClearTitles() {
        WindowTitle.clear();
        ++TitlesSet;
        IconName.clear();
    }
    void ClearTitleStack() { TitleStack.clear(); }

private:
    int ModeReport(int mode, bool privateMode) const;
    void PushTitle(int which);
    void PopTitle(int which);

    const TScreenBuffer& Screen;
    const TVT100Modes& Modes;
    const TVT100Rendition& Rendition;
    TTerminalType Type = TTerminalType::VT100;
    ITerminalEvents* Events = nullptr;
    THostColors HostColors;
    int CellWidth = 8, CellHeight = 16;
    std::string WindowTitle, IconName;
    unsigned TitlesSet = 0;
    // Titles and icon names CSI 22 t pushed, oldest first.
    std::vector<std::pair<std::string, std::string>> TitleStack;
};

} // namespace korvane
