/*
 * Builds the JSON payloads of the connection and transfer events and hands them to the sink with
 * the page they are for. A TransferReport holds what stays the same during a transfer; its kind
 * picks the event names and the key of the number, and each call adds the current figures.
 */
#include "sftp/sftp_events.h"

#include <algorithm>

#include "sftp/sftp_texts.h"

namespace tc {

namespace {

// The pct value of the progress events.
int progress_percent(std::uint64_t moved, std::uint64_t total) {
    // 128 bits: moved × 100 must not wrap for any file size.
    const auto pct = static_cast<unsigned __int128>(moved) * 100 / total;
    // 2 of 3 bytes give 200 / 3 = 66; 3 of 3 give 100, held at 99, so only the finished event
    // marks the end. The caller must rule out a total of 0.
    return static_cast<int>(std::min<unsigned __int128>(pct, 99));
}

}  // namespace

void emit_sftp_disconnected(const SftpEventSink& sink, SessionKey id) {
    sink(id.page, "sftp-disconnected", json(id.id));
}

// Only a reference to the sink is kept, so the sink must outlive the report.
TransferReport::TransferReport(const SftpEventSink& sink, Kind kind, SessionKey id, Tagged tagged,
                               std::optional<std::uint64_t> number)
    : sink_(sink), kind_(kind), id_(id), tagged_(tagged), number_(number) {}

json TransferReport::number_json() const {
    return number_ ? json(*number_) : json(nullptr);
}

void TransferReport::progress(std::uint64_t moved, std::uint64_t total) const {
    if (total == 0) return;
    json payload = json::object();
    payload["id"] = id_.id;
    const char* key = kind_ == Kind::download ? "downloadId" : "uploadId";
    if (tagged_ == Tagged::yes) payload[key] = number_json();
    payload["pct"] = progress_percent(moved, total);
    payload["done"] = moved;
    payload["total"] = total;
    sink_(id_.page, kind_ == Kind::download ? "sftp-download-progress" : "sftp-upload-progress",
          payload);
}

void TransferReport::finished(const Status& outcome, bool cancelled) const {
    if (!number_) return;
    json payload = json::object();
    payload["id"] = id_.id;
    payload[kind_ == Kind::download ? "downloadId" : "uploadId"] = *number_;
    // Checked before the outcome, so a cancelled transfer reports the cancel text even when the
    // outcome is a success.
    if (cancelled) {
        payload["ok"] = false;
        payload["error"] = sftp_texts::transfer_cancelled;
    } else {
        payload["ok"] = outcome.ok();
        payload["error"] = outcome ? json(nullptr) : json(outcome.error().message());
    }
    payload["cancelled"] = cancelled;
    sink_(id_.page, kind_ == Kind::download ? "sftp-download-finished" : "sftp-upload-finished",
          payload);
}

}  // namespace tc
