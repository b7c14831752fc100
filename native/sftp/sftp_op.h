// The operations a connection's workers carry out, one variant each, with the sender of the
// command's reply: SftpOp for the browsing worker, TransferOp for the transfer connection. The
// queued transfers have no reply: their outcome is an event.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/page.h"
#include "common/reply_sender.h"
#include "common/result.h"
#include "files/file_entry.h"
#include "sftp/channel.h"
#include "sftp/transfer_cancels.h"

namespace tc {

using ByteList = std::vector<std::uint8_t>;

template <class V>
using Reply = ReplySender<V>;
using DoneReply = ReplySender<void>;

namespace op {

struct List {
    std::string path;
    Reply<std::vector<FileEntry>> reply;
};
struct Download {
    SessionKey id;
    std::string path;
    Reply<ByteList> reply;
};
struct DownloadTo {
    SessionKey id;
    std::string remote_path;
    std::string local_path;
    std::optional<DoneReply> reply;
    std::optional<std::uint64_t> download_id;
    CancelFlag cancel;  // only the queued form has one
};
struct Upload {
    SessionKey id;
    std::string remote_path;
    ByteList data;
    DoneReply reply;
};
struct UploadFile {
    SessionKey id;
    std::string local_path;
    std::string remote_path;
    std::optional<DoneReply> reply;
    std::optional<std::uint64_t> upload_id;
    CancelFlag cancel;  // only the queued form has one
};
struct Delete {
    std::string path;
    bool is_dir;
    DoneReply reply;
};
struct Rename {
    std::string old_path;
    std::string new_path;
    DoneReply reply;
};
struct Mkdir {
    std::string path;
    DoneReply reply;
};
struct MkdirAll {
    std::string path;
    DoneReply reply;
};
struct Exec {
    std::string cmd;
    Reply<std::string> reply;
};

}  // namespace op

using SftpOp =
    std::variant<op::List, op::Download, op::Delete, op::Rename, op::Mkdir, op::MkdirAll, op::Exec>;
using TransferOp = std::variant<op::DownloadTo, op::UploadFile, op::Upload>;

}  // namespace tc
