// Windows over Qt widgets: message dispatch, the client widget's translation of
// Qt events into messages, painting through the backing image, frames with
// menus and bars, command routing and enabling, the MDI client and children.
#include "platform/owl/owl_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "platform/host/host_text.h"
#include "platform/owl/owl_app.h"
#include "platform/owl/owl_dc.h"
#include "platform/owl/owl_qt.h"

namespace {

// Posted messages travel as this event to the window's receiver.
const QEvent::Type kPostedMessageEvent = QEvent::Type(QEvent::User + 0x101);

// A message posted to a window travels as this event and carries its own copy of the message. When
// the loop delivers it, OwlReceiver::event sends it to the window as an ordinary sent message. Qt
// owns a posted event and deletes it after delivery.
struct PostedMessageEvent : QEvent {
  explicit PostedMessageEvent(const OwlMessage& m) : QEvent(kPostedMessageEvent), msg(m) {}
  OwlMessage msg;
};

// Menu resources by id.
std::map<u32, std::span<const MenuTemplateRow>>& menu_resources() {
  // A function-local static is built on its first use, so owl_register_menu works from any static
  // initializer. Registering an id again replaces the earlier rows. The spans own nothing, so the
  // rows must outlive every build of the menu.
  static std::map<u32, std::span<const MenuTemplateRow>> resources;
  return resources;
}

// A TMenu handle is the menu widget itself (a QMenu or the QMenuBar) cast to the opaque handle
// type. The two casts undo each other.
QWidget* menu_widget(OwlMenuQt* m) { return reinterpret_cast<QWidget*>(m); }
OwlMenuQt* menu_handle(QWidget* w) { return reinterpret_cast<OwlMenuQt*>(w); }

// The command id rides on the QAction as a dynamic property. Separators and popup entries get
// none.
constexpr const char* kCommandProperty = "owlCommand";

// Gives 0 for any action without the property: separators, popup entries and actions that add_item
// did not make.
u32 action_command(const QAction* a) {
  const QVariant v = a->property(kCommandProperty);
  return v.isValid() ? v.toUInt() : 0;
}

// Every action below a menu widget, depth first, in menu order.
void collect_actions(QWidget* menu, std::vector<QAction*>& out) {
  // A popup entry is not added itself: only the items inside it are, separators included.
  for (QAction* a : menu->actions()) {
    if (QMenu* sub = a->menu())
      collect_actions(sub, out);
    else
      out.push_back(a);
  }
}

// Gives the first match in depth-first menu order. When several items share an id, the state, text
// and modify calls of TMenu see only that first one. An id of 0 matches the first separator.
QAction* find_action(QWidget* menu, u32 id) {
  std::vector<QAction*> all;
  collect_actions(menu, all);
  for (QAction* a : all)
    if (action_command(a) == id) return a;
  return nullptr;
}

// Qt's mouse state as the system's button flags.
u32 mouse_flags(const QMouseEvent* e) {
  // These are the buttons held when the event was made. In a release event Qt no longer counts the
  // released button, so the flags show only the buttons still down.
  u32 flags = 0;
  if (e->buttons() & Qt::LeftButton) flags |= MK_LBUTTON;
  if (e->buttons() & Qt::RightButton) flags |= MK_RBUTTON;
  if (e->buttons() & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (e->modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (e->modifiers() & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

// Each coordinate is narrowed to 16 bits before packing, so a negative position keeps its sign in
// its half of the word (x = -3 packs as 0xFFFD). Such positions occur while the pointer is outside
// the widget during a drag.
i64 point_word(QPointF p) { return owl_make_long(u16(i16(p.x())), u16(i16(p.y()))); }

// The button messages of a press: down, up, double click.
u32 button_message(Qt::MouseButton b, u32 left) {
  switch (b) {
    case Qt::RightButton: return left + (WM_RBUTTONDOWN - WM_LBUTTONDOWN);
    case Qt::MiddleButton: return left + (WM_MBUTTONDOWN - WM_LBUTTONDOWN);
    default: return left;
  }
}

// Size type of a window's WM_SIZE.
u32 size_type(const QWidget* outer) {
  // With no outer widget the type is restored. Minimized is tested before maximized.
  if (!outer) return SIZE_RESTORED;
  if (outer->isMinimized()) return SIZE_MINIMIZED;
  if (outer->isMaximized()) return SIZE_MAXIMIZED;
  return SIZE_RESTORED;
}

// The top-level widget of a frame window. Its events become the window's messages, and every
// handler tests owner_ because DetachQt clears it once the window is destroyed.
class OwlMainWindow : public QMainWindow {
 public:
  explicit OwlMainWindow(TWindow* owner) : owner_(owner) {}
  TWindow* owner_;

 protected:
  // Qt is not allowed to close the window itself. The close box becomes SC_CLOSE, which the
  // window's DefWindowProc turns into WM_CLOSE, and CanClose then decides whether Destroy runs.
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    if (owner_) owner_->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
  }
  void resizeEvent(QResizeEvent* e) override {
    QMainWindow::resizeEvent(e);
    if (!owner_) return;
    // The client size reported is the central widget's (the MDI area or client), not the frame's.
    const QSize s = centralWidget() ? centralWidget()->size() : size();
    owner_->SendMessage(WM_SIZE, size_type(this), owl_make_long(u16(s.width()), u16(s.height())));
    // owner_ is tested again because a WM_SIZE handler may have destroyed the window.
    if (owner_) owner_->PlaceAgainWithBorder();
  }
  void moveEvent(QMoveEvent* e) override {
    QMainWindow::moveEvent(e);
    if (owner_) owner_->SendMessage(WM_MOVE, 0, point_word(pos()));
    if (owner_) owner_->PlaceAgainWithBorder();
  }
  void paintEvent(QPaintEvent* e) override {
    QMainWindow::paintEvent(e);
    // The window's DefWindowProc paints only when an invalid area is pending, so this send usually
    // does nothing.
    if (owner_) owner_->SendMessage(WM_PAINT);
  }
};

// Icons stay above the other children, so that none is hidden behind a window.
void raise_icons(QMdiArea& area) {
  // Raised in creation order, so a later icon ends up above an earlier one where they overlap.
  // Hidden icons are left alone.
  for (QMdiSubWindow* sub : area.subWindowList(QMdiArea::CreationOrder))
    if (sub->isMinimized() && !sub->isHidden()) sub->raise();
}

// The Qt frame of an MDI child. Closing and minimizing are turned into system commands so that the
// window decides, and dragged resizes are reported as WM_SIZING.
class OwlSubWindow : public QMdiSubWindow {
 public:
  explicit OwlSubWindow(TWindow* owner) : owner_(owner) {}
  TWindow* owner_;
  // Set while the layer itself changes the window's state (ShowWindow).
  bool layerChange = false;

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    if (owner_) owner_->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
  }
  void moveEvent(QMoveEvent* e) override {
    QMdiSubWindow::moveEvent(e);
    // The position reported is the client widget's inside the MDI viewport, not that of the
    // sub-window's frame.
    if (owner_ && widget()) owner_->SendMessage(WM_MOVE, 0, point_word(widget()->mapTo(parentWidget(), QPoint(0, 0))));
  }
  void changeEvent(QEvent* e) override {
    // A minimise from the title bar's button or the window menu is the
    // user's: it is undone before the sub-window acts on it, and the window
    // gets it as a system command, as it gets the close box, which decides.
    if (owner_ && !layerChange && e->type() == QEvent::WindowStateChange && isMinimized()) {
      // An override event is the one that overrideWindowState below makes itself, and it must not
      // be caught again. A change that started out already minimized is no new minimize.
      auto* change = static_cast<QWindowStateChangeEvent*>(e);
      if (!change->isOverride() && !(change->oldState() & Qt::WindowMinimized)) {
        // Puts the old state back without acting on it. The minimize happens only if the window's
        // SC_MINIMIZE handling calls ShowWindow.
        overrideWindowState(change->oldState());
        // Queued so that the system command runs after this state change has finished. The
        // QPointer drops the call if the sub-window is gone by then. ShowWindow sets layerChange,
        // so the minimize it makes passes through here untouched.
        QMetaObject::invokeMethod(
            this,
            [self = QPointer<OwlSubWindow>(this)] {
              if (self && self->owner_) self->owner_->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
            },
            Qt::QueuedConnection);
        // The base handler is skipped, so the sub-window never treats the undone minimize as an
        // icon.
        return;
      }
    }
    QMdiSubWindow::changeEvent(e);
    if (owner_ && e->type() == QEvent::WindowStateChange && isMinimized()) {
      // Minimized windows report a zero size.
      owner_->SendMessage(WM_SIZE, SIZE_MINIMIZED, 0);
      // the new icon takes its place in the icons' rows, over the windows
      if (auto* client = owner_ ? dynamic_cast<TMDIClient*>(owner_->Parent()) : nullptr; client && isMinimized())
        client->ArrangeIcons();
    }
  }
  // A queued raise_icons runs after the window has come forward, so the icons end up over it
  // again.
  bool event(QEvent* e) override {
    // A window that comes forward does not cover the icons: they come up
    // again once it is up.
    if (e->type() == QEvent::ZOrderChange && !isMinimized() && mdiArea())
      QMetaObject::invokeMethod(
          this, [area = QPointer<QMdiArea>(mdiArea())] { if (area) raise_icons(*area); }, Qt::QueuedConnection);
    return QMdiSubWindow::event(e);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // a press on the frame may start a sizing: the bounds are asked first
    if (auto* child = dynamic_cast<TMDIChild*>(owner_)) child->ApplyMinMaxInfo();
    QMdiSubWindow::mousePressEvent(e);
  }
  void resizeEvent(QResizeEvent* e) override {
    // a border dragged with the mouse
    if (owner_ && QGuiApplication::mouseButtons() != Qt::NoButton && !isMinimized()) {
      TRect r{x(), y(), x() + e->size().width(), y() + e->size().height()};
      owner_->SendMessage(WM_SIZING, WMSZ_BOTTOMRIGHT, owl_ptr_word(&r));
    }
    QMdiSubWindow::resizeEvent(e);
  }
};

// The widget of a modal dialog. The close box and Escape (reject) both become WM_CLOSE. Because
// reject does not call the base class, the dialog stays open until TDialog::CloseWindow ends it.
class OwlDialog : public QDialog {
 public:
  OwlDialog(TWindow* owner, QWidget* parent) : QDialog(parent), owner_(owner) {}
  TWindow* owner_;

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    if (owner_) owner_->SendMessage(WM_CLOSE);
  }
  void reject() override {
    if (owner_) owner_->SendMessage(WM_CLOSE);
  }
};

class OwlMdiArea : public QMdiArea {
 public:
  explicit OwlMdiArea(TWindow* owner) : owner_(owner) {}
  TWindow* owner_;

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QMdiArea::resizeEvent(e);
    // The area always reports a restored size: that of its viewport, without scroll bars or frame.
    if (owner_) owner_->SendMessage(WM_SIZE, SIZE_RESTORED, owl_make_long(u16(viewport()->width()), u16(viewport()->height())));
  }
};

// The window object behind a sub-window, or null.
TMDIChild* child_of(QMdiSubWindow* sub) {
  // Sub-windows that this layer did not make give null, and so does one whose window is detached.
  // Only TMDIChild::CreateQt makes OwlSubWindows, so their owner is a TMDIChild.
  auto* own = dynamic_cast<OwlSubWindow*>(sub);
  return own ? static_cast<TMDIChild*>(own->owner_) : nullptr;
}

}  // namespace

// owl_receive_tick returns true when it has taken the event, and OwlReceiver::event then stops
// there.
bool owl_receive_tick(OwlReceiver& receiver, QEvent* e);
void owl_forget_timers(OwlWindowQt* q);

// The actions that one enabler speaks for.
struct OwlEnablerQt {
  // Every menu item and bar button that carries one command id, as owl_command_actions finds them.
  // An enabler's calls apply to all of them together.
  std::vector<QAction*> actions;
};

// ---------------------------------------------------------------- Qt state

OwlWindowQt::OwlWindowQt(TWindow* w) : owner(w), receiver(w) {}

// barEntries holds QPointers, so entries that Qt has already deleted are skipped. Deleting a popup
// also deletes its entry action, so only the popup is scheduled.
OwlWindowQt::~OwlWindowQt() {
  // an MDI child's popups live in its frame's bar: they go with the child
  for (QPointer<QAction>& a : barEntries)
    if (a) {
      if (QMenu* popup = a->menu()) popup->deleteLater();
      else a->deleteLater();
    }
  for (auto& [id, slot] : timers) delete slot.timer;
  owl_forget_timers(this);
}

// Where the widgets of child windows go: the client when there is one; the main window itself, so
// that the child's CreateQt can make it the central widget; or the MDI area's viewport.
QWidget* OwlWindowQt::ChildParent() const {
  if (client) return client;
  if (auto* mw = qobject_cast<QMainWindow*>(outer.data())) return mw;
  if (auto* area = qobject_cast<QMdiArea*>(outer.data())) return area->viewport();
  return outer;
}

// Paints at once through the window's WM_PAINT, but only when an area is invalid and a client
// exists to show it.
void OwlWindowQt::PaintPending() {
  if (invalid.isEmpty() || !client) return;
  owner->SendMessage(WM_PAINT);
}

bool OwlReceiver::event(QEvent* e) {
  // A posted message is delivered as a synchronous SendMessage. Once the window is detached, the
  // event is still taken, and the message is dropped.
  if (e->type() == kPostedMessageEvent) {
    if (owner_) owner_->SendMessage(static_cast<PostedMessageEvent*>(e)->msg.message,
                                    static_cast<PostedMessageEvent*>(e)->msg.wParam,
                                    static_cast<PostedMessageEvent*>(e)->msg.lParam);
    return true;
  }
  if (owl_receive_tick(*this, e)) return true;
  return QObject::event(e);
}

// ---------------------------------------------------------------- client widget

OwlClient::OwlClient(TWindow* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
  // Input method events bring composed text. The backing image covers the whole widget, so Qt need
  // not clear it first. Mouse tracking gives WM_MOUSEMOVE with no button held.
  setAttribute(Qt::WA_InputMethodEnabled, true);
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
}

bool OwlClient::event(QEvent* e) {
  // Tab is a key like any other: it does not move the focus.
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Handled before QWidget::event, which would otherwise use Tab and Backtab to move the focus.
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
  }
  return QWidget::event(e);
}

void OwlClient::paintEvent(QPaintEvent*) {
  if (!owner_) return;
  OwlWindowQt* q = owner_->Qt();
  // The window draws its pending area into the backing image first. owner_ is tested again
  // afterwards because a paint handler may destroy the window.
  q->PaintPending();
  if (!owner_) return;
  QPainter p(this);
  p.drawImage(0, 0, q->image);
  const OwlCaret& caret = owl_caret();
  // The caret is drawn only on the screen, never into the image: filling with white in XOR mode
  // inverts the pixels under it, so the image stays free of the caret.
  if (caret.owner == owner_ && caret.hidden == 0) {
    const TRect& r = caret.rect;
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), Qt::white);
  }
}

void OwlClient::resizeEvent(QResizeEvent* e) {
  if (!owner_) return;
  OwlWindowQt* q = owner_->Qt();
  const QSize s = e->size();
  // The image is remade at the new size, white, with the old content kept at the top left.
  // Shrinking crops it. A zero size keeps the old image.
  if (s.width() > 0 && s.height() > 0) {
    QImage grown(s, QImage::Format_RGB32);
    grown.fill(Qt::white);
    if (!q->image.isNull()) {
      QPainter p(&grown);
      p.drawImage(0, 0, q->image);
    }
    q->image = grown;
  }
  // All of the client is invalidated after any resize, so the next paint draws it in full. The
  // WM_SIZE then takes its size type from the outer widget's state.
  owner_->InvalidateRect(TRect{0, 0, s.width(), s.height()});
  owner_->SendMessage(WM_SIZE, size_type(q->outer), owl_make_long(u16(s.width()), u16(s.height())));
}

void OwlClient::moveEvent(QMoveEvent* e) {
  // an MDI child reports its moves from its sub-window
  if (owner_ && owner_->Qt()->outer == this) owner_->SendMessage(WM_MOVE, 0, point_word(e->pos()));
}

void OwlClient::keyPressEvent(QKeyEvent* e) {
  const OwlKeyEventScope held(*e);
  // One key event can give several messages. A handler may delete the widget or detach the window,
  // so both are checked before each send.
  QPointer<OwlClient> alive(this);
  for (const OwlMessage& m : owl_key_press_messages(*e)) {
    if (!alive || !owner_) return;
    owner_->SendMessage(m.message, m.wParam, m.lParam);
  }
}

void OwlClient::keyReleaseEvent(QKeyEvent* e) {
  const OwlKeyEventScope held(*e);
  QPointer<OwlClient> alive(this);
  for (const OwlMessage& m : owl_key_release_messages(*e)) {
    if (!alive || !owner_) return;
    owner_->SendMessage(m.message, m.wParam, m.lParam);
  }
}

void OwlClient::inputMethodEvent(QInputMethodEvent* e) {
  QPointer<OwlClient> alive(this);
  // Only the committed text becomes messages: the composition in progress is not shown. The event
  // is accepted even when nothing was committed.
  for (const OwlMessage& m : owl_text_messages(e->commitString())) {
    if (!alive || !owner_) return;
    owner_->SendMessage(m.message, m.wParam, m.lParam);
  }
  e->accept();
}

void OwlClient::mousePressEvent(QMouseEvent* e) {
  // wParam carries the buttons still held and the modifier flags, and lParam carries the position
  // in client coordinates.
  if (owner_) owner_->SendMessage(button_message(e->button(), WM_LBUTTONDOWN), mouse_flags(e), point_word(e->position()));
}

void OwlClient::mouseReleaseEvent(QMouseEvent* e) {
  if (owner_) owner_->SendMessage(button_message(e->button(), WM_LBUTTONUP), mouse_flags(e), point_word(e->position()));
}

void OwlClient::mouseDoubleClickEvent(QMouseEvent* e) {
  if (owner_) owner_->SendMessage(button_message(e->button(), WM_LBUTTONDBLCLK), mouse_flags(e), point_word(e->position()));
}

void OwlClient::mouseMoveEvent(QMouseEvent* e) {
  if (owner_) owner_->SendMessage(WM_MOUSEMOVE, mouse_flags(e), point_word(e->position()));
}

void OwlClient::focusInEvent(QFocusEvent*) {
  // Focus messages come only from the client widget. A window without a client hears none.
  if (owner_) owner_->SendMessage(WM_SETFOCUS);
}

void OwlClient::focusOutEvent(QFocusEvent*) {
  if (owner_) owner_->SendMessage(WM_KILLFOCUS);
}

// ---------------------------------------------------------------- tables

const ResponseEntry* owl_search_table(std::span<const ResponseEntry> table, u32 message, u32 id) {
  // A row must match both message and id, and the first such row wins. Rows for messages other
  // than WM_COMMAND and the enable message use id 0, as SendMessage looks them up.
  for (const ResponseEntry& e : table)
    if (e.message == message && e.id == id) return &e;
  return nullptr;
}

// The base handler has no rows, so every message goes to DefWindowProc unless a subclass finds
// one.
const ResponseEntry* TEventHandler::Find(u32, u32) { return nullptr; }

// Appends the ids that the table has enabler rows for, leaving out any already in `ids`. The list
// can thus gather the ids of several tables.
void owl_table_enabler_ids(std::span<const ResponseEntry> table, std::vector<u32>& ids) {
  for (const ResponseEntry& e : table)
    if (e.message == kCommandEnableMessage && std::find(ids.begin(), ids.end(), e.id) == ids.end())
      ids.push_back(e.id);
}

// ---------------------------------------------------------------- TWindow

TWindow::TWindow(TWindow* parent, std::string_view title) : parent_(parent), title_(title) {
  // A window is only an object until Create: it joins its parent's child list at once, but gets no
  // widget.
  if (parent_) parent_->AddChild(this);
}

TWindow::~TWindow() {
  owl_forget_caret(this);
  // children first: their widgets live inside ours
  while (!children_.empty()) delete children_.back();
  if (qt_) {
    // The widgets' pointers back to this object are cleared before the outer widget is deleted,
    // which deletes the client with it, so no event raised during that deletion reaches a
    // half-destroyed window.
    DetachQt();
    delete qt_->outer.data();
  }
  if (parent_) parent_->RemoveChild(this);
}

// Cuts every link from the Qt objects back to this window: timers, the posted-message receiver,
// the client and the outer widget of each kind. Events that arrive later, such as posted messages
// or deferred deletions, are then dropped.
void TWindow::DetachQt() {
  if (!qt_) return;
  for (auto& [id, slot] : qt_->timers) delete slot.timer;
  qt_->timers.clear();
  owl_forget_timers(qt_.get());
  qt_->receiver.owner_ = nullptr;
  if (qt_->client) qt_->client->owner_ = nullptr;
  QWidget* w = qt_->outer;
  if (auto* mw = dynamic_cast<OwlMainWindow*>(w)) mw->owner_ = nullptr;
  if (auto* sw = dynamic_cast<OwlSubWindow*>(w)) sw->owner_ = nullptr;
  if (auto* dw = dynamic_cast<OwlDialog*>(w)) dw->owner_ = nullptr;
  if (auto* aw = dynamic_cast<OwlMdiArea*>(w)) aw->owner_ = nullptr;
}

void TWindow::SetParent(TWindow* parent) {
  // Only the object tree changes: a widget that already exists stays where it is.
  if (parent == parent_) return;
  if (parent_) parent_->RemoveChild(this);
  parent_ = parent;
  if (parent_) parent_->AddChild(this);
}

void TWindow::AddChild(TWindow* child) { children_.push_back(child); }

void TWindow::RemoveChild(TWindow* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

TApplication* TWindow::GetApplication() const { return TApplication::Current(); }

// outer is a QPointer, so a window whose widget Qt has deleted counts as not created.
bool TWindow::IsCreated() const { return qt_ && qt_->outer; }

void TWindow::Create() {
  if (IsCreated()) return;
  // Creating a parent creates its children in its loop below, so a child asked for first waits for
  // it.
  if (parent_ && !parent_->IsCreated()) return;  // made with the parent
  qt_ = std::make_unique<OwlWindowQt>(this);
  CreateQt();
  if (qt_->outer) qt_->outer->setWindowTitle(owl_qstring(title_));
  SendMessage(WM_CREATE);
  SetupWindow();
  // A copy of the list is used, because a child's WM_CREATE or SetupWindow may add or remove
  // children.
  for (TWindow* c : std::vector<TWindow*>(children_)) c->Create();
  if (auto* frame = dynamic_cast<TFrameWindow*>(this)) frame->PlaceDecorations();
  if (auto* child = dynamic_cast<TMDIChild*>(this)) child->ApplyMinMaxInfo();
  // A handler run above may have destroyed the window, which moves qt_ away.
  if (!qt_ || !qt_->outer) return;
  // A ShowWindow asked for before creation is applied now. Otherwise only child widgets are shown;
  // a top-level window stays hidden until ShowWindow.
  if (pendingShow_ >= 0)
    ShowWindow(pendingShow_);
  else if (!qt_->outer->isWindow())
    qt_->outer->show();  // children are visible from the start
  pendingShow_ = -1;
}

void TWindow::CreateQt() {
  // A plain window's widget is its client, placed where the parent keeps children. Under a frame
  // it becomes the central widget, and with no created parent it is a top-level widget.
  QWidget* host = parent_ && parent_->qt_ ? parent_->qt_->ChildParent() : nullptr;
  qt_->client = new OwlClient(this, host);
  qt_->outer = qt_->client;
  if (auto* mw = qobject_cast<QMainWindow*>(host)) mw->setCentralWidget(qt_->client);
}

void TWindow::Destroy() {
  if (!IsCreated() || destroying_) return;
  // Guards against a second Destroy from a WM_DESTROY handler or from a child.
  destroying_ = true;
  // as the platform does: the window hears WM_DESTROY first, while its
  // children still exist, and they go after it
  SendMessage(WM_DESTROY);
  for (TWindow* c : std::vector<TWindow*>(children_)) c->Destroy();
  DetachQt();
  if (QWidget* w = qt_->outer) {
    w->hide();
    // Taken out of the MDI area at once so that the area's list and the activation of the next
    // child no longer count it. The widget itself is deleted later, since one of its own event
    // handlers may be on the stack.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w); sub && sub->mdiArea()) sub->mdiArea()->removeSubWindow(sub);
    w->deleteLater();
  }
  // A handler of this window may be running: its Qt state goes with the object.
  dead_ = std::move(qt_);
  // a child's popups leave its frame's bar, which shows the menus of the
  // child active now
  if (auto* child = dynamic_cast<TMDIChild*>(this); child && !dead_->barEntries.empty()) {
    for (QPointer<QAction>& a : dead_->barEntries)
      if (a) {
        if (QMenu* popup = a->menu()) popup->deleteLater();
        else a->deleteLater();
      }
    dead_->barEntries.clear();
    auto* client = dynamic_cast<TMDIClient*>(Parent());
    if (auto* frame = client ? dynamic_cast<TFrameWindow*>(client->Parent()) : nullptr)
      frame->MergeMenu(client->GetActiveMDIChild());
  }
  destroying_ = false;
  // the main window gone ends the application's loop; with no loop running
  // (a run hook instead of the loop) there is nothing to end, and a quit
  // asked then would end every later modal loop of the thread at once
  if (TApplication* app = GetApplication(); app && app->GetMainWindow() == this && QThread::currentThread()->loopLevel() > 0)
    QCoreApplication::exit(0);
}

i64 TWindow::SendMessage(u32 message, u64 wParam, i64 lParam) {
  OwlMessage m{message, wParam, lParam};
  // current_ holds a stack of the messages being handled: it is saved here and restored after
  // dispatch, so DefaultProcessing in a nested send sees the right message.
  OwlMessage* outer = current_;
  current_ = &m;
  // life_ expires when the object is deleted. If a handler deletes this window, no member is
  // touched afterwards.
  const std::weak_ptr<const bool> life = life_;
  i64 result;
  // Commands go by the id in the low word of wParam. A frame passes them along its command chain,
  // and a routed command returns 0. Any other window uses only its own table. Other messages are
  // looked up with id 0.
  if (message == WM_COMMAND) {
    auto* frame = dynamic_cast<TFrameWindow*>(this);
    const u32 id = owl_lo(wParam);
    if (frame) {
      result = frame->RouteCommand(id) ? 0 : DefWindowProc(m);
    } else if (const ResponseEntry* e = Find(WM_COMMAND, id)) {
      result = e->dispatch(*this, m);
    } else {
      result = DefWindowProc(m);
    }
  } else if (const ResponseEntry* e = Find(message, 0)) {
    result = e->dispatch(*this, m);
  } else {
    result = DefWindowProc(m);
  }
  if (life.expired()) return result;  // the handler deleted this window
  current_ = outer;
  return result;
}

void TWindow::PostMessage(u32 message, u64 wParam, i64 lParam) {
  // Nothing is posted before creation or after Destroy, since qt_ is null then. The posted message
  // is sent once the event loop reaches it.
  if (!qt_) return;
  QCoreApplication::postEvent(&qt_->receiver, new PostedMessageEvent(OwlMessage{message, wParam, lParam}));
}

// Outside a dispatch there is no current message, and the result is 0.
i64 TWindow::DefaultProcessing() { return current_ ? DefWindowProc(*current_) : 0; }

i64 TWindow::DefWindowProc(OwlMessage& m) {
  switch (m.message) {
    case WM_PAINT: {
      // Nothing is painted without an invalid area or an image, that is, before the client has had
      // a size.
      if (!qt_ || qt_->invalid.isEmpty() || qt_->image.isNull()) return 0;
      const QRect r = qt_->invalid;
      const bool erase = qt_->eraseInvalid;
      // The invalid area is taken and cleared before Paint, so anything Paint invalidates again
      // collects for the next round.
      qt_->invalid = QRect();
      qt_->eraseInvalid = false;
      TDC dc(*this);
      // QRect's right and bottom are inclusive, and TRect's are exclusive: QRect(10, 20, 30, 40)
      // has right() 39 and becomes left 10, right 40.
      if (erase) dc.FillRect(TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}, owl_rgb(255, 255, 255));
      TRect rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
      Paint(dc, erase, rect);
      return 0;
    }
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off before it is compared.
      switch (u32(m.wParam) & 0xFFF0) {
        case SC_CLOSE: SendMessage(WM_CLOSE); return 0;
        case SC_MINIMIZE: ShowWindow(SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(SW_SHOWMAXIMIZED); return 0;
        case SC_RESTORE: ShowWindow(SW_RESTORE); return 0;
        default: return 0;
      }
    case WM_CLOSE:
      // WM_CLOSE closes only when CanClose agrees. Every close box and CloseWindow come through
      // here.
      if (CanClose()) Destroy();
      return 0;
    default:
      return 0;
  }
}

void TWindow::Paint(TDC&, bool, TRect&) {}

void TWindow::Invalidate(bool erase) {
  if (!qt_ || !qt_->client) return;
  InvalidateRect(TRect{0, 0, qt_->client->width(), qt_->client->height()}, erase);
}

void TWindow::InvalidateRect(const TRect& r, bool erase) {
  if (!qt_ || !qt_->client || r.IsEmpty()) return;
  // The invalid area is the bounding rectangle of every area invalidated since the last paint,
  // clipped to the client. An empty rectangle is ignored.
  qt_->invalid |= QRect(r.left, r.top, r.Width(), r.Height()) & qt_->client->rect();
  // The erase request sticks until the next paint: one erasing invalidation makes the whole
  // collected area erased.
  qt_->eraseInvalid = qt_->eraseInvalid || erase;
  // update makes Qt call paintEvent later, which paints the pending area.
  qt_->client->update();
}

void TWindow::UpdateWindow() {
  if (!qt_) return;
  // Paints into the image now. qt_ is tested again because the paint handler may destroy the
  // window.
  qt_->PaintPending();
  if (qt_ && qt_->client) qt_->client->update();
}

void TWindow::ScrollWindow(int dx, int dy, const TRect& r) {
  if (!qt_ || qt_->image.isNull()) return;
  // Moves the pixels of `r` by (dx, dy) within the image, clipped to `r`. For example, with r =
  // (0, 0, 100, 50) and dy = -10, rows 10 to 49 move to rows 0 to 39. Rows 40 to 49 keep their old
  // pixels and are not invalidated here.
  const QRect area = QRect(r.left, r.top, r.Width(), r.Height()) & qt_->image.rect();
  if (area.isEmpty()) return;
  const QImage copy = qt_->image.copy(area);
  QPainter p(&qt_->image);
  p.setClipRect(area);
  p.drawImage(area.topLeft() + QPoint(dx, dy), copy);
  p.end();
  if (qt_->client) qt_->client->update();
}

TRect TWindow::GetClientRect() const {
  if (!qt_) return {};
  // The measured widget is the client, else the main window's central widget, else an MDI area's
  // viewport, so the rectangle leaves out frames, bars and scroll bars.
  const QWidget* w = qt_->client ? static_cast<const QWidget*>(qt_->client) : qt_->outer.data();
  if (auto* mw = qobject_cast<const QMainWindow*>(w); mw && mw->centralWidget()) w = mw->centralWidget();
  if (auto* area = qobject_cast<const QMdiArea*>(w)) w = area->viewport();
  return w ? TRect{0, 0, w->width(), w->height()} : TRect{};
}

TRect TWindow::GetWindowRect() const {
  if (!qt_ || !qt_->outer) return {};
  // A top-level window's rectangle includes the window manager's frame. A child's rectangle is in
  // its parent's coordinates.
  const QRect g = qt_->outer->isWindow() ? qt_->outer->frameGeometry() : qt_->outer->geometry();
  return TRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void TWindow::MoveWindow(const TRect& r, bool repaint) {
  if (!qt_ || !qt_->outer) return;
  QWidget* w = qt_->outer;
  if (w->isWindow()) {
    // a frame's rectangle is its outer one, as GetWindowRect gives it; its
    // border is known once the window manager has framed the shown window,
    // so a window placed before that is placed again then
    const QSize margins = w->frameGeometry().size() - w->geometry().size();
    if (!w->isVisible() || margins.isNull()) pendingOuter_ = r;
    else pendingOuter_.reset();
    w->resize(std::max(r.Width() - margins.width(), 0), std::max(r.Height() - margins.height(), 0));
    w->move(r.left, r.top);
  } else {
    // An MDI child's size limits are asked for again first, so the new geometry obeys the current
    // answer.
    if (auto* child = dynamic_cast<TMDIChild*>(this)) child->ApplyMinMaxInfo();
    w->setGeometry(r.left, r.top, std::max(r.Width(), 0), std::max(r.Height(), 0));
  }
  if (repaint) Invalidate();
}

void TWindow::ShowWindow(int cmd) {
  // Before creation only the latest command is kept, and Create applies it.
  if (!qt_ || !qt_->outer) {
    pendingShow_ = cmd;
    return;
  }
  QWidget* w = qt_->outer;
  QPointer<OwlSubWindow> sub = dynamic_cast<OwlSubWindow*>(w);
  // layerChange marks this minimize as the layer's own, so OwlSubWindow::changeEvent does not turn
  // it back into a system command.
  if (sub) sub->layerChange = true;
  switch (cmd) {
    case SW_HIDE: w->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: w->showMinimized(); break;
    case SW_SHOWMAXIMIZED: w->showMaximized(); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL: w->showNormal(); break;
    // Every other command just shows the widget in its present state.
    default: w->show(); break;
  }
  if (sub) sub->layerChange = false;
  // A placement made while the window was hidden is applied again now that it is visible, unless
  // the window is maximized or minimized.
  if (pendingOuter_ && w->isVisible()) {
    const TRect r = *pendingOuter_;
    pendingOuter_.reset();
    if (!w->isMaximized() && !w->isMinimized()) MoveWindow(r, false);
  }
}

void TWindow::PlaceAgainWithBorder() {
  // Called from the main window's move and resize events. It re-places the pending outer rectangle
  // once, as soon as the window manager's frame makes the margins known.
  QWidget* w = qt_ ? qt_->outer.data() : nullptr;
  if (!pendingOuter_ || !w || !w->isWindow() || !w->isVisible()) return;
  if (w->frameGeometry().size() == w->geometry().size()) return;  // not framed yet
  const TRect r = *pendingOuter_;
  pendingOuter_.reset();
  if (!w->isMaximized() && !w->isMinimized()) MoveWindow(r, false);
}

bool TWindow::IsWindowVisible() const {
  if (!qt_ || !qt_->outer) return false;
  // a bar of a frame not yet shown: its own flag
  return qt_->outer->isWindow() || !qt_->outer->parentWidget() ? qt_->outer->isVisible() : !qt_->outer->isHidden();
}
bool TWindow::IsIconic() const { return qt_ && qt_->outer && qt_->outer->isMinimized(); }
bool TWindow::IsZoomed() const { return qt_ && qt_->outer && qt_->outer->isMaximized(); }

void TWindow::SetFocus() {
  if (!qt_) return;
  // a control has no client area: its own widget takes the focus
  if (qt_->client) qt_->client->setFocus(Qt::OtherFocusReason);
  else if (qt_->outer) qt_->outer->setFocus(Qt::OtherFocusReason);
}

// Only a client can have the focus here. A window without a client reports none.
bool TWindow::HasFocus() const { return qt_ && qt_->client && qt_->client->hasFocus(); }

void TWindow::SetCaption(std::string_view cp932) {
  // The caption is kept in CP932 and converted for the widget.
  title_ = std::string(cp932);
  if (qt_ && qt_->outer) qt_->outer->setWindowTitle(owl_qstring(title_));
}

std::string TWindow::GetCaption() const {
  // The widget's title is read back and converted to CP932. The stored copy serves only before
  // creation.
  if (qt_ && qt_->outer) return owl_cp932(qt_->outer->windowTitle());
  return title_;
}

void TWindow::BringWindowToTop() {
  if (!qt_ || !qt_->outer) return;
  // An MDI child comes forward by being activated, which also sends WM_MDIACTIVATE and merges the
  // frame's menus. Any other widget is just raised.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(qt_->outer.data()); sub && sub->mdiArea())
    sub->mdiArea()->setActiveSubWindow(sub);
  else
    qt_->outer->raise();
}

// Goes through WM_CLOSE, so CanClose can refuse.
void TWindow::CloseWindow() { SendMessage(WM_CLOSE); }

// ---------------------------------------------------------------- menus

void owl_register_menu(u32 resource_id, std::span<const MenuTemplateRow> rows) {
  menu_resources()[resource_id] = rows;
}

namespace {

QAction* add_item(QWidget* menu, u32 id, std::string_view cp932) {
  QAction* a = nullptr;
  // Id 0 makes a separator, and its text is dropped. Every action is parented to its menu and goes
  // with it.
  if (id == 0) {
    a = new QAction(menu);
    a->setSeparator(true);
  } else {
    a = new QAction(owl_qstring(cp932), menu);
    a->setProperty(kCommandProperty, id);
  }
  menu->addAction(a);
  return a;
}

void connect_popup(QMenu* popup);

}  // namespace

void TMenu::AppendItem(u32 id, std::string_view cp932) {
  // A null handle adds nothing.
  if (qt_) add_item(menu_widget(qt_), id, cp932);
}

TMenu TMenu::AppendPopup(std::string_view cp932) {
  if (!qt_) return TMenu(nullptr);
  QWidget* w = menu_widget(qt_);
  // The popup is parented to the menu that holds it. connect_popup links its showing, hovering and
  // choices to the frame that the popup's parent widgets lead to.
  auto* popup = new QMenu(owl_qstring(cp932), w);
  w->addAction(popup->menuAction());
  connect_popup(popup);
  return TMenu(menu_handle(popup));
}

// The count is of direct entries only, separators and popups included.
u32 TMenu::GetItemCount() const { return qt_ ? u32(menu_widget(qt_)->actions().size()) : 0; }

TMenu TMenu::GetSubMenu(u32 index) const {
  if (!qt_ || index >= GetItemCount()) return TMenu(nullptr);
  // An index of an item without a popup gives a null menu.
  QMenu* sub = menu_widget(qt_)->actions()[int(index)]->menu();
  return TMenu(sub ? menu_handle(sub) : nullptr);
}

u32 TMenu::GetItemId(u32 index) const {
  if (!qt_ || index >= GetItemCount()) return 0;
  // Indexes direct entries, so a popup or a separator gives 0.
  return action_command(menu_widget(qt_)->actions()[int(index)]);
}

// Searches popups too, as do the calls below that find an item by id.
bool TMenu::HasItem(u32 id) const { return qt_ && find_action(menu_widget(qt_), id); }

u32 TMenu::GetMenuState(u32 id) const {
  QAction* a = qt_ ? find_action(menu_widget(qt_), id) : nullptr;
  if (!a) return 0;
  // An unknown id gives 0, the same as an enabled, unchecked item.
  return (a->isEnabled() ? 0 : MF_GRAYED) | (a->isChecked() ? MF_CHECKED : 0);
}

std::string TMenu::GetMenuString(u32 id) const {
  QAction* a = qt_ ? find_action(menu_widget(qt_), id) : nullptr;
  return a ? owl_cp932(a->text()) : std::string();
}

void TMenu::ModifyMenuText(u32 id, std::string_view cp932) {
  if (QAction* a = qt_ ? find_action(menu_widget(qt_), id) : nullptr) a->setText(owl_qstring(cp932));
}

std::vector<u32> TMenu::CommandIds() const {
  std::vector<u32> ids;
  if (!qt_) return ids;
  std::vector<QAction*> all;
  collect_actions(menu_widget(qt_), all);
  for (QAction* a : all) {
    const u32 id = action_command(a);
    // Each id once, in menu order, without separators.
    if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

// ---------------------------------------------------------------- enablers

void TCommandEnabler::Enable(bool enable) {
  // The enabler counts as handled even when no action carries the id, and that ends the search in
  // EnableCommands.
  handled_ = true;
  for (QAction* a : qt_->actions) a->setEnabled(enable);
}

void TCommandEnabler::SetCheck(int state) {
  handled_ = true;
  for (QAction* a : qt_->actions) {
    // Any nonzero state checks the item.
    a->setCheckable(true);
    a->setChecked(state != 0);
  }
}

void TCommandEnabler::SetText(std::string_view cp932) {
  handled_ = true;
  const QString text = owl_qstring(cp932);
  for (QAction* a : qt_->actions) a->setText(text);
}

// ---------------------------------------------------------------- bars

TControlBar::TControlBar(TWindow* parent, bool vertical) : TWindow(parent), vertical_(vertical) {}

namespace {

// Null until the bar's CreateQt has run.
QToolBar* tool_bar_of(const OwlWindowQt* q) { return q ? qobject_cast<QToolBar*>(q->outer.data()) : nullptr; }

// Tells the bar when the pointer leaves one of its buttons (or the button
// goes), so that the button's hint does not outstay it; and keeps the tool
// tip away while the bar's tips are off (Qt shows the action's text when it
// has no tool tip of its own).
class ButtonLeaveFilter : public QObject {
 public:
  // Parented to its button, so the filter goes with it.
  ButtonLeaveFilter(TControlBar* owner, QObject* button) : QObject(button), owner_(owner) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // Every event passes on except a tool tip while the bar's tips are off.
    if (e->type() == QEvent::Leave || e->type() == QEvent::Hide) owner_->ButtonLeft();
    return e->type() == QEvent::ToolTip && !owner_->TipsShown();
  }

 private:
  TControlBar* owner_;
};

// Without a desktop that names an icon theme Qt looks only in hicolor, which
// holds few action icons: Adwaita, where it is installed, is looked in next.
void use_fallback_icon_theme() {
  // Runs once per process. A fallback theme other than hicolor, set by the desktop or the program,
  // is kept.
  static bool done = false;
  if (done) return;
  done = true;
  if (QIcon::fallbackThemeName() == QLatin1String("hicolor") || QIcon::fallbackThemeName().isEmpty())
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

QIcon theme_icon(std::string_view name) {
  if (name.empty()) return {};
  use_fallback_icon_theme();
  const QString n = QString::fromUtf8(name.data(), qsizetype(name.size()));
  // A theme that lacks the name gives a null icon, and the button then shows its label.
  return QIcon::hasThemeIcon(n) ? QIcon::fromTheme(n) : QIcon();
}

void add_button(TControlBar* owner, QToolBar* bar, u32 id, const std::string& label, const std::string& tip,
                const std::string& icon, bool tips) {
  QAction* a = add_item(bar, id, label);
  // A separator gets no icon, tip or signals.
  if (id == 0) return;
  // the label stays the action's text: a button without an icon shows it
  if (const QIcon i = theme_icon(icon); !i.isNull()) a->setIcon(i);
  // The tip is the button's own tip, else its label, and empty while tips are off.
  a->setToolTip(tips ? owl_qstring(tip.empty() ? label : tip) : QString());
  QObject::connect(a, &QAction::hovered, bar, [owner, id] { owner->ButtonHovered(id); });
  // The button widget exists once the action is on the bar. The filter reports the pointer leaving
  // it.
  if (QWidget* button = bar->widgetForAction(a)) button->installEventFilter(new ButtonLeaveFilter(owner, button));
}

}  // namespace

bool owl_theme_has_icon(std::string_view name) { return !theme_icon(name).isNull(); }

QIcon owl_application_icon() {
  // The icon is never null: the theme's icon, else the style's computer icon (only with an
  // application), else a transparent 16 by 16 picture.
  QIcon icon = theme_icon("application-x-executable");
  // without an icon theme: the style's own picture of a computer
  if (icon.isNull() && qApp && QApplication::style())
    icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
  if (icon.isNull()) {
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    icon = QIcon(blank);
  }
  return icon;
}

void TControlBar::AddButton(u32 id, std::string_view label, std::string_view tip, std::string_view icon) {
  // Every button is kept in buttons_, so CreateQt can make the bar again. A bar that already
  // exists gets the button at once. The reference is taken after push_back, since a push can move
  // the elements.
  buttons_.push_back(Button{id, std::string(label), std::string(tip), std::string(icon)});
  const Button& b = buttons_.back();
  if (QToolBar* bar = tool_bar_of(qt_.get())) add_button(this, bar, id, b.label, b.tip, b.icon, tips_);
}

bool TControlBar::ButtonShowsIcon(u32 id) const {
  for (const Button& b : buttons_)
    if (b.id == id && id != 0) return !theme_icon(b.icon).isNull();
  return false;
}

void TControlBar::RemoveAll() {
  buttons_.clear();
  if (QToolBar* bar = tool_bar_of(qt_.get())) {
    for (QAction* a : bar->actions()) {
      // Only the actions of the live bar are deleted here. buttons_ is emptied above.
      bar->removeAction(a);
      delete a;
    }
  }
}

std::vector<u32> TControlBar::CommandIds() const {
  std::vector<u32> ids;
  for (const Button& b : buttons_)
    if (b.id != 0) ids.push_back(b.id);
  return ids;
}

std::vector<u32> TControlBar::GadgetIds() const {
  std::vector<u32> ids;
  for (const Button& b : buttons_) ids.push_back(b.id);
  return ids;
}

void TControlBar::ButtonHovered(u32 id) {
  // While tips are off no hint is given. Otherwise the nearest frame above gets WM_MENUSELECT with
  // the id, as for a hovered menu item, and hinted_ records that this bar put the hint up.
  if (!tips_) return;
  hinted_ = id;
  for (TWindow* w = Parent(); w; w = w->Parent())
    if (auto* frame = dynamic_cast<TFrameWindow*>(w)) {
      frame->SendMessage(WM_MENUSELECT, id);
      return;
    }
}

void TControlBar::ButtonLeft() {
  // nothing to take away unless this bar put a hint up
  if (hinted_ == 0) return;
  hinted_ = 0;
  for (TWindow* w = Parent(); w; w = w->Parent())
    if (auto* frame = dynamic_cast<TFrameWindow*>(w)) {
      frame->SendMessage(WM_MENUSELECT, 0);
      return;
    }
}

void TControlBar::SetVertical(bool vertical) {
  vertical_ = vertical;
  if (QToolBar* bar = tool_bar_of(qt_.get())) bar->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
}

void TControlBar::SetTipsShown(bool shown) {
  tips_ = shown;
  if (QToolBar* bar = tool_bar_of(qt_.get())) {
    std::size_t i = 0;
    // Matches the bar's actions to buttons_ by position, and separators keep no tip.
    for (QAction* a : bar->actions()) {
      if (i < buttons_.size() && buttons_[i].id != 0)
        a->setToolTip(shown ? owl_qstring(buttons_[i].tip.empty() ? buttons_[i].label : buttons_[i].tip) : QString());
      ++i;
    }
  }
}

void TControlBar::CreateQt() {
  // Parented to the frame's main window. PlaceDecorations later puts it in a toolbar area.
  auto* bar = new QToolBar(Parent() && Parent()->Qt() ? Parent()->Qt()->outer.data() : nullptr);
  bar->setOrientation(vertical_ ? Qt::Vertical : Qt::Horizontal);
  bar->setMovable(false);
  bar->setFloatable(false);
  // an icon where the button has one, its label where it has none
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  bar->toggleViewAction()->setEnabled(false);  // shown and hidden by the frame's commands only
  for (const Button& b : buttons_) add_button(this, bar, b.id, b.label, b.tip, b.icon, tips_);
  // A button's choice goes as WM_COMMAND to the nearest frame above, which routes it along its
  // command chain.
  QObject::connect(bar, &QToolBar::actionTriggered, bar, [this](QAction* a) {
    for (TWindow* w = Parent(); w; w = w->Parent())
      if (auto* frame = dynamic_cast<TFrameWindow*>(w)) {
        frame->SendMessage(WM_COMMAND, action_command(a));
        return;
      }
  });
  qt_->outer = bar;
}

// ---------------------------------------------------------------- status bar

namespace {

// The label of a status field; the id rides on the widget.
constexpr const char* kFieldProperty = "owlField";

// A field's label is found by the id stored on it. Before the bar exists there is none.
QLabel* field_label(const OwlWindowQt* q, u32 id) {
  auto* bar = q ? qobject_cast<QStatusBar*>(q->outer.data()) : nullptr;
  if (!bar) return nullptr;
  for (QLabel* l : bar->findChildren<QLabel*>())
    if (l->property(kFieldProperty).isValid() && l->property(kFieldProperty).toUInt() == id) return l;
  return nullptr;
}

}  // namespace

TStatusBar::TStatusBar(TWindow* parent) : TWindow(parent) {}

TStatusBar::Field* TStatusBar::FindField(u32 id) {
  for (Field& f : fields_)
    if (f.id == id) return &f;
  return nullptr;
}

void TStatusBar::AddField(u32 id, int chars, bool bordered) {
  // A second field with an id already present is ignored.
  if (FindField(id)) return;
  fields_.push_back(Field{id, chars, bordered, {}});
}

void TStatusBar::ApplyField(const Field& f) {
  QLabel* l = field_label(qt_.get(), f.id);
  // Without a label the text and colours are only stored, and they reach the label when it is
  // made.
  if (!l) return;
  l->setText(owl_qstring(f.text));
  QString style = f.bordered ? QStringLiteral("border: 1px solid gray; padding: 0 1px;") : QStringLiteral("padding: 0 1px;");
  // With system colours the style sheet sets no colour, and the label keeps the palette's.
  if (!f.system) {
    const QColor fg = owl_qcolor(f.fore);
    const QColor bg = owl_qcolor(f.back);
    style += QStringLiteral("color: %1; background-color: %2;").arg(fg.name(), bg.name());
  }
  l->setStyleSheet(style);
}

void TStatusBar::CreateQt() {
  auto* bar = new QStatusBar(Parent() && Parent()->Qt() ? Parent()->Qt()->outer.data() : nullptr);
  bar->setSizeGripEnabled(false);
  qt_->outer = bar;
  // A bar with no fields gets one stretching field with id 0, which SetText uses.
  if (fields_.empty()) fields_.push_back(Field{0, 0, false, {}});
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const QFontMetrics metrics(fixed);
  // Every field is as high as the tallest text it may show, Japanese text in
  // a fallback font too, so that a message never makes the bar grow.
  const int height = std::max(metrics.height(), metrics.boundingRect(QString::fromUtf8("実ｱD")).height()) + 4;
  for (const Field& f : fields_) {
    auto* l = new QLabel(bar);
    l->setFont(fixed);
    l->setFixedHeight(height);
    l->setProperty(kFieldProperty, f.id);
    l->setTextFormat(Qt::PlainText);
    l->setIndent(0);  // a bordered label would indent its text by half an "x" and clip the last character
    l->setAutoFillBackground(true);
    if (f.chars > 0) {
      // the text is clipped, the field keeps its width
      const int outer = (f.bordered ? 2 : 0) + 2;
      l->setFixedWidth(metrics.horizontalAdvance(QString(f.chars, QLatin1Char('D'))) + outer);
      bar->addWidget(l, 0);
    } else {
      l->setMinimumWidth(1);
      // A field without a width stretches over the room that is left.
      bar->addWidget(l, 1);
    }
    ApplyField(f);
  }
}

void TStatusBar::SetText(std::string_view cp932) { SetFieldText(0, cp932); }

std::string TStatusBar::GetText() const { return GetFieldText(0); }

void TStatusBar::SetFieldText(u32 id, std::string_view cp932) {
  // The default field is made here too, so SetText works before creation and before any AddField.
  if (fields_.empty()) fields_.push_back(Field{0, 0, false, {}});
  Field* f = FindField(id);
  // Text for an unknown id is dropped.
  if (!f) return;
  f->text = std::string(cp932);
  ApplyField(*f);
}

std::string TStatusBar::GetFieldText(u32 id) const {
  for (const Field& f : fields_)
    if (f.id == id) return f.text;
  return {};
}

void TStatusBar::SetFieldColours(u32 id, COLORREF text, COLORREF background, bool system) {
  Field* f = FindField(id);
  if (!f) return;
  f->fore = text;
  f->back = background;
  f->system = system;
  ApplyField(*f);
}

TRect TStatusBar::GetFieldRect(u32 id) const {
  QLabel* l = field_label(qt_.get(), id);
  if (!l) return {};
  // The rectangle is in the status bar's coordinates. Before the bar exists it is empty.
  const QRect g = l->geometry();
  return TRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

// ---------------------------------------------------------------- frames

namespace {

// The frame that a menu widget belongs to.
TFrameWindow* frame_of(QWidget* w) {
  // Walks up the widget parents to the main window. A popup of an MDI child built into the frame's
  // bar also finds that frame, and a detached main window gives null.
  for (; w; w = w->parentWidget())
    if (auto* mw = dynamic_cast<OwlMainWindow*>(w)) return static_cast<TFrameWindow*>(mw->owner_);
  return nullptr;
}

void connect_popup(QMenu* popup) {
  // A popup about to open sends WM_INITMENUPOPUP with the TMenu's address in wParam and the
  // popup's position in its holder in the low word of lParam. The TMenu lives only during this
  // send. The frame's DefWindowProc answers it by running EnableCommands.
  QObject::connect(popup, &QMenu::aboutToShow, popup, [popup] {
    TFrameWindow* frame = frame_of(popup);
    if (!frame) return;
    u32 index = 0;
    if (QWidget* holder = popup->parentWidget())
      index = u32(std::max<qsizetype>(0, holder->actions().indexOf(popup->menuAction())));
    TMenu menu(menu_handle(popup));
    frame->SendMessage(WM_INITMENUPOPUP, u64(owl_ptr_word(&menu)), owl_make_long(u16(index), 0));
  });
  // the item under the pointer, for the frame's hint text
  QObject::connect(popup, &QMenu::hovered, popup, [popup](QAction* a) {
    // Hovering a separator or a popup entry sends id 0.
    if (TFrameWindow* frame = frame_of(popup)) frame->SendMessage(WM_MENUSELECT, action_command(a));
  });
  QObject::connect(popup, &QMenu::aboutToHide, popup, [popup] {
    // Id 0 takes the hint away when the popup closes.
    if (TFrameWindow* frame = frame_of(popup)) frame->SendMessage(WM_MENUSELECT, 0);
  });
  QObject::connect(popup, &QMenu::triggered, popup, [popup](QAction* a) {
    // a nested popup's item reaches every popup above it: take it once
    if (a->parent() != popup) return;
    if (TFrameWindow* frame = frame_of(popup)) frame->SendMessage(WM_COMMAND, action_command(a));
  });
}

void build_menu(QWidget* into, std::span<const MenuTemplateRow> rows, std::size_t& i, u8 depth) {
  // Rows form a flat list with depths, and the call adds the rows at `depth` until a shallower
  // row. For File(0, popup), Open(1), Save(1), Edit(0, popup): the top call adds File, its nested
  // call takes Open and Save and stops at Edit, and the top call goes on with Edit.
  while (i < rows.size() && rows[i].depth >= depth) {
    const MenuTemplateRow& row = rows[i];
    if (row.depth > depth) {  // a row deeper than its popup: skip it
      ++i;
      continue;
    }
    // The rows are UTF-8 and add_item takes CP932, so the text is converted here. A null text
    // gives an empty item.
    const std::string text = host_utf8_to_cp932(row.text ? row.text : "");
    ++i;
    if (row.id == kMenuPopup) {
      TMenu sub = TMenu(menu_handle(into)).AppendPopup(text);
      build_menu(menu_widget(sub.Qt()), rows, i, u8(depth + 1));
    } else {
      add_item(into, row.id, text);
    }
  }
}

}  // namespace

TFrameWindow::TFrameWindow(TWindow* parent, std::string_view title, TWindow* client)
    : TWindow(parent, title), client_(client) {
  // the client is the frame's child, whoever made it
  if (client_) client_->SetParent(this);
}

TFrameWindow::~TFrameWindow() = default;

void TFrameWindow::CreateQt() {
  auto* mw = new OwlMainWindow(this);
  qt_->outer = mw;
  // menuBar creates the bar on its first call.
  mw->menuBar();  // the bar exists even when empty
  BuildMenu();
  QObject::connect(mw->menuBar(), &QMenuBar::triggered, mw, [this, mw](QAction* a) {
    // The bar's signal also fires for items inside its popups, and connect_popup sends those
    // already, so only entries directly on the bar are sent here.
    if (a->parent() == mw->menuBar()) SendMessage(WM_COMMAND, action_command(a));
  });
}

namespace {

// Builds `rows` into `bar` and takes the new entries off it again: the
// entries in resource order (they stay children of the bar).
std::vector<QPointer<QAction>> make_bar_entries(QMenuBar* bar, std::span<const MenuTemplateRow> rows) {
  // The new entries are built onto the bar and then taken off its list again. They stay the bar's
  // children, so MergeMenu can add them back in any order.
  const qsizetype before = bar->actions().size();
  std::size_t i = 0;
  build_menu(bar, rows, i, 0);
  const QList<QAction*> all = bar->actions();
  std::vector<QPointer<QAction>> entries;
  for (qsizetype k = before; k < all.size(); ++k) {
    entries.emplace_back(all[k]);
    bar->removeAction(all[k]);
  }
  return entries;
}

// Deletes entries made by make_bar_entries (a popup with its items).
void delete_bar_entries(std::vector<QPointer<QAction>>& entries) {
  for (QPointer<QAction>& a : entries) {
    if (!a) continue;
    // A popup's entry action belongs to the popup and is deleted with it.
    if (QMenu* popup = a->menu()) delete popup;  // its action goes with it
    else delete a.data();
  }
  entries.clear();
}

bool has_groups(const TMenuDescr& d) {
  // Menus merge only when both descriptions name a resource and count at least one popup in a
  // group.
  if (d.resource == 0) return false;
  for (int g : d.groups)
    if (g > 0) return true;
  return false;
}

}  // namespace

void TFrameWindow::BuildMenu() {
  auto* mw = qt_ ? qobject_cast<QMainWindow*>(qt_->outer.data()) : nullptr;
  if (!mw) return;
  // The bar is cleared before the frame's own entries are deleted. Entries of MDI children are
  // only taken off the bar, not deleted.
  for (QAction* a : mw->menuBar()->actions()) mw->menuBar()->removeAction(a);
  delete_bar_entries(qt_->barEntries);
  auto it = menu_resources().find(menuDescr_.resource);
  // An unregistered resource leaves the frame with no entries of its own.
  if (it != menu_resources().end()) qt_->barEntries = make_bar_entries(mw->menuBar(), it->second);
  TMDIChild* active = nullptr;
  if (auto* mdi = dynamic_cast<TMDIClient*>(client_)) active = mdi->GetActiveMDIChild();
  MergeMenu(active);
}

bool TFrameWindow::AssignMenu(u32 resource_id) {
  menuDescr_.resource = resource_id;
  BuildMenu();
  // The menu is rebuilt even when the resource is not registered, and the result tells which case
  // it was.
  return menu_resources().count(resource_id) != 0;
}

TMenu TFrameWindow::GetMenu() const {
  auto* mw = qt_ ? qobject_cast<QMainWindow*>(qt_->outer.data()) : nullptr;
  return TMenu(mw ? menu_handle(mw->menuBar()) : nullptr);
}

void TFrameWindow::SetMenuDescr(u32 resource_id, const int (&groups)[6]) {
  // Only a new resource rebuilds the frame's entries. New group counts with the same resource only
  // merge again.
  const bool rebuild = resource_id != menuDescr_.resource;
  menuDescr_.resource = resource_id;
  std::copy(std::begin(groups), std::end(groups), menuDescr_.groups);
  if (rebuild) {
    BuildMenu();
  } else {
    TMDIChild* active = nullptr;
    if (auto* mdi = dynamic_cast<TMDIClient*>(client_)) active = mdi->GetActiveMDIChild();
    MergeMenu(active);
  }
}

void TFrameWindow::MergeMenu(TMDIChild* child) {
  auto* mw = qt_ ? qobject_cast<QMainWindow*>(qt_->outer.data()) : nullptr;
  if (!mw) return;
  QMenuBar* bar = mw->menuBar();
  std::vector<QAction*> own;
  for (const QPointer<QAction>& a : qt_->barEntries)
    if (a) own.push_back(a);
  QList<QAction*> order;
  // Without merging, the bar shows the frame's own entries alone.
  const bool merge = child && child->Qt() && has_groups(menuDescr_) && has_groups(child->GetMenuDescr());
  if (!merge) {
    for (QAction* a : own) order.push_back(a);
  } else {
    const TMenuDescr& descr = child->GetMenuDescr();
    OwlWindowQt* cq = child->Qt();
    // A child's entries are built into the frame's bar when it is first merged, and kept for later
    // merges.
    if (cq->barEntries.empty()) {
      auto it = menu_resources().find(descr.resource);
      if (it != menu_resources().end()) cq->barEntries = make_bar_entries(bar, it->second);
    }
    std::vector<QAction*> theirs;
    for (const QPointer<QAction>& a : cq->barEntries)
      if (a) theirs.push_back(a);
    // each group from the child when it counts popups there, else the
    // frame's; counts beyond the entries there are take what exists
    std::size_t f = 0, c = 0;
    // Frame groups {1,0,1,0,1,0} over [File, Window, Help] with child groups {0,2,0,0,0,0} over
    // [Edit, View] give File, Edit, View, Window, Help. f advances even when the child's group is
    // used, so frame entries in a group that the child fills are left off the bar.
    for (int g = 0; g < kMenuGroupCount; ++g) {
      const std::size_t fn = std::min<std::size_t>(std::size_t(std::max(0, menuDescr_.groups[g])), own.size() - f);
      const std::size_t cn = std::min<std::size_t>(std::size_t(std::max(0, descr.groups[g])), theirs.size() - c);
      if (descr.groups[g] > 0) {
        for (std::size_t k = 0; k < cn; ++k) order.push_back(theirs[c + k]);
      } else {
        for (std::size_t k = 0; k < fn; ++k) order.push_back(own[f + k]);
      }
      f += fn;
      c += cn;
    }
    // frame entries that no group counts stay at the end
    for (; f < own.size(); ++f) order.push_back(own[f]);
  }
  // Nothing is redone when the bar already shows this order.
  if (bar->actions() == order) return;
  for (QAction* a : bar->actions()) bar->removeAction(a);
  bar->addActions(order);
}

std::vector<TEventHandler*> TFrameWindow::CommandChain() {
  std::vector<TEventHandler*> chain;
  // The client is asked first, then the frame, then the application.
  if (client_) chain.push_back(client_);
  chain.push_back(this);
  if (TApplication* app = GetApplication()) chain.push_back(app);
  return chain;
}

bool TFrameWindow::RouteCommand(u32 id) {
  for (TEventHandler* target : CommandChain()) {
    // The first handler in the chain with a row for the id takes the command, and the message it
    // gets carries only the id.
    if (const ResponseEntry* e = target->Find(WM_COMMAND, id)) {
      OwlMessage m{WM_COMMAND, id, 0};
      e->dispatch(*target, m);
      return true;
    }
  }
  return false;
}

void TFrameWindow::EnableCommands() {
  if (!qt_) return;
  // The ids are those of the frame's menu bar and of every bar of the frame, each once. The
  // chain's handlers then add the ids their enabler rows name.
  std::vector<u32> ids = GetMenu().CommandIds();
  for (TControlBar* bar : bars_)
    for (u32 id : bar->CommandIds())
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  const std::vector<TEventHandler*> chain = CommandChain();
  for (TEventHandler* target : chain) target->AddEnablerIds(ids);
  for (u32 id : ids) {
    OwlEnablerQt actions{owl_command_actions(*this, id)};
    // One enabler acts on every menu item and button with the id.
    TCommandEnabler ce(id, &actions);
    bool decided = false;
    // Each handler in chain order has its say. An enabler row that calls none of Enable, SetCheck
    // or SetText lets the same handler's command row enable the item, and a handler with neither
    // row passes the id to the next.
    for (TEventHandler* target : chain) {
      if (const ResponseEntry* e = target->Find(kCommandEnableMessage, id)) {
        OwlMessage m{kCommandEnableMessage, id, owl_ptr_word(&ce)};
        e->dispatch(*target, m);
        if (ce.WasHandled()) {
          decided = true;
          break;
        }
      }
      if (target->Find(WM_COMMAND, id)) {
        ce.Enable(true);
        decided = true;
        break;
      }
    }
    if (!decided) ce.Enable(false);  // no one answers it
  }
}

i64 TFrameWindow::DefWindowProc(OwlMessage& m) {
  if (m.message == WM_INITMENUPOPUP) {
    // Before a popup opens, every command of the frame is enabled or disabled again, not only the
    // popup's.
    EnableCommands();
    return 0;
  }
  return TWindow::DefWindowProc(m);
}

std::vector<QAction*> owl_command_actions(const TFrameWindow& frame, u32 id) {
  std::vector<QAction*> found;
  auto* mw = frame.Qt() ? qobject_cast<QMainWindow*>(frame.Qt()->outer.data()) : nullptr;
  if (!mw) return found;
  std::vector<QAction*> all;
  collect_actions(mw->menuBar(), all);
  // Bars that are children of the main window are searched, and so is the bar's current list of
  // entries. Entries of inactive MDI children are off the bar and stay as they are.
  for (QToolBar* bar : mw->findChildren<QToolBar*>()) collect_actions(bar, all);
  for (QAction* a : all)
    if (action_command(a) == id) found.push_back(a);
  return found;
}

void TDecoratedFrame::Insert(TWindow& decoration, TDecorationSpot where) {
  decoration.SetParent(this);
  bool known = false;
  // A decoration inserted again only changes its spot.
  for (auto& [d, spot] : decorations_)
    if (d == &decoration) {
      spot = where;
      known = true;
    }
  if (!known) {
    // Bars are kept for EnableCommands.
    if (auto* bar = dynamic_cast<TControlBar*>(&decoration)) bars_.push_back(bar);
    decorations_.emplace_back(&decoration, where);
  }
  // PlaceDecorations places it when the frame is created.
  if (!IsCreated()) return;  // placed once the frame exists
  decoration.Create();
  Place(decoration, where);
}

TWindow* TDecoratedFrame::DecorationById(u32 id) const {
  // The first decoration whose id matches is used.
  for (const auto& [d, spot] : decorations_)
    if (d->GetId() == id) return d;
  return nullptr;
}

namespace {

// A command with one of these ids toggles the decoration whose own id is the same.
constexpr u32 kDecorationIds[] = {32040, 32041, 32042};
constexpr u32 kCmExitId = 24310;

bool is_decoration_command(u32 id) { return std::find(std::begin(kDecorationIds), std::end(kDecorationIds), id) != std::end(kDecorationIds); }

}  // namespace

const ResponseEntry* TDecoratedFrame::Find(u32 message, u32 id) {
  // one row serves every decoration id: the handler reads the id from the message
  static constexpr ResponseEntry toggle{WM_COMMAND, 0, [](TEventHandler& t, OwlMessage& m) -> i64 {
                                          static_cast<TDecoratedFrame&>(t).CmToggleDecoration(owl_lo(m.wParam));
                                          return 0;
                                        }};
  static constexpr ResponseEntry enable{kCommandEnableMessage, 0, [](TEventHandler& t, OwlMessage& m) -> i64 {
                                          static_cast<TDecoratedFrame&>(t).CeToggleDecoration(*owl_message_ptr<TCommandEnabler>(m.lParam));
                                          return 0;
                                        }};
  // the framework's exit command closes the main window
  static constexpr ResponseEntry exit{WM_COMMAND, kCmExitId, [](TEventHandler& t, OwlMessage&) -> i64 {
                                        static_cast<TDecoratedFrame&>(t).CloseWindow();
                                        return 0;
                                      }};
  // The exit command is answered whatever the other rows.
  if (message == WM_COMMAND && id == kCmExitId) return &exit;
  // A toggle id is answered only when a decoration has that id. Otherwise it falls through to the
  // frame's table, and with no row it is disabled.
  if (is_decoration_command(id) && DecorationById(id)) {
    if (message == WM_COMMAND) return &toggle;
    if (message == kCommandEnableMessage) return &enable;
  }
  return TFrameWindow::Find(message, id);
}

void TDecoratedFrame::CmToggleDecoration(u32 id) {
  TWindow* d = DecorationById(id);
  if (!d) return;
  // Hides a visible decoration and shows a hidden one. The main window's layout makes room for it.
  d->ShowWindow(d->IsWindowVisible() ? SW_HIDE : SW_SHOW);
}

void TDecoratedFrame::CeToggleDecoration(TCommandEnabler& ce) {
  TWindow* d = DecorationById(ce.GetId());
  ce.Enable(d != nullptr);
  // The item is checked while its decoration is visible.
  ce.SetCheck(d && d->IsWindowVisible() ? 1 : 0);
}

void TDecoratedFrame::PlaceDecorations() {
  for (auto& [decoration, where] : decorations_) Place(*decoration, where);
}

void TDecoratedFrame::Place(TWindow& decoration, TDecorationSpot where) {
  // The outer widget is a QMainWindow, as TFrameWindow::CreateQt made it.
  auto* mw = static_cast<QMainWindow*>(qt_->outer.data());
  QWidget* w = owl_outer_widget(decoration);
  if (auto* sb = qobject_cast<QStatusBar*>(w)) {
    // A status bar replaces any bar the main window had.
    mw->setStatusBar(sb);
  } else if (auto* tb = qobject_cast<QToolBar*>(w)) {
    const Qt::ToolBarArea area = where == TDecorationSpot::Left     ? Qt::LeftToolBarArea
                                 : where == TDecorationSpot::Right  ? Qt::RightToolBarArea
                                 : where == TDecorationSpot::Bottom ? Qt::BottomToolBarArea
                                                                    : Qt::TopToolBarArea;
    // QMainWindow::removeToolBar also hides the bar, so the bar's hidden flag is saved and put
    // back afterwards.
    const bool hidden = tb->isHidden();
    mw->removeToolBar(tb);
    // each bar of a side on a line of its own
    for (QToolBar* other : mw->findChildren<QToolBar*>())
      if (other != tb && mw->toolBarArea(other) == area) {
        mw->addToolBarBreak(area);
        break;
      }
    mw->addToolBar(area, tb);
    tb->setHidden(hidden);
  }
}

// ---------------------------------------------------------------- MDI

namespace {

// Where the icons of `area` go: in rows along the bottom edge, from the left,
// in the order the children were made; a row that is full goes on above the
// one before. Each minimized child shown with its place.
std::vector<std::pair<QMdiSubWindow*, QPoint>> icon_places(QMdiArea& area) {
  std::vector<std::pair<QMdiSubWindow*, QPoint>> places;
  // In a viewport 300 wide and 400 high, icons 160 by 30 go to (0, 370) and then, because 160 +
  // 160 > 300, to (0, 340).
  const int width = area.viewport()->width();
  int x = 0, rowBottom = area.viewport()->height(), rowHeight = 0;
  for (QMdiSubWindow* sub : area.subWindowList(QMdiArea::CreationOrder)) {
    if (!sub->isMinimized() || sub->isHidden()) continue;
    const QSize s = sub->size();
    // The first icon of a row is placed even when it is wider than the area.
    if (x > 0 && x + s.width() > width) {
      rowBottom -= rowHeight;
      x = 0;
      rowHeight = 0;
    }
    // An icon never goes above the top: y is at least 0.
    places.emplace_back(sub, QPoint(x, std::max(0, rowBottom - s.height())));
    x += s.width();
    rowHeight = std::max(rowHeight, s.height());
  }
  return places;
}

}  // namespace

TMDIClient::TMDIClient(TWindow* parent) : TWindow(parent) {}

TMDIClient::~TMDIClient() {
  // the activation relay refers to this object
  if (auto* area = qobject_cast<QMdiArea*>(owl_outer_widget(*this))) QObject::disconnect(area, &QMdiArea::subWindowActivated, nullptr, nullptr);
}

void TMDIClient::CreateQt() {
  QWidget* host = Parent() && Parent()->Qt() ? Parent()->Qt()->ChildParent() : nullptr;
  auto* area = new OwlMdiArea(this);
  area->setParent(host);
  if (auto* mw = qobject_cast<QMainWindow*>(host)) mw->setCentralWidget(area);
  // A child that is activated keeps its state, unless ShowWindow maximizes it.
  area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
  qt_->outer = area;
  QObject::connect(area, &QMdiArea::subWindowActivated, area, [this](QMdiSubWindow* sub) {
    // lastActive_ may point to a child that is already gone, so it is trusted only while
    // MDIChildren lists it.
    TMDIChild* now = child_of(sub);
    const std::vector<TMDIChild*> all = MDIChildren();
    // The frame losing the focus is no change of the active child.
    if (!now && std::find(all.begin(), all.end(), lastActive_) != all.end()) return;
    if (now == lastActive_) return;
    TMDIChild* before = std::find(all.begin(), all.end(), lastActive_) != all.end() ? lastActive_ : nullptr;
    lastActive_ = now;
    // The old child and the new one both get WM_MDIACTIVATE, with the old child in wParam and the
    // new one in lParam. Either may be null.
    if (before) before->SendMessage(WM_MDIACTIVATE, u64(owl_ptr_word(before)), owl_ptr_word(now));
    if (now) now->SendMessage(WM_MDIACTIVATE, u64(owl_ptr_word(before)), owl_ptr_word(now));
    // the frame's bar follows the active child (unless a handler activated
    // another one meanwhile, whose activation merged already)
    if (lastActive_ == now)
      if (auto* frame = dynamic_cast<TFrameWindow*>(Parent())) frame->MergeMenu(now);
  });
}

TMDIChild* TMDIClient::GetActiveMDIChild() const {
  auto* area = qt_ ? qobject_cast<QMdiArea*>(qt_->outer.data()) : nullptr;
  // The area's current sub-window: the active one, or the last active while the application is
  // inactive.
  return area ? child_of(area->currentSubWindow()) : nullptr;
}

std::vector<TMDIChild*> TMDIClient::MDIChildren() const {
  std::vector<TMDIChild*> list;
  // Only created children count.
  for (TWindow* w : Children())
    if (auto* c = dynamic_cast<TMDIChild*>(w); c && c->IsCreated()) list.push_back(c);
  return list;
}

void TMDIClient::CascadeChildren() {
  if (auto* area = qt_ ? qobject_cast<QMdiArea*>(qt_->outer.data()) : nullptr) area->cascadeSubWindows();
}

void TMDIClient::ArrangeIcons() {
  auto* area = qt_ ? qobject_cast<QMdiArea*>(qt_->outer.data()) : nullptr;
  if (!area) return;
  // Each icon is moved to its row place, and all icons are raised above the windows.
  for (const auto& [sub, at] : icon_places(*area)) sub->move(at);
  raise_icons(*area);
}

int TMDIClient::IconAreaHeight() const {
  auto* area = qt_ ? qobject_cast<QMdiArea*>(qt_->outer.data()) : nullptr;
  if (!area) return 0;
  int top = area->viewport()->height();
  // The height from the topmost icon to the bottom edge, 0 when there are no icons.
  for (const auto& [sub, at] : icon_places(*area)) top = std::min(top, at.y());
  return area->viewport()->height() - top;
}

TMDIChild::TMDIChild(TMDIClient& parent, std::string_view title) : TWindow(&parent, title) {}

void TMDIChild::CreateQt() {
  // The parent is the MDI client the constructor took, and its outer widget is the area.
  auto* area = qobject_cast<QMdiArea*>(Parent()->Qt()->outer.data());
  auto* sub = new OwlSubWindow(this);
  // Qt must not delete the window on close: only Destroy removes it.
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  if (vscrollStyle_) {
    // the scroll bar sits right of the client area, outside it
    auto* box = new QWidget(sub);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    qt_->client = new OwlClient(this, box);
    // The scroll bar starts hidden, beside the client.
    qt_->vscroll = owl_make_vscroll(this, box);
    row->addWidget(qt_->client, 1);
    row->addWidget(qt_->vscroll);
    qt_->vscroll->hide();
    sub->setWidget(box);
  } else {
    qt_->client = new OwlClient(this, sub);
    sub->setWidget(qt_->client);
  }
  qt_->outer = sub;
  // The keys go to the client: focus given to the sub-window (its activation
  // while still an icon, a click on its title) passes on to it. Without this
  // a window whose client never had the focus kept it in its frame, where no
  // key handler sees it.
  sub->setFocusProxy(qt_->client);
  if (area) area->addSubWindow(sub);
  // Keys such as Ctrl+W and Ctrl+F4 belong to the window's key handler: the
  // system menu's items carry no shortcuts.
  if (QMenu* menu = sub->systemMenu())
    for (QAction* a : menu->actions()) a->setShortcuts({});
}

namespace {

// The frame whose bar shows the menus of `child`'s client.
TFrameWindow* frame_of_child(const TWindow* child) {
  // The frame is the nearest one above the child's parent, that is, the MDI client's frame.
  for (TWindow* w = child ? child->Parent() : nullptr; w; w = w->Parent())
    if (auto* f = dynamic_cast<TFrameWindow*>(w)) return f;
  return nullptr;
}

}  // namespace

void TMDIChild::SetMenuDescr(u32 resource_id, const int (&groups)[6]) {
  // A new resource deletes the child's old entries. The next merge builds the new ones.
  if (qt_ && resource_id != menuDescr_.resource) delete_bar_entries(qt_->barEntries);
  menuDescr_.resource = resource_id;
  std::copy(std::begin(groups), std::end(groups), menuDescr_.groups);
  // the active child's new menu shows at once
  auto* client = dynamic_cast<TMDIClient*>(Parent());
  // Only the active child's new menu is merged at once. Any other child's shows when it is next
  // activated.
  if (TFrameWindow* frame = frame_of_child(this); frame && client && client->GetActiveMDIChild() == this)
    frame->MergeMenu(this);
}

void TMDIChild::ApplyMinMaxInfo() {
  QWidget* w = qt_ ? qt_->outer.data() : nullptr;
  if (!w) return;
  // The layer's own minimum is kept on the first call (a negative width means none is kept yet),
  // so each answer starts from it rather than from the last bounds applied.
  if (qt_->layerMinimum.width() < 0) qt_->layerMinimum = w->minimumSize();
  const TRect screen = owl_screen_work_area();
  // Offered: the screen's work area as the maximized size, position (0, 0), the layer's minimum
  // and no maximum for tracking.
  TMinMaxInfo info{TSize{screen.Width(), screen.Height()}, TPoint{0, 0},
                   TSize{qt_->layerMinimum.width(), qt_->layerMinimum.height()},
                   TSize{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}};
  SendMessage(WM_GETMINMAXINFO, 0, owl_ptr_word(&info));
  // A handler may destroy the window, and then nothing is applied.
  if (!qt_ || !qt_->outer) return;  // the handler let it go
  const auto bound = [](int v) { return std::clamp(v, 0, int(QWIDGETSIZE_MAX)); };
  w->setMinimumSize(bound(info.minTrackSize.cx), bound(info.minTrackSize.cy));
  // The maximum never falls below the minimum: a minimum width of 200 with a maximum of 150 gives
  // a maximum of 200.
  w->setMaximumSize(std::max(bound(info.maxTrackSize.cx), w->minimumWidth()),
                    std::max(bound(info.maxTrackSize.cy), w->minimumHeight()));
}

i64 TMDIChild::DefWindowProc(OwlMessage& m) {
  // An MDI child's close box goes straight to CanClose and Destroy, without a WM_CLOSE.
  if (m.message == WM_SYSCOMMAND && (u32(m.wParam) & 0xFFF0) == SC_CLOSE) {
    if (CanClose()) Destroy();
    return 0;
  }
  return TWindow::DefWindowProc(m);
}

TDecoratedMDIFrame::TDecoratedMDIFrame(std::string_view title, u32 menu_resource, TMDIClient& client,
                                       bool /*trackMenuSelection*/)
    : TDecoratedFrame(nullptr, title, &client), mdiClient_(client) {
  // The frame has no widget yet, so BuildMenu does nothing here: the resource is recorded and the
  // menu is built in CreateQt.
  AssignMenu(menu_resource);
}

namespace {

// The window below `root` whose widget has the keyboard focus, or null.
TWindow* focus_below(TWindow* root) {
  // Depth first: the first window found whose client or outer widget has the focus.
  for (TWindow* w : root->Children()) {
    const QWidget* client = owl_client_widget(*w);
    const QWidget* outer = owl_outer_widget(*w);
    if ((client && client->hasFocus()) || (outer && outer->hasFocus())) return w;
    if (TWindow* deeper = focus_below(w)) return deeper;
  }
  return nullptr;
}

}  // namespace

std::vector<TEventHandler*> TDecoratedMDIFrame::CommandChain() {
  std::vector<TEventHandler*> chain;
  // For an edit control in a pane of the active child the chain is edit, pane, child, then the MDI
  // client, the frame and the application.
  if (TMDIChild* child = mdiClient_.GetActiveMDIChild()) {
    // the window with the focus inside the child first, then its parents
    for (TWindow* w = focus_below(child); w && w != child; w = w->Parent()) chain.push_back(w);
    chain.push_back(child);
  }
  for (TEventHandler* h : TFrameWindow::CommandChain()) chain.push_back(h);
  return chain;
}

// ---------------------------------------------------------------- dialogs

TDialog::TDialog(TWindow* parent, std::string_view title) : TWindow(parent, title) {}

void TDialog::CreateQt() {
  // The parent's outer widget owns the dialog, and the dialog blocks the whole application while
  // it is shown.
  QWidget* owner = Parent() && Parent()->Qt() ? Parent()->Qt()->outer.data() : nullptr;
  auto* dlg = new OwlDialog(this, owner);
  // a dialog's caption carries its close box alone: no minimize or maximize
  dlg->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  dlg->setWindowModality(Qt::ApplicationModal);
  qt_->client = new OwlClient(this, dlg);
  // The client fills the dialog with no margins.
  auto* layout = new QVBoxLayout(dlg);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(qt_->client);
  qt_->outer = dlg;
}

int TDialog::Execute() {
  // Create does nothing when the dialog already exists.
  Create();
  auto* dlg = qt_ ? qobject_cast<QDialog*>(qt_->outer.data()) : nullptr;
  if (!dlg) return -1;
  // shown first, so that a placement made while it was hidden is applied
  // again with its border known
  ShowWindow(SW_SHOWNORMAL);
  // The result is what ends the modal loop, such as the value that CloseWindow passes to done.
  return owl_exec_modal(*dlg);
}

void TDialog::CloseWindow(int result) {
  // Ends the modal loop with `result`. The window is not destroyed here.
  if (auto* dlg = qt_ ? qobject_cast<QDialog*>(qt_->outer.data()) : nullptr) dlg->done(result);
}

// ---------------------------------------------------------------- test access

const QImage& owl_window_image(const TWindow& w) {
  // A window without Qt state gives a shared empty image.
  static const QImage none;
  return w.Qt() ? w.Qt()->image : none;
}

QWidget* owl_outer_widget(const TWindow& w) { return w.Qt() ? w.Qt()->outer.data() : nullptr; }

QWidget* owl_client_widget(const TWindow& w) { return w.Qt() ? w.Qt()->client.data() : nullptr; }
