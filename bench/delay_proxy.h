// A TCP proxy on 127.0.0.1 that holds every byte for a fixed time in each direction, as a
// distant server's network would, without limiting bandwidth: bytes are read as soon as they
// arrive, stamped, and written once their time has come.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace bench {

class DelayProxy {
  public:
    // Forwards every connection to 127.0.0.1:`target_port` with `one_way` delay each way.
    // Runs on threads of its own until the process ends.
    static std::unique_ptr<DelayProxy> start(std::uint16_t target_port,
                                             std::chrono::microseconds one_way);
    std::uint16_t port() const { return port_; }

  private:
    explicit DelayProxy(std::uint16_t port) : port_(port) {}
    std::uint16_t port_;
};

}  // namespace bench
