/*
 * Turns each command of the page into an operation and hands it to the connection registered under
 * the session key. Listing, directory, delete, rename, exec and in-memory download operations go
 * through send() to the browsing worker; the other transfers go through queue_transfer() to the
 * transfer lane. A command with a reply moves it into the operation, and a missing connection is
 * answered through that reply. The numbered transfers have no reply: their status only says
 * whether they were queued, and the outcome follows as an event.
 */
#include "sftp/sftp_commands.h"

#include <filesystem>

#include "files/downloads_folder.h"
#include "sftp/sftp_texts.h"

namespace tc {

Status sftp_connect(SftpState& sftp, SessionKey id, ConnectionSettings settings) {
    return sftp.connect(id, settings);
}

Status sftp_disconnect(SftpState& sftp, SessionKey id) {
    sftp.disconnect(id);
    return {};
}

void sftp_list(SftpState& sftp, SessionKey id, std::string path,
               Reply<std::vector<FileEntry>> reply) {
    sftp.send(id, op::List{std::move(path), std::move(reply)});
}

void sftp_mkdir(SftpState& sftp, SessionKey id, std::string path, DoneReply reply) {
    sftp.send(id, op::Mkdir{std::move(path), std::move(reply)});
}

void sftp_mkdir_all(SftpState& sftp, SessionKey id, std::string path, DoneReply reply) {
    sftp.send(id, op::MkdirAll{std::move(path), std::move(reply)});
}

void sftp_delete(SftpState& sftp, SessionKey id, std::string path, bool is_dir, DoneReply reply) {
    sftp.send(id, op::Delete{std::move(path), is_dir, std::move(reply)});
}

void sftp_rename(SftpState& sftp, SessionKey id, std::string old_path, std::string new_path,
                 DoneReply reply) {
    sftp.send(id, op::Rename{std::move(old_path), std::move(new_path), std::move(reply)});
}

void sftp_exec_command(SftpState& sftp, SessionKey id, std::string cmd, Reply<std::string> reply) {
    sftp.send(id, op::Exec{std::move(cmd), std::move(reply)});
}

void sftp_download(SftpState& sftp, SessionKey id, std::string remote_path, Reply<ByteList> reply) {
    // Shares the browsing worker's queue, so it takes its turn with listings and the other
    // operations there; op::Download is no part of TransferOp.
    sftp.send(id, op::Download{id, std::move(remote_path), std::move(reply)});
}

// The reply alone carries the outcome: without a number TransferReport::finished() sends no event,
// and without a flag sftp_cancel_transfer() has nothing to stop.
void sftp_download_to(SftpState& sftp, SessionKey id, std::string remote_path,
                      std::string local_path, DoneReply reply) {
    // Refused, the reply has been answered already.
    (void)sftp.queue_transfer(id, op::DownloadTo{id, std::move(remote_path), std::move(local_path),
                                                 std::move(reply), std::nullopt, nullptr});
}

namespace {
// Both queued download forms.
Status queue_sftp_download(SftpState& sftp, TransferCancels& cancels, SessionKey id,
                           std::uint64_t download_id, std::string remote_path,
                           std::string local_path) {
    // The arguments are evaluated before the call, so the cancel flag is registered under its
    // number before the lane can see the transfer.
    return sftp.queue_transfer(
        id, op::DownloadTo{id, std::move(remote_path), std::move(local_path), std::nullopt,
                           download_id, cancels.add(id, download_id)});
}
}  // namespace

Status sftp_download_to_async(SftpState& sftp, TransferCancels& cancels, SessionKey id,
                              std::uint64_t download_id, std::string remote_path,
                              std::string local_path) {
    return queue_sftp_download(sftp, cancels, id, download_id, std::move(remote_path),
                               std::move(local_path));
}

Status sftp_download_to_downloads_async(SftpState& sftp, TransferCancels& cancels, SessionKey id,
                                        std::uint64_t download_id, std::string remote_path,
                                        std::string filename) {
    auto folder = local_downloads_dir();
    if (!folder) return std::move(folder).error();
    // The name usually comes from a server's listing: only a plain name stays inside the folder.
    if (filename.empty() || filename == "." || filename == ".." ||
        filename.find('/') != std::string::npos)
        return fail(sftp_texts::download_name_refused(filename));
    // Joining comes after the check because an absolute right-hand side replaces the folder:
    // "/tmp/x" would yield "/tmp/x" and not a path in the folder.
    const std::string local_path = (std::filesystem::path(*folder) / filename).string();
    return queue_sftp_download(sftp, cancels, id, download_id, std::move(remote_path), local_path);
}

void sftp_upload(SftpState& sftp, SessionKey id, std::string remote_path, ByteList data,
                 DoneReply reply) {
    (void)sftp.queue_transfer(
        id, op::Upload{id, std::move(remote_path), std::move(data), std::move(reply)});
}

void sftp_upload_file(SftpState& sftp, SessionKey id, std::string local_path,
                      std::string remote_path, DoneReply reply) {
    (void)sftp.queue_transfer(id, op::UploadFile{id, std::move(local_path), std::move(remote_path),
                                                 std::move(reply), std::nullopt, nullptr});
}

Status sftp_upload_file_async(SftpState& sftp, TransferCancels& cancels, SessionKey id,
                              std::uint64_t upload_id, std::string local_path,
                              std::string remote_path) {
    // UploadFile takes the local path first, DownloadTo the remote one. Both are strings, so
    // swapped arguments would still compile.
    return sftp.queue_transfer(
        id, op::UploadFile{id, std::move(local_path), std::move(remote_path), std::nullopt,
                           upload_id, cancels.add(id, upload_id)});
}

Status sftp_cancel_transfer(TransferCancels& cancels, SessionKey id, std::uint64_t transfer_id) {
    // Needs only the flags, not SftpState: no connection is looked up and the registry's lock is
    // not taken.
    cancels.cancel(id, transfer_id);
    return {};
}

}  // namespace tc
