// The update check against a real HTTP server on loopback, the manual search over real folders,
// and the downloads folder rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include "desktop/build_facts.h"
#include "desktop/downloads.h"
#include "files/downloads_folder.h"
#include "desktop/remote_version.h"
#include "desktop/user_manual.h"
#include "desktop_fixture.h"
#include "http_stub.h"

namespace tc {
namespace {

namespace fs = std::filesystem;
using test::HttpStub;
using test::ScratchDir;

// Runs the version fetch against stub HTTP servers on loopback, the manual search over folders
// built on disk, and the downloads folder rule over plain strings. Each fetch case hands a stub's
// address to the fetch and compares the body, or uses this check to demand an error whose reason
// is unset, so a failure that carries a reason fails the test too. The manual cases share a
// fixture that builds trees in a scratch folder and compare the path found. Two of them depend on
// the current folder of the whole process, so they cannot share it with tests on other threads.
bool rejected_with_null(const Result<std::string>& r) {
    return !r && !r.error().reason;
}

TEST(FetchVersion, BodyWhateverTheStatus) {
    struct Case {
        const char* name;
        std::string response;
        std::string body;
    };
    const std::string html = "<html><body><h1>404 Not Found</h1></body></html>";
    // The status is not judged: a 404 page comes back as a success, and an empty 500 body as a
    // successful empty string. In the last case FF and FE each become U+FFFD (EF BF BD), so 4
    // bytes arrive as 8.
    for (const auto& c : std::vector<Case>{
             {"ok", HttpStub::response(200, "application/json", R"({"ver":"1.0.8"})"),
              R"({"ver":"1.0.8"})"},
             {"404 page", HttpStub::response(404, "text/html", html), html},
             {"500 empty", HttpStub::response(500, "text/plain", ""), ""},
             {"not UTF-8", HttpStub::response(200, "text/plain", "v\xff\xfe!"),
              "v\xEF\xBF\xBD\xEF\xBF\xBD!"},
         }) {
        HttpStub server(c.response);
        auto r = fetch_version_from(server.url());
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(*r, c.body) << c.name;
    }
}

TEST(FetchVersion, FollowsARedirect) {
    // The target must exist first, because its address goes into the Location header of the second
    // stub.
    HttpStub target(HttpStub::response(200, "application/json", R"({"ver":"2.0.0"})"));
    HttpStub mover(
        HttpStub::response(302, "text/html", "moved", "Location: " + target.url() + "\r\n"));
    auto r = fetch_version_from(mover.url());
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, R"({"ver":"2.0.0"})");
}

TEST(FetchVersion, EveryFailureRejectsWithNull) {
    // A port nobody listens on: take a free one and close it again.
    std::string closed_url;
    {
        HttpStub gone(HttpStub::response(200, "text/plain", "x"));
        // The address is copied out because the stub is gone at the closing brace, before the
        // fetch runs.
        closed_url = gone.url();
    }
    EXPECT_TRUE(rejected_with_null(fetch_version_from(closed_url)));

    // One byte over the limit rejects the whole reply; it is not cut to the limit.
    HttpStub huge(HttpStub::response(200, "text/plain", std::string(kMaxVersionBody + 1, 'v')));
    EXPECT_TRUE(rejected_with_null(fetch_version_from(huge.url())));

    // This file exists on a normal system, so the rejection comes from the scheme and not from a
    // missing file.
    EXPECT_TRUE(rejected_with_null(fetch_version_from("file:///etc/passwd")));
    EXPECT_TRUE(rejected_with_null(fetch_version_from("not a url")));
}

TEST(FetchVersion, SilentServerRejectsWithNullAtTheLimit) {
    HttpStub silent(HttpStub::Silent{});
    auto r = fetch_version_from(silent.url());
    EXPECT_TRUE(rejected_with_null(r));
    // The count shows that the request did reach the server and was not repeated after the time
    // ran out.
    EXPECT_EQ(silent.requests(), 1);
}

TEST(FetchVersion, UnconfiguredBuildSendsNothing) {
    // With an address built in, the call below would go out to a real server.
    if (std::string(build_facts::version_url).size() > 0)
        GTEST_SKIP() << "this build has a version address";
    EXPECT_TRUE(rejected_with_null(fetch_remote_version()));
}

class ManualSearch : public ::testing::Test {
  protected:
    // Puts a manual (or, with `as_folder`, a folder of that name) at `rel` under the scratch dir.
    fs::path put(const std::string& rel, bool as_folder = false) {
        // For a file only its parents are created; for a folder the last part is created too, so a
        // folder ends up under the PDF's name.
        const fs::path p = dir_.path() / rel;
        fs::create_directories(as_folder ? p : p.parent_path());
        if (!as_folder) test::write_file(p.string(), "%PDF-1.4");
        return p;
    }
    fs::path base(const std::string& rel) {
        fs::create_directories(dir_.path() / rel);
        return dir_.path() / rel;
    }
    // GoogleTest builds a new fixture object for each test, so no test sees the tree of another.
    ScratchDir dir_;
};

TEST_F(ManualSearch, CandidatesInOrder) {
    // All three places under the first base come before any place under the second. The list is
    // made from the names alone; neither base has to exist.
    const auto c = manual_candidates({"/r", "/w"});
    const std::vector<fs::path> expected = {"/r/documents/Tidecrest_manual.pdf",
                                            "/r/_up_/documents/Tidecrest_manual.pdf",
                                            "/r/Tidecrest_manual.pdf",
                                            "/w/documents/Tidecrest_manual.pdf",
                                            "/w/_up_/documents/Tidecrest_manual.pdf",
                                            "/w/Tidecrest_manual.pdf"};
    EXPECT_EQ(c, expected);
}

TEST_F(ManualSearch, ResourceFolderWinsOverTheCurrentFolder) {
    const fs::path resources = base("res"), cwd = base("work");
    const fs::path in_resources = put("res/documents/Tidecrest_manual.pdf");
    put("work/documents/Tidecrest_manual.pdf");
    EXPECT_EQ(find_manual({resources, cwd}), in_resources);
}

TEST_F(ManualSearch, FoundUnderTheParentsDocumentsFolder) {
    const fs::path cwd = base("project/app");
    const fs::path manual = put("project/documents/Tidecrest_manual.pdf");
    // The current folder project/app holds no manual itself; the hit comes from its parent, the
    // third base.
    EXPECT_EQ(find_manual({base("res"), cwd, cwd.parent_path(), base("bin")}), manual);
}

TEST_F(ManualSearch, FoldersAreSkippedAndLinksToFilesCount) {
    const fs::path first = base("first"), second = base("second");
    put("first/documents/Tidecrest_manual.pdf", true);
    const fs::path real = put("elsewhere/real.pdf");
    const fs::path link = second / "_up_" / "documents" / "Tidecrest_manual.pdf";
    fs::create_directories(link.parent_path());
    fs::create_symlink(real, link);
    // The folder that bears the manual's name is passed over without ending the search. The result
    // is the path of the link, not of real.pdf behind it.
    EXPECT_EQ(find_manual({first, second}), link);
    EXPECT_EQ(find_manual({first}), std::nullopt);
    EXPECT_EQ(find_manual({}), std::nullopt);
}

TEST_F(ManualSearch, ResourceFolderOfABuildTreeOrAnInstallation) {
    const fs::path build = base("build");
    // Without share/tidecrest inside the given folder, the answer is the one beside it, even
    // though that does not exist here. Once the inner one is created, it wins.
    EXPECT_EQ(resource_folder(build), dir_.path() / "share" / "tidecrest");
    base("build/share/tidecrest");
    EXPECT_EQ(resource_folder(build), build / "share" / "tidecrest");
    EXPECT_EQ(resource_folder("/usr/bin"), fs::path("/usr/share/tidecrest"));
}

TEST_F(ManualSearch, ThisProcessSearchesResourceCurrentParentAndExecutableFolders) {
    const fs::path exe_dir = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path cwd = fs::current_path();
    const auto bases = manual_search_bases();
    ASSERT_EQ(bases.size(), 4u);
    EXPECT_EQ(bases[0], resource_folder(exe_dir));
    EXPECT_EQ(bases[1], cwd);
    EXPECT_EQ(bases[2], cwd.parent_path());
    EXPECT_EQ(bases[3], exe_dir);
}

TEST_F(ManualSearch, MissingManualGivesItsText) {
    const fs::path old = fs::current_path();
    // The search also looks in the parent of the current folder, so two levels are made to keep
    // that parent free of a manual as well.
    fs::current_path(base("empty/here"));
    auto st = open_user_manual();
    // Put back before the assertions: a failed ASSERT returns at once and would leave later tests
    // in the scratch folder.
    fs::current_path(old);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "사용자 매뉴얼 PDF 파일을 찾을 수 없습니다.");
}

TEST(Downloads, XdgFolderThenHomeDownloadsThenNone) {
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<std::string> folder;
    };
    // An empty XDG value counts as unset, and a trailing slash on the home folder is not doubled.
    // An empty home gives no folder at all, not "/Downloads".
    for (const auto& c : std::vector<Case>{
             {"/home/a/다운로드", "/home/a", "/home/a/다운로드"},
             {nullptr, "/home/a", "/home/a/Downloads"},
             {"", "/home/a/", "/home/a/Downloads"},
             {nullptr, nullptr, std::nullopt},
             {nullptr, "", std::nullopt},
         }) {
        EXPECT_EQ(downloads_folder(c.xdg, c.home), c.folder)
            << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    }
}

}  // namespace
}  // namespace tc
