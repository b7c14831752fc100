#include "sftp/sftp_worker.h"

#include "sftp/remote_ops.h"
#include "sftp/transfers.h"

namespace tc {
namespace {

using Kind = TransferReport::Kind;
using Tagged = TransferReport::Tagged;

template <class V>
void answer(Reply<V>& reply, Result<V> result) {
    std::move(reply).send(std::move(result));
}
void answer(std::optional<DoneReply>& reply, Status result) {
    if (reply) std::move(*reply).send(std::move(result));
}

// Carries out one operation on the connection's session.
struct Dispatch {
    LIBSSH2_SESSION* s;
    const SftpEventSink& events;

    void operator()(op::List& o) const { answer(o.reply, sftp_list_dir(s, o.path)); }
    void operator()(op::Download& o) const {
        const TransferReport report(events, Kind::download, o.id, Tagged::no, std::nullopt);
        answer(o.reply, sftp_download_bytes(s, o.path, report));
    }
    void operator()(op::DownloadTo& o) const {
        const TransferReport report(events, Kind::download, o.id, Tagged::yes, o.download_id);
        Status done = sftp_download_file(s, o.remote_path, o.local_path, report, o.cancel);
        report.finished(done, !done && is_cancelled(o.cancel));
        answer(o.reply, std::move(done));
    }
    void operator()(op::Upload& o) const {
        answer(o.reply, sftp_upload_bytes(s, o.id.id, o.remote_path, o.data));
    }
    void operator()(op::UploadFile& o) const {
        const TransferReport report(events, Kind::upload, o.id, Tagged::yes, o.upload_id);
        Status done =
            sftp_upload_local_file(s, o.id.id, o.local_path, o.remote_path, report, o.cancel);
        report.finished(done, !done && is_cancelled(o.cancel));
        answer(o.reply, std::move(done));
    }
    void operator()(op::Delete& o) const {
        answer(o.reply, sftp_delete_recursive(s, o.path, o.is_dir));
    }
    void operator()(op::Rename& o) const {
        answer(o.reply, sftp_rename_path(s, o.old_path, o.new_path));
    }
    void operator()(op::Mkdir& o) const { answer(o.reply, sftp_make_dir(s, o.path)); }
    void operator()(op::MkdirAll& o) const { answer(o.reply, sftp_make_dir_all(s, o.path)); }
    void operator()(op::Exec& o) const { answer(o.reply, sftp_exec(s, o.cmd)); }
};

}  // namespace

void run_sftp_actor(SshSession session, QueueReceiver<SftpOp> queue, const SftpEventSink& events) {
    const Dispatch dispatch{session.get(), events};
    while (auto next = queue.receive()) std::visit(dispatch, *next);
}

}  // namespace tc
