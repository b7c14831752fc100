// The desktop window's facilities, as commands of the table: its title, its file chooser, and
// the default browser for web addresses.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "host/command.h"

namespace tc {

// The window the facilities act on, in the managed state while the desktop shell runs.
class DesktopWindow {
  public:
    explicit DesktopWindow(GtkWindow* window) : window_(window) {}
    GtkWindow* gtk() const { return window_; }

  private:
    GtkWindow* window_;  // lives until the process ends
};

std::vector<Command> desktop_facilities();

// An http or https address: the only kind the window hands to the default browser, so that
// neither a catalogue entry nor a link in the page becomes a way to open local files or to give
// other schemes to whatever application claims them.
bool is_web_address(const char* uri);

}  // namespace tc
