// QNVer and the About dialog.
#include "halv80/gui/win_about.h"

#include <algorithm>
#include <cstdio>

#include "halv80/engine/sup_host.h"
#include "halv80/gui/dlg_frame.h"
#include "halv80/version.h"
#include "platform/host/host_text.h"

namespace {

constexpr std::size_t kTextLimit = 255;

// The program's own version resource: Japanese (0x0411), code page 932.
constexpr u32 kProgramTranslation = (932u << 16) | 0x0411;

std::map<std::string, std::unique_ptr<VersionResource>>& Resources() {
  static std::map<std::string, std::unique_ptr<VersionResource>> r;
  return r;
}

std::string key_of(std::string_view module) {
  std::string k(module);
  std::transform(k.begin(), k.end(), k.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
  return k;
}

std::string query_path(u32 translation, std::string_view name) {
  char path[64];
  std::snprintf(path, sizeof path, "\\StringFileInfo\\%08lx\\", static_cast<unsigned long>(translation));
  return path + std::string(name);
}

const VersionResource* find_resource(std::string_view module) {
  auto& r = Resources();
  const std::string k = key_of(module);
  if (k == kProgramModule && !r.count(k)) {
    auto own = std::make_unique<VersionResource>();
    own->translation = kProgramTranslation;
    const u32 t = (kProgramTranslation & 0xFFFF) << 16 | kProgramTranslation >> 16;
    own->values[query_path(t, "ProductName")] = host_utf8_to_cp932(kProductName);
    own->values[query_path(t, "ProductVersion")] = host_utf8_to_cp932(kProductVersion);
    own->values[query_path(t, "LegalCopyright")] = host_utf8_to_cp932(kLegalCopyright);
    r[k] = std::move(own);
  }
  const auto it = r.find(k);
  return it == r.end() ? nullptr : it->second.get();
}

constexpr ResponseEntry kAboutTable[] = {
    EvCommand<&TAboutDlg::CmOk>(kAboutOk),
};

// The dialog's template is laid out in dialog units; one is a quarter of the
// font's average character width across and an eighth of its height down.
constexpr int kUnitX = 8;   // pixels per 4 horizontal units
constexpr int kUnitY = 16;  // pixels per 8 vertical units
constexpr TRect dialog_rect(int x, int y, int w, int h) {
  return TRect{x * kUnitX / 4, y * kUnitY / 8, (x + w) * kUnitX / 4, (y + h) * kUnitY / 8};
}
constexpr TSize kAboutSize{160 * kUnitX / 4, 110 * kUnitY / 8};

}  // namespace

void win_set_version_resource(std::string_view module, std::unique_ptr<VersionResource> resource) {
  if (resource) Resources()[key_of(module)] = std::move(resource);
  else Resources().erase(key_of(module));
}

std::string win_library_version_text(int word) {
  char text[32];
  std::snprintf(text, sizeof text, "RZ7BIOS.DLL ver %d.%d", (word >> 4) & 0x0F, word & 0x0F);
  return text;
}

QNVer::QNVer(std::string_view module) {
  const VersionResource* found = find_resource(module);
  if (!found || !found->hasTranslation) return;  // no block
  block = std::make_unique<VersionResource>(*found);
  // the resource keeps the language first: language to the upper half
  translation = (block->translation & 0xFFFF) << 16 | block->translation >> 16;
}

int QNVer::Get(std::string_view name, const char*& text) const {
  if (!block) return 0;
  const auto it = block->values.find(query_path(translation, name));
  if (it == block->values.end()) return 0;
  text = it->second.c_str();
  return 1;
}

TAboutDlg::TAboutDlg(TWindow* parent, u32) : TDialog(parent, host_utf8_to_cp932("QUENDARについて")) {
  icon = new TIconStatic(this, kAboutIcon, kAboutIconResource, dialog_rect(72, 4, 16, 14));
  const struct {
    u32 id;
    int y;
    const char* text;  // the template's text, until the dialog fills it
  } rows[] = {
      {kAboutProductName, 32, "プロダクト名"}, {kAboutCopyright, 44, "コピーライト"}, {kAboutVersion, 56, "バージョン"},
      {kAboutLibrary, 68, "DLLバージョン"},   {kAboutDriver, 80, "NT_DRIVERバージョン"},
  };
  for (const auto& r : rows) {
    auto* text = new TStatic(this, r.id, host_utf8_to_cp932(r.text), dialog_rect(8, r.y, 144, 8));
    text->SetCentred(true);
    texts_[r.id] = text;
  }
  okButton = new TButton(this, kAboutOk, host_utf8_to_cp932("了解"), dialog_rect(60, 92, 45, 14), true);
}

TAboutDlg::~TAboutDlg() = default;

const ResponseEntry* TAboutDlg::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kAboutTable, message, id)) return e;
  return TDialog::Find(message, id);
}

i64 TAboutDlg::DefWindowProc(OwlMessage& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
      // keys that reach the dialog itself: Enter is the default button, Esc Cancel
      if (msg.wParam == VK_RETURN) return SendMessage(WM_COMMAND, kAboutOk);
      if (msg.wParam == VK_ESCAPE) CloseWindow(kIdCancel);
      return 0;
    case WM_CLOSE:
      // Esc over the button and the close box
      CloseWindow(kIdCancel);
      return 0;
    default:
      return TDialog::DefWindowProc(msg);
  }
}

void TAboutDlg::SetupWindow() {
  TDialog::SetupWindow();
  const auto set = [this](u32 id, std::string_view text) { texts_[id]->SetText(text.substr(0, kTextLimit)); };
  {
    const QNVer program(kProgramModule);
    const char* text = nullptr;
    if (program.GetProductName(text)) set(kAboutProductName, text);
    if (program.GetProductVersion(text)) set(kAboutVersion, text);
    if (program.GetLegalCopyright(text)) set(kAboutCopyright, text);
  }
  set(kAboutLibrary, win_library_version_text(SupHost.LibraryVersion));
  // the driver's file; one without version information keeps the template text
  const QNVer driver(kDriverModule);
  const char* text = nullptr;
  if (driver.GetProductVersion(text)) set(kAboutDriver, std::string("RZ7IF.SYS Ver ") + text);
  const TRect r = GetWindowRect();
  MoveWindow(TRect{r.left, r.top, r.left + kAboutSize.cx, r.top + kAboutSize.cy}, false);
  CentreOnMainWindow(*this);
}

int TAboutDlg::Execute() {
  // made with its controls first, so that the button can take the keys
  Create();
  okButton->SetFocus();
  return TDialog::Execute();
}

std::string TAboutDlg::ControlText(u32 id) const {
  const auto it = texts_.find(id);
  return it == texts_.end() ? std::string() : it->second->GetText();
}

void TAboutDlg::CmOk() { CloseWindow(kAboutOk); }
