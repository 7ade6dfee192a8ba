// The font dialog of the font command.
#include "halv80/gui/dlg_font.h"

#include "halv80/engine/cmd_core.h"
#include "halv80/gui/win_cells.h"
#include "platform/host/host_text.h"

namespace {

std::string font_dialog_title() {
  // The static is converted once, on the first call, and the same text is returned on every later
  // call.
  static const std::string japanese = host_utf8_to_cp932("ﾌｫﾝﾄの指定");
  // Cmd.LanguageJapanese is read on each call, so a change of language takes effect at the next
  // dialog that is made.
  return Cmd.LanguageJapanese ? japanese : std::string("Font");
}

}  // namespace

TFontDlg::TFontDlg(TWindow* parent, TChooseFontData& data)
    : TChooseFontDialog(parent, data, font_dialog_title()) {}

bool dlg_font_show(TWindow& parent, TMDIChild& active) {
  auto* window = dynamic_cast<TQNWindow*>(&active);
  // Only a character-cell window that has a font gets the dialog; any other child returns false
  // and shows nothing.
  if (!window || !window->font) return false;
  TChooseFontData data;
  data.flags = CF_SCREENFONTS | CF_FIXEDPITCHONLY | CF_INITTOLOGFONTSTRUCT | CF_SHOWHELP;
  // the window's font, as large as its characters are drawn
  data.logFont = window->font->LogFont();
  // The dialog starts at the drawn glyph height, without the internal leading; for example, a
  // 16-pixel cell with 2 of leading starts at 14.
  data.logFont.height = window->CellHeight() - window->font->Metrics().tmInternalLeading;
  data.logFont.width = window->CellWidth();
  TFontDlg dialog(&parent, data);
  // Any result other than 1 leaves the window's font as it was.
  if (dialog.Execute() != 1) return false;
  window->SetFont(data.logFont);
  return true;
}
