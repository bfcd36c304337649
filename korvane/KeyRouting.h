// Qt keys as the virtual-key codes of the key table, with the modifier state the main
// window's keyboard hook reads.
#pragma once

#include "terminal/InputEncoder.h"

#include <QKeySequence>
#include <QList>

class QKeyEvent;

namespace korvane {

struct TKeyStroke {
    int Vk = 0; // 0 when the key is not one the terminal sends a sequence for
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
    TKeyModifiers Modifiers() const { return {Shift, Alt, Ctrl}; }
};

TKeyStroke KeyStrokeOf(const QKeyEvent& event);

// The key event as the keyboard enhancement flags report it: stroke's special key when it
// has one, else the key's own code point (letters unshifted). Releases and auto-repeats
// are marked as such.
TKeyEvent KeyEventOf(const QKeyEvent& event, const TKeyStroke& stroke);

// Whether the key press is one of the shortcuts (single key combinations); the keypad's
// own flag does not count, so that Shift+Insert on the keypad matches too.
bool IsShortcutKey(const QKeyEvent& event, const QList<QKeySequence>& shortcuts);

// Ctrl+= (or Ctrl++, with or without Shift), Ctrl+- and Ctrl+0, on the main keys or the
// keypad: the current tab's font zoom, never the host's.
enum class TZoomKey { None, In, Out, Reset };
TZoomKey ZoomKeyOf(const QKeyEvent& event);

} // namespace korvane
