// The local window: the local variables of the function that holds the
// program counter, expandable like watch rows. The rows are the engine's
// local model's (symbols' fmt_rows.h), which also remembers the expansions
// and the view position of the last five functions shown; the window holds
// only its cursor and top line.
#pragma once

#include <string>
#include <string_view>

#include "halv80/gui/win_sub.h"

class TLocalWindow : public TSubWindow {
 public:
  TLocalWindow(TMDIClient& client, std::string_view title);
  ~TLocalWindow() override;
  const ResponseEntry* Find(u32 message, u32 id) override;
  std::string_view GetClassName() const override { return "LocalWindow"; }

  // The local model rebuilt for the function at the PC; it may move the top
  // line and the cursor to where they were last in that function.
  void RebuildLines() override;
  u16 LineText(u16 row, u32 line, std::string& buffer) override;
  // Enter, double click: expands or collapses the cursor row.
  void ItemAction(u32 keys, const TPoint& point) override;
  // Tab (Ctrl+I): inspect; Ctrl+W: watch.
  bool OnChar(u32 character) override;
  void OnF6() override { CmInspect(); }
  void OnF7() override { CmWatch(); }
  void OnF9() override { CmOffset(); }

  // 423: inspect the cursor row; 422: the cursor row as a watch.
  void CmInspect();
  void CmWatch();
  // 477: expand or collapse the cursor row.
  void CmExpand();
  // 476: the location of each variable before its row, or not.
  void CmOffset();
  void CeRows(TCommandEnabler& ce);
  void CeExpand(TCommandEnabler& ce);
  void CeOffset(TCommandEnabler& ce);

 private:
  std::string CursorText(bool expression) const;
};

TMDIChild* make_local_window(TMDICltNEW& client, u16 index, std::string_view title);
