// The font dialog of the font command: the framework's font dialog, fixed-pitch
// faces only, with a Help button that the main frame answers, starting from
// the font of the window it is run for.
#pragma once

#include "platform/owl/owl_controls.h"

class TFontDlg : public TChooseFontDialog {
 public:
  // Titled "ﾌｫﾝﾄの指定" with Japanese texts, "Font" with English ones.
  TFontDlg(TWindow* parent, TChooseFontData& data);
};

// Runs the font dialog over `parent` for `active`, a character-cell window,
// starting from its font; on OK the window takes the chosen font. True when
// it did.
bool dlg_font_show(TWindow& parent, TMDIChild& active);
