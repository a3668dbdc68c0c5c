#pragma once
// The program told to end from outside (SIGTERM, SIGINT, SIGHUP: a logout, kill,
// Ctrl+C in a terminal), as every layer sees it. The shell's signal handler notes the
// request here and its main loop ends the program (shell/main/Termination.h); work on
// the GUI thread that keeps the window alive by pumping events asks EndRequested
// between its steps and stops there.
//
// Work that may never come back (a plug-in's own code) runs inside a THeldWork. A
// watcher thread sees the request even then: it asks the work to break off (the
// owner's breakOff), and when the GUI thread has still not left the work a moment
// later, writes the settings as they stood when the work began and ends the process.
#include <functional>

namespace qm {

// The signal handler's part: async-signal-safe.
void NoteEndRequest();
bool EndRequested();

// Starts the watcher thread, once (the shell's start). Without it a held work is
// ended only by its own return.
void StartEndWatch();

// Writes the settings on the watcher thread; it touches nothing the GUI thread owns.
using TEndWriter = std::function<void()>;
// prepare runs on the GUI thread as each held work begins and makes the writer from
// the settings as they stand (the main window's); empty: nothing is written.
void SetEndWriter(std::function<TEndWriter()> prepare);

// GUI thread. While one lives, the code it wraps may not come back; breakOff is
// called on the watcher thread, again and again, to set the GUI thread free (it must
// be safe there, and return).
class THeldWork {
 public:
  explicit THeldWork(std::function<void()> breakOff);
  ~THeldWork();
  THeldWork(const THeldWork&) = delete;
  THeldWork& operator=(const THeldWork&) = delete;
};

}  // namespace qm
