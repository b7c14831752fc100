// The state the host keeps for the life of the process and hands to the commands that name it.
#pragma once

#include <tuple>

namespace tc {

struct App;
class DbState;
class ConnState;
class SessionLogs;
class SftpState;
class TransferCancels;
class BlurEnabled;
class CatalogueSlot;
class ForwardRunner;
class DesktopWindow;

// Each member is set once and never replaced: during start-up, or for the catalogue, once a new
// one replaces a damaged file. A command that names a state which is not there yet is refused
// rather than run.
class ManagedState {
  public:
    template <class T>
    T* find() const {
        return std::get<T*>(held_);
    }
    template <class T>
    void put(T& state) {
        std::get<T*>(held_) = &state;
    }

  private:
    std::tuple<App*, DbState*, ConnState*, SessionLogs*, SftpState*, TransferCancels*, BlurEnabled*,
               CatalogueSlot*, ForwardRunner*, DesktopWindow*>
        held_{};
};

}  // namespace tc
