// What the SFTP side reports to the page by itself: the end of a connection and the progress and
// outcome of transfers. The payloads are built here; the sink delivers them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/page.h"
#include "common/result.h"

namespace tc {

// Delivers an event to one page. Called from the connections' threads, several at once; it must
// not call back into SftpState.
using SftpEventSink = std::function<void(PageId page, std::string_view name, const json& payload)>;

// "sftp-disconnected" with the connection id as a bare number.
void emit_sftp_disconnected(const SftpEventSink& sink, SessionKey id);

// Progress and outcome of one transfer. `tag` decides the payload: a download to memory carries
// no transfer number at all, the other forms carry theirs, or null for the synchronous forms.
class TransferReport {
  public:
    enum class Kind { download, upload };
    enum class Tagged { no, yes };

    TransferReport(const SftpEventSink& sink, Kind kind, SessionKey id, Tagged tagged,
                   std::optional<std::uint64_t> number);

    // pct: the bytes moved × 100 / total, rounded down, never above 99; done and total: the
    // bytes. Nothing for a total of 0.
    void progress(std::uint64_t moved, std::uint64_t total) const;
    // Only queued transfers (those with a number) report their end. A cancelled one reports
    // the cancel text whatever stopped it.
    void finished(const Status& outcome, bool cancelled) const;

  private:
    json number_json() const;

    const SftpEventSink& sink_;
    Kind kind_;
    SessionKey id_;
    Tagged tagged_;
    std::optional<std::uint64_t> number_;
};

}  // namespace tc
