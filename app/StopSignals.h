#pragma once
// SIGTERM (a logout, a shutdown, kill), SIGINT (Ctrl-C) and SIGHUP (the
// terminal the window was started from closed) end the window as its close
// button does, whatever is open over it: a running scan stops cleanly and a
// settings write that failed is tried once more.

class QWidget;

namespace orvella {

// From here on a stop signal closes every modal box and file dialog (each
// answers "Cancel", so the code that opened it goes on and returns), then
// window, and ends the application's event loop.
void CloseOnStopSignals(QWidget& window);

// Whether a stop signal has been handled for the window that is still there:
// a box or dialog asked for from then on answers "Cancel" without showing,
// so that no code keeps the program open by asking again.
bool StopSignalReceived();

}  // namespace orvella
