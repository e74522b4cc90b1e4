#pragma once

class QApplication;

namespace Theme {
// The look of the whole program: the toolkit's Fusion style, a light grey page background, the one
// supported locale (English, United States) for the toolkit's own texts, and a font that is really installed.
void apply(QApplication &app);
} // namespace Theme
