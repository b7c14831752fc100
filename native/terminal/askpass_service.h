// The running program's side of the password helper: a private folder (0700) holding the socket
// (0600) the helpers ask on and the helper's link to this program, and the sessions that may be
// asked about, each known by a secret of its own.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"
#include "terminal/askpass_session.h"

namespace tc {

class AskpassService {
  public:
    // Opens the folder and the socket, and starts answering. `program` is this program's file,
    // started through the link as the helper.
    static Result<std::unique_ptr<AskpassService>> start(const std::string& program);

    AskpassService(std::string folder, UniqueFd listener, UniqueFd stop);
    AskpassService(const AskpassService&) = delete;
    AskpassService& operator=(const AskpassService&) = delete;
    // Stops answering and removes the folder.
    ~AskpassService();

    // Makes `session` answerable and gives the environment entries that make an SSH client ask
    // it. The session stays known until forget().
    Result<std::vector<std::string>> enlist(std::shared_ptr<AskpassSession> session);
    void forget(const std::shared_ptr<AskpassSession>& session);

  private:
    void serve();
    void handle(UniqueFd connection);

    const std::string folder_;
    const UniqueFd listener_;
    const UniqueFd stop_;
    std::mutex m_;
    std::map<std::string, std::shared_ptr<AskpassSession>> sessions_;
    std::thread thread_;
};

}  // namespace tc
