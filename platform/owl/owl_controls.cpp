// Dialog controls over Qt widgets. The control object holds the state (texts,
// check state, list entries, selection); the widget shows it and reports what
// the user does, which goes through the same calls a test makes.
#include "platform/owl/owl_controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QSignalBlocker>
#include <QStringListModel>
#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "platform/host/host_file.h"
#include "platform/host/host_text.h"
#include "platform/owl/owl_qt.h"

namespace {

// A list widget that hands its keys to the list box object.
class OwlListWidget : public QListWidget {
 public:
  OwlListWidget(TListBox* owner, QWidget* parent) : QListWidget(parent), owner_(owner) {}
  TListBox* owner_;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const u32 vk = owl_virtual_key(e->key(), e->modifiers());
    if (owner_ && vk && owner_->KeyDown(vk, ctrl)) {
      e->accept();
      return;
    }
    // keys the list does not use go on to the dialog, Esc among them
    if (owner_ && vk) {
      e->ignore();
      return;
    }
    QListWidget::keyPressEvent(e);
  }
};

// A combo box's edit field cut to the text limit.
int edit_chars(int limit) { return limit > 1 ? limit - 1 : 32767; }

std::string cut(std::string_view text, int limit) {
  return std::string(host_cp932_cut(text, std::size_t(edit_chars(limit))));
}

}  // namespace

// ---------------------------------------------------------------- TControl

TControl::TControl(TWindow* parent, u32 id, std::string_view text, const TRect& rect)
    : TWindow(parent), text_(text), rect_(rect) {
  SetId(id);
}

void TControl::SetText(std::string_view cp932) { text_ = std::string(cp932); }

std::string TControl::GetText() const { return text_; }

void TControl::EnableWindow(bool enable) {
  enabled_ = enable;
  if (Qt() && Qt()->outer) Qt()->outer->setEnabled(enable);
}

bool TControl::IsWindowEnabled() const { return enabled_; }

void TControl::Place(QWidget* widget) {
  qt_->outer = widget;
  widget->setGeometry(rect_.left, rect_.top, rect_.Width(), rect_.Height());
  widget->setEnabled(enabled_);
}

// ---------------------------------------------------------------- TStatic

void TStatic::SetText(std::string_view cp932) {
  TControl::SetText(cp932);
  if (auto* label = Qt() ? qobject_cast<QLabel*>(Qt()->outer.data()) : nullptr) label->setText(owl_qstring(text_));
}

void TStatic::CreateQt() {
  QWidget* host = Parent() && Parent()->Qt() ? Parent()->Qt()->ChildParent() : nullptr;
  auto* label = new QLabel(owl_qstring(text_), host);
  label->setWordWrap(!centred_);
  label->setAlignment(centred_ ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
  if (sunken_) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Place(label);
  // the buddy is made before its label, so its widget exists here
  if (buddy_ && buddy_->Qt() && buddy_->Qt()->outer) label->setBuddy(buddy_->Qt()->outer);
}

// ---------------------------------------------------------------- TIconStatic

TIconStatic::TIconStatic(TWindow* parent, u32 id, u32 iconResource, const TRect& rect)
    : TControl(parent, id, {}, rect), icon_(iconResource) {}

void TIconStatic::CreateQt() {
  QWidget* host = Parent() && Parent()->Qt() ? Parent()->Qt()->ChildParent() : nullptr;
  auto* label = new QLabel(host);
  const int side = std::min(rect_.Width(), rect_.Height());
  label->setPixmap(owl_application_icon().pixmap(side, side));
  label->setAlignment(Qt::AlignCenter);
  Place(label);
}

// ---------------------------------------------------------------- TButton

TButton::TButton(TWindow* parent, u32 id, std::string_view text, const TRect& rect, bool isDefault)
    : TControl(parent, id, text, rect), default_(isDefault) {}

void TButton::SetText(std::string_view cp932) {
  TControl::SetText(cp932);
  if (auto* b = Qt() ? qobject_cast<QPushButton*>(Qt()->outer.data()) : nullptr) b->setText(owl_qstring(text_));
}

void TButton::Click() {
  if (enabled_ && Parent()) Parent()->SendMessage(WM_COMMAND, GetId());
}

void TButton::CreateQt() {
  QWidget* host = Parent() && Parent()->Qt() ? Parent()->Qt()->ChildParent() : nullptr;
  auto* b = new QPushButton(owl_qstring(text_), host);
  b->setDefault(default_);
  b->setAutoDefault(false);
  QObject::connect(b, &QPushButton::clicked, b, [this] { Click(); });
  Place(b);
}

// ---------------------------------------------------------------- TCheckBox, TRadioButton

void TCheckBox::SetCheck(int state) {
  check_ = state ? BF_CHECKED : BF_UNCHECKED;
  if (auto* b = Qt() ? qobject_cast<QAbstractButton*>(Qt()->outer.data()) : nullptr) {
    const QSignalBlocker quiet(b);
    b->setChecked(check_ == BF_CHECKED);
  }
}

void TCheckBox::Click() {
  if (!enabled_) return;
  SetCheck(check_ == BF_CHECKED ? BF_UNCHECKED : BF_CHECKED);
  if (Parent()) Parent()->SendMessage(WM_COMMAND, GetId());
}

void TCheckBox::CreateQt() {
  QWidget* host = Parent() && Parent()->Qt() ? Parent()->Qt()->ChildParent() : nullptr;
  Wire(new QCheckBox(owl_qstring(text_), host));
}

void TCheckBox::Wire(QAbstractButton* b) {
  b->setChecked(check_ == BF_CHECKED);
  // the object decides the state; the widget only reports the click
  QObject::connect(b, &QAbstractButton::clicked, b, [this, b] {
    {
      const QSignalBlocker quiet(b);
      b->setChecked(check_ == BF_CHECKED);
    }
    Click();
  });
  Place(b);
}

void TRadioButton::Click() {
  if (!enabled_) return;
  SetCheck(BF_CHECKED);
  if (Parent()) Parent()->SendMessage(WM_COMMAND, GetId());
}

void TRadioButton::CreateQt() {
  QWidget* host = Parent() && Parent()->Qt() ? Parent()->Qt()->ChildParent() : nullptr;
  auto* b = new QRadioButton(owl_qstring(text_), host);
  b->setAutoExclusive(false);  // the dialog keeps its groups
  Wire(b);
}

void TGroupBox::CreateQt() {
  QWidget* host = Parent() && Parent()->Qt() ? Parent()->Qt()->ChildParent() : nullptr;
  auto* g = new QGroupBox(owl_qstring(text_), host);
  Place(g);
  g->lower();  // under the controls it frames
}

// ---------------------------------------------------------------- TComboBox

TComboBox::TComboBox(TWindow* parent, u32 id, const TRect& rect, int textLimit)
    : TControl(parent, id, {}, rect), limit_(textLimit) {}

void TComboBox::SetText(std::string_view cp932) {
  text_ = cut(cp932, limit_);
  selStart_ = selEnd_ = int(owl_qstring(text_).size());
  if (auto* c = Qt() ? qobject_cast<QComboBox*>(Qt()->outer.data()) : nullptr) {
    const QSignalBlocker quiet(c);
    c->setEditText(owl_qstring(text_));
  }
}

void TComboBox::SetEditSel(int start, int end) {
  auto* c = Qt() ? qobject_cast<QComboBox*>(Qt()->outer.data()) : nullptr;
  const int length = int(c ? c->currentText().size() : owl_qstring(text_).size());
  selStart_ = std::clamp(start, 0, length);
  selEnd_ = std::clamp(end, selStart_, length);
  if (!c || !c->lineEdit()) return;
  if (selEnd_ > selStart_)
    c->lineEdit()->setSelection(selStart_, selEnd_ - selStart_);
  else
    c->lineEdit()->setCursorPosition(selStart_);
}

int TComboBox::EditSelStart() const {
  auto* c = Qt() ? qobject_cast<QComboBox*>(Qt()->outer.data()) : nullptr;
  if (!c || !c->lineEdit()) return selStart_;
  const QLineEdit* e = c->lineEdit();
  return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}

int TComboBox::EditSelEnd() const {
  auto* c = Qt() ? qobject_cast<QComboBox*>(Qt()->outer.data()) : nullptr;
  if (!c || !c->lineEdit()) return selEnd_;
  const QLineEdit* e = c->lineEdit();
  return e->hasSelectedText() ? e->selectionEnd() : e->cursorPosition();
}

std::string TComboBox::GetText() const {
  if (auto* c = Qt() ? qobject_cast<QComboBox*>(Qt()->outer.data()) : nullptr) return cut(owl_cp932(c->currentText()), limit_);
  return text_;
}

std::string TComboBox::GetString(int index) const {
  return index >= 0 && index < GetCount() ? items_[std::size_t(index)] : std::string();
}

void TComboBox::AddString(std::string_view cp932) { InsertString(cp932, GetCount()); }

void TComboBox::InsertString(std::string_view cp932, int index) {
  index = std::clamp(index, 0, GetCount());
  items_.insert(items_.begin() + index, std::string(cp932));
  Refill();
}

void TComboBox::DeleteString(int index) {
  if (index < 0 || index >= GetCount()) return;
  items_.erase(items_.begin() + index);
  Refill();
}

void TComboBox::ClearList() {
  items_.clear();
  Refill();
}

void TComboBox::SetItems(const std::vector<std::string>& items) {
  items_ = items;
  Refill();
}

void TComboBox::Enter() {
  if (Parent()) Parent()->SendMessage(WM_COMMAND, 1);
}

void TComboBox::Refill() {
  auto* c = Qt() ? qobject_cast<QComboBox*>(Qt()->outer.data()) : nullptr;
  if (!c) return;
  const QSignalBlocker quiet(c);
  const QString edit = c->currentText();
  c->clear();
  for (const std::string& s : items_) c->addItem(owl_qstring(s));
  c->setEditText(edit);
}

namespace {

// Return or Enter in a combo box's edit field: the parent's OK, once. The key
// goes no further: the combo box and the dialog would each take it again.
class ComboEnterFilter : public QObject {
 public:
  ComboEnterFilter(TComboBox* owner, QObject* parent) : QObject(parent), owner_(owner) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    owner_->Enter();
    return true;
  }

 private:
  TComboBox* owner_;
};

}  // namespace

void TComboBox::CreateQt() {
  QWidget* host = Parent() && Parent()->Qt() ? Parent()->Qt()->ChildParent() : nullptr;
  auto* c = new QComboBox(host);
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);  // the dialog keeps the history
  c->lineEdit()->setMaxLength(edit_chars(limit_));
  for (const std::string& s : items_) c->addItem(owl_qstring(s));
  c->setEditText(owl_qstring(text_));
  if (selEnd_ > selStart_)
    c->lineEdit()->setSelection(selStart_, selEnd_ - selStart_);
  else
    c->lineEdit()->setCursorPosition(selStart_);
  c->lineEdit()->installEventFilter(new ComboEnterFilter(this, c));
  Place(c);
}

// ---------------------------------------------------------------- TListBox

TListBox::TListBox(TWindow* parent, u32 id, const TRect& rect) : TControl(parent, id, {}, rect) {}

std::string TListBox::GetString(int index) const {
  return index >= 0 && index < GetCount() ? items_[std::size_t(index)].text : std::string();
}

int TListBox::AddString(std::string_view cp932, i64 data) {
  InsertString(cp932, GetCount(), data);
  return GetCount() - 1;
}

void TListBox::InsertString(std::string_view cp932, int index, i64 data) {
  index = std::clamp(index, 0, GetCount());
  items_.insert(items_.begin() + index, Item{std::string(cp932), data});
  if (selected_ >= index) ++selected_;
  Refill();
}

void TListBox::DeleteString(int index) {
  if (index < 0 || index >= GetCount()) return;
  items_.erase(items_.begin() + index);
  if (selected_ == index) selected_ = -1;
  else if (selected_ > index) --selected_;
  Refill();
}

void TListBox::ClearList() {
  items_.clear();
  selected_ = -1;
  Refill();
}

i64 TListBox::GetItemData(int index) const {
  return index >= 0 && index < GetCount() ? items_[std::size_t(index)].data : 0;
}

void TListBox::SetSelIndex(int index) {
  selected_ = index >= 0 && index < GetCount() ? index : -1;
  if (auto* l = Qt() ? qobject_cast<QListWidget*>(Qt()->outer.data()) : nullptr) {
    const QSignalBlocker quiet(l);
    l->setCurrentRow(selected_);
  }
}

int TListBox::PageRows() const {
  auto* l = Qt() ? qobject_cast<QListWidget*>(Qt()->outer.data()) : nullptr;
  if (!l || l->count() == 0) return std::max(1, rect_.Height() / 16);
  const int row = std::max(1, l->sizeHintForRow(0));
  return std::max(1, l->viewport()->height() / row);
}

bool TListBox::KeyDown(u32 vk, bool ctrl) {
  const u32 raw = vk;
  vk = TranslateKey(vk, ctrl);
  // a key the translation consumed (a Ctrl letter the list keeps for itself)
  if (vk == 0) return raw != 0;
  int to = selected_;
  switch (vk) {
    case VK_UP: to = selected_ - 1; break;
    case VK_DOWN: to = selected_ + 1; break;
    case VK_PRIOR: to = selected_ - PageRows(); break;
    case VK_NEXT: to = selected_ + PageRows(); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = GetCount() - 1; break;
    case VK_RETURN:
      if (doubleClickCommand == 0 || selected_ < 0) return false;
      DoubleClick();
      return true;
    default: return false;
  }
  if (items_.empty()) return true;
  SetSelIndex(std::clamp(to, 0, GetCount() - 1));
  if (Parent()) Parent()->SendMessage(WM_COMMAND, GetId());
  return true;
}

void TListBox::DoubleClick() {
  if (doubleClickCommand && Parent() && selected_ >= 0) Parent()->SendMessage(WM_COMMAND, doubleClickCommand);
}

void TListBox::Refill() {
  auto* l = Qt() ? qobject_cast<QListWidget*>(Qt()->outer.data()) : nullptr;
  if (!l) return;
  const QSignalBlocker quiet(l);
  l->clear();
  for (const Item& i : items_) l->addItem(owl_qstring(i.text));
  l->setCurrentRow(selected_);
}

void TListBox::CreateQt() {
  QWidget* host = Parent() && Parent()->Qt() ? Parent()->Qt()->ChildParent() : nullptr;
  auto* l = new OwlListWidget(this, host);
  l->setSelectionMode(QAbstractItemView::SingleSelection);
  if (fixedFont) l->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  QObject::connect(l, &QListWidget::currentRowChanged, l, [this](int row) {
    selected_ = row;
    if (Parent()) Parent()->SendMessage(WM_COMMAND, GetId());
  });
  QObject::connect(l, &QListWidget::itemDoubleClicked, l, [this](QListWidgetItem*) { DoubleClick(); });
  Place(l);
  Refill();
}

TSize owl_screen_size() {
  if (const QScreen* s = QGuiApplication::primaryScreen()) return TSize{s->size().width(), s->size().height()};
  return TSize{1024, 768};
}

void owl_focus_first_field(TWindow& dialog) {
  if (!dialog.Qt()) return;
  QWidget* parent = dialog.Qt()->ChildParent();
  if (!parent) return;
  for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QPlainTextEdit*>(w) && !qobject_cast<QComboBox*>(w) &&
        !qobject_cast<QListWidget*>(w))
      continue;
    if (!w->isEnabled()) continue;
    w->setFocus(Qt::OtherFocusReason);
    return;
  }
  // none: the first control that Tab reaches (a check box, a radio button)
  QWidget* window = parent->window();
  for (QWidget* w = parent->nextInFocusChain(); w != window && w != parent; w = w->nextInFocusChain()) {
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !parent->isAncestorOf(w)) continue;
    w->setFocus(Qt::OtherFocusReason);
    return;
  }
}

namespace {

// Moves a made control to the end of its window's focus chain.
void tab_order_last(TWindow& control) {
  QWidget* w = control.Qt() ? control.Qt()->outer.data() : nullptr;
  if (!w) return;
  // the window's focus chain is a ring through the window itself: the last
  // widget that takes the focus (no label or group) stands before the window
  QWidget* window = w->window();
  QWidget* last = window->previousInFocusChain();
  while (last != window && last->focusPolicy() == Qt::NoFocus) last = last->previousInFocusChain();
  if (last == window || last == w || w->isAncestorOf(last)) return;
  QWidget::setTabOrder(last, w);
}

}  // namespace

void owl_dialog_tab_order(TWindow& dialog, std::span<TWindow* const> last) {
  if (!dialog.Qt() || !dialog.Qt()->client) return;
  // Moved while the dialog's area, first in the ring, still takes the focus:
  // a control that the ring would reach next anyway (over widgets that take
  // no focus) is not moved, and would stay at the start.
  for (TWindow* c : last)
    if (c) tab_order_last(*c);
  dialog.Qt()->client->setFocusPolicy(Qt::NoFocus);
  // a window that draws itself is its own client, which takes every key
  for (TWindow* c : dialog.Children())
    if (c->Qt() && c->Qt()->client && c->Qt()->outer == c->Qt()->client) c->Qt()->client->setFocusPolicy(Qt::NoFocus);
}

void owl_enable_window(TWindow& window, bool enable) {
  if (auto* control = dynamic_cast<TControl*>(&window)) {
    control->EnableWindow(enable);
    return;
  }
  if (window.Qt() && window.Qt()->outer) window.Qt()->outer->setEnabled(enable);
}

bool owl_is_window_enabled(const TWindow& window) {
  if (auto* control = dynamic_cast<const TControl*>(&window)) return control->IsWindowEnabled();
  return !window.Qt() || !window.Qt()->outer || window.Qt()->outer->isEnabled();
}

// ---------------------------------------------------------------- common dialogs

namespace {

// A Help button in the dialog's button row; pressed, it tells `owner` with the
// dialog's caption.
void add_help_button(QDialog& dialog, TWindow* owner) {
  auto* box = dialog.findChild<QDialogButtonBox*>();
  if (!box) return;
  QPushButton* help = box->addButton(QDialogButtonBox::Help);
  QObject::connect(help, &QPushButton::clicked, &dialog, [&dialog, owner] {
    if (!owner) return;
    const std::string caption = owl_cp932(dialog.windowTitle());
    owner->SendMessage(kCommDlgHelpMessage, 0, owl_ptr_word(&caption));
  });
}

QWidget* owner_widget(TWindow* parent) { return parent && parent->Qt() ? parent->Qt()->outer.data() : nullptr; }

}  // namespace

// ---------------------------------------------------------------- TFileOpenDialog

TFileOpenDialog::TFileOpenDialog(TWindow* parent, TOpenSaveData& data, std::string_view title)
    : parent_(parent), data_(data), title_(title) {}

TFileOpenDialog::~TFileOpenDialog() = default;

int TFileOpenDialog::Execute() {
  QFileDialog dialog(owner_widget(parent_), owl_qstring(title_));
  dialog.setOption(QFileDialog::DontUseNativeDialog);  // a widget the program can place
  dialog.setFileMode(data_.flags & OFN_FILEMUSTEXIST ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // "text|pattern|" pairs as the system's filter gives them. Qt takes the
  // pattern from a "(...)" at the end of a filter; with the details hidden it
  // shows the filter without that part, that is the system's text as it is
  // (which often names the pattern itself).
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  QStringList filters;
  const QStringList parts = owl_qstring(data_.filter).split(QLatin1Char('|'));
  for (int i = 0; i + 1 < parts.size(); i += 2)
    if (!parts[i].isEmpty()) filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (data_.flags & OFN_SHOWHELP) add_help_button(dialog, parent_);
  if (!data_.initialDir.empty()) dialog.setDirectory(QString::fromStdString(host_map_path(data_.initialDir)));
  else dialog.setDirectory(QDir::currentPath());
  dialog.adjustSize();
  dialog_ = &dialog;
  TFileOpenDialog* outer = Running;
  Running = this;
  EvInitDialog();
  const int answer = owl_exec_modal(dialog);
  Running = outer;
  dialog_ = nullptr;
  if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 2;
  data_.fileName = host_system_path(dialog.selectedFiles().front().toStdString());
  return 1;
}

void TFileOpenDialog::Choose(std::string_view host_path) {
  if (!dialog_) return;
  dialog_->selectFile(QString::fromStdString(std::string(host_path)));
  QMetaObject::invokeMethod(dialog_, "accept", Qt::DirectConnection);
}

void TFileOpenDialog::Cancel() {
  if (dialog_) dialog_->reject();
}

TRect TFileOpenDialog::GetWindowRect() const {
  if (!dialog_) return {};
  const QRect r = dialog_->frameGeometry();
  return TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void TFileOpenDialog::MoveWindow(const TRect& rect) {
  if (dialog_) dialog_->move(rect.left, rect.top);
}

// ---------------------------------------------------------------- TChooseFontDialog

bool owl_is_fixed_pitch_face(std::string_view cp932_face) {
  const QString family = owl_qstring(cp932_face);
  if (QFontDatabase::isFixedPitch(family)) return true;
  QFont font(family);
  font.setPixelSize(16);
  const QFontMetrics fm(font);
  const int cell = fm.horizontalAdvance(QLatin1Char('x'));
  for (char c : std::string_view("iW.m0 _|"))
    if (fm.horizontalAdvance(QLatin1Char(c)) != cell) return false;
  return cell > 0;
}

namespace {

// The font dialog that holds to the fixed-pitch faces when asked: the list
// hides the others, and OK with another face typed in is refused. Its styles
// come in the system's order, the upright normal one first, so that a face
// chosen in place of one whose style it lacks comes upright, not slanted.
class OwlFontDialog : public QFontDialog {
 public:
  OwlFontDialog(QWidget* parent, bool fixedOnly) : QFontDialog(parent), fixedOnly_(fixedOnly) {
    setOption(QFontDialog::DontUseNativeDialog);  // a widget that can carry a Help button
    // The dialog's lists are the families, the styles and the sizes, in this
    // order; Qt fills them again whenever the font or the writing system
    // changes, and takes the first style when the face lacks the one shown.
    const QList<QListView*> lists = findChildren<QListView*>(Qt::FindDirectChildrenOnly);
    if (lists.size() > 1)
      if (auto* styles = qobject_cast<QStringListModel*>(lists[1]->model()))
        connect(styles, &QAbstractItemModel::modelReset, this,
                [styles, families = lists[0]] { SortStyles(*styles, *families); });
    if (!fixedOnly_ || lists.isEmpty()) return;
    families_ = lists[0];
    if (families_->model())
      connect(families_->model(), &QAbstractItemModel::modelReset, this, [this] { HideOthers(); });
    HideOthers();
  }

 protected:
  void accept() override {
    if (fixedOnly_ && !Fixed(currentFont().family())) {
      QApplication::beep();
      return;
    }
    QFontDialog::accept();
  }

 private:
  // The styles of the face chosen in `families`: upright before slanted,
  // normal weights before bold, each nearest to normal first.
  static void SortStyles(QStringListModel& styles, const QListView& families) {
    const QString family = families.currentIndex().data().toString();
    QStringList sorted = styles.stringList();
    std::stable_sort(sorted.begin(), sorted.end(), [&](const QString& a, const QString& b) {
      const auto key = [&](const QString& style) {
        const int weight = QFontDatabase::weight(family, style);
        const bool slanted = QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal;
        return std::tuple(weight > 500, slanted, std::abs(weight - 400));
      };
      return key(a) < key(b);
    });
    if (sorted != styles.stringList()) styles.setStringList(sorted);  // one more reset, sorted already
  }
  bool Fixed(const QString& family) {
    auto known = fixed_.find(family);
    if (known == fixed_.end()) known = fixed_.emplace(family, owl_is_fixed_pitch_face(owl_cp932(family))).first;
    return known->second;
  }
  void HideOthers() {
    if (!families_ || !families_->model()) return;
    const QAbstractItemModel* m = families_->model();
    for (int row = 0; row < m->rowCount(); ++row)
      families_->setRowHidden(row, !Fixed(m->index(row, 0).data().toString()));
  }
  bool fixedOnly_;
  QListView* families_ = nullptr;
  std::map<QString, bool> fixed_;
};

}  // namespace

TChooseFontDialog::TChooseFontDialog(TWindow* parent, TChooseFontData& data, std::string_view title)
    : parent_(parent), data_(data), title_(title) {}

TChooseFontDialog::~TChooseFontDialog() = default;

int TChooseFontDialog::Execute() {
  OwlFontDialog dialog(owner_widget(parent_), (data_.flags & CF_FIXEDPITCHONLY) != 0);
  dialog.setWindowTitle(owl_qstring(title_));
  if (data_.flags & CF_INITTOLOGFONTSTRUCT) dialog.setCurrentFont(TFont(data_.logFont).Qt()->font);
  if (data_.flags & CF_SHOWHELP) add_help_button(dialog, parent_);
  if (owl_exec_modal(dialog) != QDialog::Accepted) return 2;
  const QFont chosen = dialog.selectedFont();
  const QFontInfo shown(chosen);
  TLogFont& lf = data_.logFont;
  const std::string face = owl_cp932(shown.family());
  // the face name as far as it fits, never half a double-byte character
  const std::size_t fits = host_cp932_fit(face, sizeof lf.faceName - 1);
  std::memset(lf.faceName, 0, sizeof lf.faceName);
  std::memcpy(lf.faceName, face.data(), fits);
  lf.height = -shown.pixelSize();
  lf.width = 0;
  lf.weight = std::clamp(int(chosen.weight()), 100, 900);
  lf.italic = chosen.italic() ? 1 : 0;
  if (owl_is_fixed_pitch_face(face)) lf.pitchAndFamily |= FIXED_PITCH;
  else lf.pitchAndFamily &= u8(~FIXED_PITCH);
  data_.fontType = u16(SCREEN_FONTTYPE | REGULAR_FONTTYPE);
  return 1;
}

// ---------------------------------------------------------------- TScrollBar

void TScrollBar::SetRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = std::max(minimum, maximum);
  position_ = std::clamp(position_, minimum_, maximum_);
  if (auto* b = Qt() ? qobject_cast<QScrollBar*>(Qt()->outer.data()) : nullptr) {
    const QSignalBlocker quiet(b);
    b->setRange(minimum_, maximum_);
  }
}

void TScrollBar::SetPosition(int position) {
  position_ = std::clamp(position, minimum_, maximum_);
  if (auto* b = Qt() ? qobject_cast<QScrollBar*>(Qt()->outer.data()) : nullptr) {
    const QSignalBlocker quiet(b);
    b->setValue(position_);
  }
}

void TScrollBar::Scroll(u32 code, int thumb) {
  if (Parent()) Parent()->SendMessage(WM_VSCROLL, u64(code & 0xFFFF) | u64(u32(thumb) & 0xFFFF) << 16, i64(GetId()));
}

void TScrollBar::CreateQt() {
  QWidget* host = Parent() && Parent()->Qt() ? Parent()->Qt()->ChildParent() : nullptr;
  auto* b = new QScrollBar(Qt::Vertical, host);
  b->setRange(minimum_, maximum_);
  b->setValue(position_);
  b->setPageStep(16);
  // a Tab stop, as a dialog's scroll bar is: Tab and its label's mnemonic
  // reach it, and the arrow and page keys step it
  b->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(b, &QScrollBar::actionTriggered, b, [this, b](int action) {
    u32 code = SB_ENDSCROLL;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
      case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
      case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
      case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
      case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
      case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
      case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
      default: return;
    }
    const int thumb = b->sliderPosition();
    // the bar shows what the parent makes of the action, not Qt's own step
    b->setSliderPosition(position_);
    Scroll(code, thumb);
  });
  Place(b);
}

// ---------------------------------------------------------------- TTabControl

int TTabControl::Add(std::string_view cp932) {
  tabs_.emplace_back(cp932);
  if (selected_ < 0) selected_ = 0;
  if (auto* t = Qt() ? qobject_cast<QTabBar*>(Qt()->outer.data()) : nullptr) {
    const QSignalBlocker quiet(t);
    t->addTab(owl_qstring(tabs_.back()));
    t->setCurrentIndex(selected_);
  }
  return GetCount() - 1;
}

void TTabControl::SetSel(int index) {
  if (index < 0 || index >= GetCount()) return;
  selected_ = index;
  if (auto* t = Qt() ? qobject_cast<QTabBar*>(Qt()->outer.data()) : nullptr) {
    const QSignalBlocker quiet(t);
    t->setCurrentIndex(selected_);
  }
}

void TTabControl::Choose(int index) {
  if (index < 0 || index >= GetCount()) return;
  SetSel(index);
  if (Parent()) Parent()->SendMessage(WM_COMMAND, GetId());
}

void TTabControl::CreateQt() {
  QWidget* host = Parent() && Parent()->Qt() ? Parent()->Qt()->ChildParent() : nullptr;
  auto* t = new QTabBar(host);
  for (const std::string& s : tabs_) t->addTab(owl_qstring(s));
  if (selected_ >= 0) t->setCurrentIndex(selected_);
  QObject::connect(t, &QTabBar::currentChanged, t, [this](int index) { Choose(index); });
  Place(t);
}
