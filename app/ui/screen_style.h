#pragma once
// The support screen's look: a light theme in the brand's blues, one
// stylesheet for every control, and the type families it prefers.

#include <QColor>
#include <QString>

#include "app/session/support_phase.h"

class QWidget;

namespace tolmira::screen_style {

inline constexpr int kHeaderHeight = 88;
inline constexpr int kCardMaxWidth = 672;

inline const QColor kHeaderStart{0x0B, 0x2A, 0x4F};
inline const QColor kHeaderMiddle{0x12, 0x4A, 0x85};
inline const QColor kHeaderEnd{0x14, 0x86, 0x9A};
inline const QColor kBrandBlue{0x1F, 0x63, 0xE0};
inline const QColor kFocusInk{0x0B, 0x2A, 0x4F};

// Applies the light palette, the fonts and the stylesheet to the screen's root.
void apply(QWidget* root);

// Names the look of the status card, one per kind of phase.
QString statusTone(SupportPhase phase, bool recovering);

}  // namespace tolmira::screen_style
