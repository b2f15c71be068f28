// The tool keeps the file history alone and hands a command on a server's
// history to its companion program: the tool maps no database client (and
// in a build without sanitizers starts as a static program), a server URI in
// either place of history copy is handed over, a missing companion is said
// in one line with exit 69, and a file's history never leaves the tool.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/tool_process.h"

namespace mvprot::test {
namespace {

// What the dynamic loader would do for a program: whether it asks for one
// (PT_INTERP) and the shared libraries it names (DT_NEEDED).
struct ElfLinks {
    bool read = false;
    bool interpreter = false;
    std::vector<std::string> needed;
};

template <typename T>
bool read_at(const std::string& bytes, std::size_t offset, T& out) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

ElfLinks elf_links(const std::string& path) {
    const std::string bytes = read_file(path);
    ElfLinks links;
    Elf64_Ehdr eh{};
    if (!read_at(bytes, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
        return links;
    std::vector<Elf64_Phdr> headers(eh.e_phnum);
    for (std::size_t i = 0; i < headers.size(); ++i)
        if (!read_at(bytes, eh.e_phoff + i * sizeof(Elf64_Phdr), headers[i])) return links;
    // A virtual address of a loaded segment, as an offset into the file.
    auto file_offset = [&](Elf64_Addr address) -> std::size_t {
        for (const Elf64_Phdr& p : headers)
            if (p.p_type == PT_LOAD && address >= p.p_vaddr && address < p.p_vaddr + p.p_filesz)
                return p.p_offset + (address - p.p_vaddr);
        return bytes.size();
    };
    std::vector<Elf64_Xword> needed;
    Elf64_Addr strtab = 0;
    for (const Elf64_Phdr& p : headers) {
        if (p.p_type == PT_INTERP) links.interpreter = true;
        if (p.p_type != PT_DYNAMIC) continue;
        for (std::size_t at = p.p_offset; at + sizeof(Elf64_Dyn) <= p.p_offset + p.p_filesz; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d{};
            if (!read_at(bytes, at, d) || d.d_tag == DT_NULL) break;
            if (d.d_tag == DT_NEEDED) needed.push_back(d.d_un.d_val);
            if (d.d_tag == DT_STRTAB) strtab = d.d_un.d_ptr;
        }
    }
    const std::size_t strings = file_offset(strtab);
    for (const Elf64_Xword n : needed) {
        if (strings + n >= bytes.size()) return links;
        links.needed.emplace_back(bytes.c_str() + strings + n);
    }
    links.read = true;
    return links;
}

bool names_library(const ElfLinks& links, const std::string& prefix) {
    for (const std::string& n : links.needed)
        if (n.starts_with(prefix)) return true;
    return false;
}

TEST(ServerCompanion, TheToolMapsNoDatabaseClientAndItsCompanionDoes) {
    const ElfLinks tool = elf_links(MVPROT_TOOL);
    ASSERT_TRUE(tool.read) << MVPROT_TOOL;
    EXPECT_FALSE(names_library(tool, "libpq")) << "the tool links libpq";
    // Without sanitizers the tool is linked statically: no loader at all.
    EXPECT_EQ(!tool.interpreter, MVPROT_TOOL_STATIC != 0) << MVPROT_TOOL;
    if (MVPROT_TOOL_STATIC) {
        EXPECT_TRUE(tool.needed.empty());
    }

    const ElfLinks companion = elf_links(MVPROT_COMPANION);
    ASSERT_TRUE(companion.read) << MVPROT_COMPANION;
    EXPECT_TRUE(companion.interpreter);
    EXPECT_TRUE(names_library(companion, "libpq.so")) << MVPROT_COMPANION;
}

// A copy of the tool alone in a folder, with or without its companion in
// the place the installed tree keeps it.
class LoneTool : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(bin_);
        std::filesystem::copy_file(MVPROT_TOOL, tool_);
    }
    ToolRun run(const std::vector<std::string>& args) const { return run_tool(tool_, args); }
    void install_companion() const {
        const std::filesystem::path place = std::filesystem::path(bin_) / MVPROT_COMPANION_FROM_BIN;
        std::filesystem::create_directories(place);
        std::filesystem::copy_file(MVPROT_COMPANION, place / "mvprot-postgres");
    }
    TempDir dir_;
    std::string bin_ = dir_ / "bin";
    std::string tool_ = bin_ + "/mvprot";
};

TEST_F(LoneTool, AServerUriWithoutTheCompanionIsRefusedInOneLine) {
    // Port 1: nothing is ever connected to, the hand-over comes first.
    const std::string uri = "postgresql://alice:s3cret@127.0.0.1:1/network";
    const std::string db = dir_ / "counter.db";
    const std::vector<std::vector<std::string>> commands = {
        {"history", "devices", uri},
        {"history", "add", uri, sample_path("demo.dmp")},
        {"history", "export", "--schema", "s", uri},
        {"history", "copy", db, uri},
        {"history", "copy", uri, db},
        {"history", "watch", uri, dir_.path()},
    };
    for (const auto& args : commands) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.exit_code, 69) << args[1] << ": " << r.err;
        EXPECT_EQ(r.err,
                  "mvprot: a history on a PostgreSQL server needs the program mvprot-postgres, which is "
                  "neither at " +
                      bin_ + "/mvprot-postgres nor at " + bin_ + "/" + MVPROT_COMPANION_FROM_BIN + "/mvprot-postgres\n")
            << args[1];
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(db)) << "copy wrote the file before it handed over";
    // A usage error is the tool's own, before any hand-over.
    const ToolRun usage = run({"history", "add", uri});
    EXPECT_EQ(usage.exit_code, 64) << usage.err;
}

TEST_F(LoneTool, AFileHistoryNeverLeavesTheTool) {
    const std::string db = dir_ / "postgresql:x";  // a file named like a scheme
    const std::vector<std::vector<std::string>> commands = {
        {"history", "add", db, sample_path("demo.dmp")},
        {"history", "devices", "--schema", "other", db},
        {"history", "copy", db, dir_ / "copy.db"},
        {"history", "export", dir_ / "copy.db"},
    };
    for (const auto& args : commands) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.exit_code, 0) << args[1] << ": " << r.err;
    }
    EXPECT_EQ(run({"csv", sample_path("demo.dmp")}).exit_code, 0);
}

TEST_F(LoneTool, TheInstalledCompanionGetsTheUnchangedCommand) {
    install_companion();
    // The companion's own answer: it tried the server (nothing listens on
    // port 1) and names the URI without its password.
    const ToolRun r = run({"history", "devices", "--schema", "s", "postgresql://alice:s3cret@127.0.0.1:1/network"});
    EXPECT_EQ(r.exit_code, 66) << r.err;
    EXPECT_NE(r.err.find("mvprot: postgresql://alice@127.0.0.1:1/network: cannot connect"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace mvprot::test
