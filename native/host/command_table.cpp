// The command table: name, where it runs, the handler, and the argument keys in parameter order.
// A handler's managed-state parameters are supplied by the host and have no key.
#include "host/command_table.h"

#include "catalogue/backup_envelope.h"
#include "catalogue/catalogue_restore.h"
#include "catalogue/group_commands.h"
#include "catalogue/key_commands.h"
#include "catalogue/server_commands.h"
#include "catalogue/server_user_commands.h"
#include "catalogue/service_commands.h"
#include "desktop/app_info.h"
#include "desktop/downloads.h"
#include "desktop/local_files.h"
#include "desktop/local_list.h"
#include "desktop/remote_version.h"
#include "desktop/user_manual.h"
#include "files/downloads_folder.h"
#include "forwards/forward_commands.h"
#include "host/catalogue_slot.h"
#include "host/quit_command.h"
#include "host/window_look.h"
#include "sftp/sftp_commands.h"
#include "ssh/ssh_config_import.h"
#include "terminal/session_log_commands.h"
#include "terminal/terminal_commands.h"

namespace tc {

const std::vector<Command>& command_table() {
    static const std::vector<Command> table = {
        // Catalogue. The commands that read or write passwords run off the main loop: the
        // first of them may wait for the key in the Secret Service.
        make_command<&catalogue_state>("catalogue_state", Runs::ui),
        make_command<&catalogue_start_fresh>("catalogue_start_fresh", Runs::ui),
        make_command<&catalogue_key_state>("catalogue_key_state", Runs::async),
        make_command<&catalogue_new_key>("catalogue_new_key", Runs::async),
        make_command<&db_get_groups>("db_get_groups", Runs::ui),
        make_command<&db_add_group>("db_add_group", Runs::ui, "name", "parentId"),
        make_command<&db_update_group>("db_update_group", Runs::ui, "id", "name"),
        make_command<&db_move_group>("db_move_group", Runs::ui, "id", "parentId"),
        make_command<&db_delete_group>("db_delete_group", Runs::ui, "id"),
        make_command<&db_get_servers>("db_get_servers", Runs::async),
        make_command<&db_add_server>("db_add_server", Runs::async, "server"),
        make_command<&db_update_server>("db_update_server", Runs::async, "server"),
        make_command<&db_delete_server>("db_delete_server", Runs::ui, "id"),
        make_command<&db_get_all_server_users>("db_get_all_server_users", Runs::async),
        make_command<&db_add_server_user>("db_add_server_user", Runs::async, "user"),
        make_command<&db_delete_server_users_by_server>("db_delete_server_users_by_server",
                                                        Runs::ui, "serverId"),
        make_command<&db_get_services>("db_get_services", Runs::ui, "serverId"),
        make_command<&db_get_all_services>("db_get_all_services", Runs::ui),
        make_command<&db_add_service>("db_add_service", Runs::ui, "service"),
        make_command<&db_update_service>("db_update_service", Runs::ui, "service"),
        make_command<&db_delete_service>("db_delete_service", Runs::ui, "id"),
        make_command<&db_set_service_related_servers>("db_set_service_related_servers", Runs::ui,
                                                      "serviceId", "serverIds"),
        make_command<&db_restore_catalogue>("db_restore_catalogue", Runs::async, "mode", "groups",
                                            "servers", "forwards"),
        make_command<&db_get_forwards>("db_get_forwards", Runs::ui),
        make_command<&db_add_forward>("db_add_forward", Runs::ui, "forward"),
        make_command<&db_update_forward>("db_update_forward", Runs::ui, "forward"),
        make_command<&db_delete_forward>("db_delete_forward", Runs::ui, "id"),
        // scrypt takes a tenth of a second on purpose: off the main loop.
        make_command<&seal_backup>("seal_backup", Runs::async, "passphrase", "content"),
        make_command<&open_backup>("open_backup", Runs::async, "passphrase", "envelope"),
        // Hosts of the user's SSH client configuration, for import into the catalogue. Off the
        // main loop: the files may sit on a slow or network home.
        make_command<&ssh_config_entries>("ssh_config_entries", Runs::async),

        // Terminal sessions
        // The login's settings come spread among the arguments: their keys are listed with
        // ConnectionSettings.
        make_command<&connect_server>("connect_server", Runs::ui, "id", "cols", "rows"),
        make_command<&write_to_server>("write_to_server", Runs::ui, "id", "data"),
        make_command<&resize_server>("resize_server", Runs::ui, "id", "cols", "rows"),
        make_command<&disconnect_server>("disconnect_server", Runs::ui, "id"),
        make_command<&ack_terminal_output>("ack_terminal_output", Runs::ui, "id", "count"),
        make_command<&answer_askpass>("answer_askpass", Runs::ui, "id", "request", "answer"),
        // Opens a connection of its own, so it never runs on the main loop.
        make_command<&terminal_working_folder>("terminal_working_folder", Runs::async, "id"),
        // Session logs: files in the data folder, made off the main loop.
        make_command<&terminal_log_start>("terminal_log_start", Runs::async, "id", "serverName",
                                          "style", "timestamps"),
        make_command<&terminal_log_stop>("terminal_log_stop", Runs::ui, "id"),
        make_command<&terminal_log_folder>("terminal_log_folder", Runs::async, "serverName"),

        // Port forwards: each start spawns one SSH client and returns. Starting a running
        // forward starts it again, so restart is the same command under its own name.
        make_command<&forward_start>("forward_start", Runs::ui, "id"),
        make_command<&forward_start>("forward_restart", Runs::ui, "id"),
        make_command<&forward_stop>("forward_stop", Runs::ui, "id"),
        make_command<&forward_states>("forward_states", Runs::ui),
        make_command<&forward_answer_askpass>("forward_answer_askpass", Runs::ui, "id", "request",
                                              "answer"),

        // SFTP: sftp_connect waits for the session and runs on the executor. The commands that
        // answer through a reply sender run on the main loop, only to hand their operation to
        // the connection's worker; the queued transfers and sftp_disconnect answer at once.
        make_command<&sftp_connect>("sftp_connect", Runs::async, "id"),
        make_command<&sftp_disconnect>("sftp_disconnect", Runs::ui, "id"),
        make_command<&sftp_list>("sftp_list", Runs::ui, "id", "path"),
        make_command<&sftp_mkdir>("sftp_mkdir", Runs::ui, "id", "path"),
        make_command<&sftp_mkdir_all>("sftp_mkdir_all", Runs::ui, "id", "path"),
        make_command<&sftp_delete>("sftp_delete", Runs::ui, "id", "path", "isDir"),
        make_command<&sftp_rename>("sftp_rename", Runs::ui, "id", "oldPath", "newPath"),
        make_command<&sftp_exec_command>("sftp_exec_command", Runs::ui, "id", "cmd"),
        make_command<&sftp_download>("sftp_download", Runs::ui, "id", "remotePath"),
        make_command<&sftp_download_to>("sftp_download_to", Runs::ui, "id", "remotePath",
                                        "localPath"),
        make_command<&sftp_download_to_async>("sftp_download_to_async", Runs::ui, "id",
                                              "downloadId", "remotePath", "localPath"),
        make_command<&sftp_download_to_downloads_async>("sftp_download_to_downloads_async",
                                                        Runs::ui, "id", "downloadId", "remotePath",
                                                        "filename"),
        make_command<&sftp_upload>("sftp_upload", Runs::ui, "id", "remotePath", "data"),
        make_command<&sftp_upload_file>("sftp_upload_file", Runs::ui, "id", "localPath",
                                        "remotePath"),
        make_command<&sftp_upload_file_async>("sftp_upload_file_async", Runs::ui, "id", "uploadId",
                                              "localPath", "remotePath"),
        // Only raises a flag the transfer checks between pieces.
        make_command<&sftp_cancel_transfer>("sftp_cancel_transfer", Runs::ui, "id", "transferId"),

        // Local files
        make_command<&local_home>("local_home", Runs::ui),
        make_command<&local_list>("local_list", Runs::ui, "path"),
        make_command<&local_delete>("local_delete", Runs::ui, "path", "isDir"),
        make_command<&local_mkdir_all>("local_mkdir_all", Runs::ui, "path"),
        make_command<&open_local_path>("open_local_path", Runs::ui, "path"),
        make_command<&read_local_file>("read_local_file", Runs::ui, "path"),
        make_command<&read_text_file>("read_text_file", Runs::ui, "path"),
        make_command<&write_text_file>("write_text_file", Runs::ui, "path", "content"),
        make_command<&local_downloads_dir>("local_downloads_dir", Runs::ui),
        make_command<&open_downloads_dir>("open_downloads_dir", Runs::ui),

        // Application information
        make_command<&app_build_version>("app_build_version", Runs::ui),
        make_command<&app_build_date>("app_build_date", Runs::ui),
        make_command<&fetch_remote_version>("fetch_remote_version", Runs::async),
        make_command<&open_user_manual>("open_user_manual", Runs::ui),
        make_command<&app_quit>("app_quit", Runs::ui),

        // Window
        make_command<&set_window_transparency>("set_window_transparency", Runs::ui, "opacity"),
    };
    return table;
}

}  // namespace tc
