// Qt's buttons and modifiers as the input encoder names them.
#pragma once

#include "terminal/InputEncoder.h"

#include <Qt>

namespace korvane {

inline TMouseButton ButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return TMouseButton::Left;
    case Qt::MiddleButton:
        return TMouseButton::Middle;
    case Qt::RightButton:
        return TMouseButton::Right;
    default:
        return TMouseButton::None;
    }
}

// The button a drag holds: the lowest one, as xterm reports it.
inline TMouseButton HeldButton(Qt::MouseButtons buttons) {
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton})
        if (buttons & b) return ButtonOf(b);
    return TMouseButton::None;
}

inline TKeyModifiers ModifiersOf(Qt::KeyboardModifiers mods) {
    return {mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::AltModifier),
            mods.testFlag(Qt::ControlModifier)};
}

} // namespace korvane
