// A dialog's tests act on it while it runs: the act is queued before the
// dialog's own loop starts and runs from that loop.
#pragma once

#include <QTimer>

#include <functional>

#include "halv80/gui/dlg_frame.h"

// Runs `act` on the dialog of class D being run, once its loop has started;
// nothing when no such dialog runs.
template <class D>
void when_running(std::function<void(D&)> act) {
  QTimer::singleShot(0, [act] {
    if (auto* d = dynamic_cast<D*>(TQNDialog::Running)) act(*d);
  });
}

// As above; `opened` tells whether it ran.
template <class D>
void when_running(bool& opened, std::function<void(D&)> act) {
  opened = false;
  when_running<D>([&opened, act](D& d) {
    opened = true;
    act(d);
  });
}
