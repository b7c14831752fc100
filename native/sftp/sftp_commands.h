// The SFTP commands of the page. Argument keys in the command table, in parameter order.
//
// sftp_connect waits for the session to be made and so runs on the async executor. The commands
// that need a worker's answer take the sender of their reply and hand it to the worker with the
// operation: they return at once and hold no thread while the worker is busy or the server is
// silent. The queued transfers and sftp_disconnect answer at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "files/file_entry.h"
#include "sftp/sftp_op.h"
#include "sftp/sftp_state.h"
#include "sftp/transfer_cancels.h"

namespace tc {

// Null once the session is authenticated and the connection registered.
Status sftp_connect(SftpState& sftp, SessionKey id, ConnectionSettings settings);
// Always null, for unknown ids too.
Status sftp_disconnect(SftpState& sftp, SessionKey id);

void sftp_list(SftpState& sftp, SessionKey id, std::string path,
               Reply<std::vector<FileEntry>> reply);
void sftp_mkdir(SftpState& sftp, SessionKey id, std::string path, DoneReply reply);
void sftp_mkdir_all(SftpState& sftp, SessionKey id, std::string path, DoneReply reply);
void sftp_delete(SftpState& sftp, SessionKey id, std::string path, bool is_dir, DoneReply reply);
void sftp_rename(SftpState& sftp, SessionKey id, std::string old_path, std::string new_path,
                 DoneReply reply);
// The command's standard input is closed at once: a command that reads it ends.
void sftp_exec_command(SftpState& sftp, SessionKey id, std::string cmd, Reply<std::string> reply);

void sftp_download(SftpState& sftp, SessionKey id, std::string remote_path, Reply<ByteList> reply);
void sftp_download_to(SftpState& sftp, SessionKey id, std::string remote_path,
                      std::string local_path, DoneReply reply);
Status sftp_download_to_async(SftpState& sftp, TransferCancels& cancels, SessionKey id,
                              std::uint64_t download_id, std::string remote_path,
                              std::string local_path);
// Into the user's downloads folder ("unknown path" when there is none), as `filename` there.
Status sftp_download_to_downloads_async(SftpState& sftp, TransferCancels& cancels, SessionKey id,
                                        std::uint64_t download_id, std::string remote_path,
                                        std::string filename);
void sftp_upload(SftpState& sftp, SessionKey id, std::string remote_path, ByteList data,
                 DoneReply reply);
void sftp_upload_file(SftpState& sftp, SessionKey id, std::string local_path,
                      std::string remote_path, DoneReply reply);
Status sftp_upload_file_async(SftpState& sftp, TransferCancels& cancels, SessionKey id,
                              std::uint64_t upload_id, std::string local_path,
                              std::string remote_path);
// Stops the queued transfer of `id` whose download or upload number is `transfer_id`: one that
// waits is skipped, one that runs stops after its current piece. Its finished event says so.
// Null at once, for unknown numbers too.
Status sftp_cancel_transfer(TransferCancels& cancels, SessionKey id, std::uint64_t transfer_id);

}  // namespace tc
