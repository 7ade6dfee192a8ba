// Version information and the About dialog. QNVer reads the string values of
// a module's version resource (product name, product version, legal
// copyright) under the language and code page of its first translation
// entry; TAboutDlg shows the program's three values, the emulator interface
// library's version and the interface driver's.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/owl/owl_controls.h"
#include "platform/owl/owl_window.h"

// A module's version resource: the first translation entry as the resource
// stores it (language in the low 16 bits, code page in the high 16 bits) and
// the string values by their query path ("\StringFileInfo\040904e4\ProductName").
struct VersionResource {
  u32 translation = 0;
  bool hasTranslation = true;
  std::map<std::string, std::string> values;  // CP932
};

// The module name of the program itself.
constexpr std::string_view kProgramModule = "WQQN80.EXE";
// The interface driver's file below the system folder.
constexpr std::string_view kDriverModule = "\\Drivers\\RZ7IF.SYS";

// Sets or (with none) removes the version resource of `module`. The program's
// own resource is made from its version texts the first time it is asked for.
void win_set_version_resource(std::string_view module, std::unique_ptr<VersionResource> resource);

class QNVer {
 public:
  explicit QNVer(std::string_view module);
  // Nonzero with `text` pointing at the value (valid while this object
  // lives), or 0 when there is no block or no such value.
  int GetProductName(const char*& text) const { return Get("ProductName", text); }
  int GetProductVersion(const char*& text) const { return Get("ProductVersion", text); }
  int GetLegalCopyright(const char*& text) const { return Get("LegalCopyright", text); }

  // The first translation entry, language in the upper 16 bits.
  u32 translation = 0;
  std::unique_ptr<VersionResource> block;  // none: no version information

 private:
  int Get(std::string_view name, const char*& text) const;
};

// The controls of the dialog by id.
constexpr u32 kAboutIcon = 65535;
constexpr u32 kAboutProductName = 100;
constexpr u32 kAboutVersion = 101;
constexpr u32 kAboutCopyright = 102;
constexpr u32 kAboutLibrary = 103;
constexpr u32 kAboutDriver = 104;
constexpr u32 kAboutOk = 1;
// The icon resource the dialog shows: the program's.
constexpr u32 kAboutIconResource = 100;

// Dialog 100: the program's icon, five centred texts and the default button
// "了解". Enter and the button's click end it with OK, Esc and the close box
// with Cancel; the button has the focus from the start.
class TAboutDlg : public TDialog {
 public:
  TAboutDlg(TWindow* parent, u32 resourceId);
  ~TAboutDlg() override;
  const ResponseEntry* Find(u32 message, u32 id) override;
  i64 DefWindowProc(OwlMessage& msg) override;
  void SetupWindow() override;
  // Runs the dialog modally, the OK button focused: kAboutOk or kIdCancel.
  int Execute();
  void CmOk();
  // The text of static control `id` (CP932).
  std::string ControlText(u32 id) const;

  TIconStatic* icon = nullptr;
  TButton* okButton = nullptr;

 private:
  std::map<u32, TStatic*> texts_;
};

// The library line: "RZ7BIOS.DLL ver %d.%d" of bits 4-7 and 0-3 of `word`.
std::string win_library_version_text(int word);
