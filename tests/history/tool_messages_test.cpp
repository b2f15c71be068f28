// The history commands' messages and codes: the same fault gives the same
// line and code across commands, a failed write of standard output is said,
// long lists of devices stop after ten names, a dump imported before names
// the stored one, and a device whose firmware was changed shows each.
#include <gtest/gtest.h>

#include <string>

#include "support/dump_builder.h"
#include "support/files.h"
#include "support/history_dumps.h"
#include "support/tool_process.h"

namespace mvprot::test {
namespace {

// Runs the tool as a user would and compares its exit codes and message texts with exact wording.
// The tests fill a temporary folder with generated dumps, import them with `history add`, then
// search what later commands write to their output and error streams. The store file is what
// passes from one command to the next, so the order of imports matters: it settles the dump IDs
// and which dump counts as the earlier one.
ToolRun tool(const std::vector<std::string>& args) { return run_tool(MVPROT_TOOL, args); }
ToolRun onto_full_disk(const std::vector<std::string>& args) {
    // /dev/full can be opened like a file but fails each write with "No space left on device", so
    // the fault comes after the command has started its work.
    return run_tool(MVPROT_TOOL, args, ToolStreams::from_bytes("").stdout_to("/dev/full"));
}

TEST(HistoryMessages, AFailedWriteOfStandardOutputIsSaidWith74ByEveryCommand) {
    TempDir d;
    const std::string db = d / "h.db", dump = d / "a.dmp";
    write_file(dump, device_dump(ten_minute_protocol(2021, 11, 3, 7, 4)));
    // The store is filled with standard output intact, because the commands below need one to
    // read. This also makes the `history add` among them a repeat, whose "already imported" line
    // is the text that cannot be written.
    ASSERT_EQ(tool({"history", "add", db, dump}).exit_code, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"--help"},
        {"history", "--help"},
        {"history", "export", "--help"},
        {"export", "--help"},
        {"history", "devices", db},
        {"history", "dumps", db},
        {"history", "summary", db},
        {"history", "summary", "--json", db},
        {"history", "export", db},
        {"history", "add", db, dump},
        {"text", dump},
        {"export", dump},
    };
    for (const auto& args : commands) {
        std::string shown;
        for (const std::string& arg : args) shown += " " + arg;
        const ToolRun r = onto_full_disk(args);
        // A short output can wait in a buffer until the tool ends, so the help texts reach this
        // code only if the last flush is checked too.
        EXPECT_EQ(r.exit_code, 74) << shown;
        EXPECT_NE(r.err.find("mvprot: cannot write to standard output: No space left on device\n"), std::string::npos)
            << shown << ": " << r.err;
    }
}

TEST(HistoryMessages, AnOutputNameTooLongIsTheSameFaultInABatchAndWithDashO) {
    TempDir d;
    // An input name of the longest length: its output, NAME.json, is longer.
    const std::string input = d / (std::string(253, 'n') + ".d");
    write_file(input, device_dump(ten_minute_protocol(2021, 11, 3, 7, 4)));
    // The input's 255 characters are the usual limit for one name. Its output has at least 258,
    // whether .json follows the whole name or replaces .d, so reading works and creating the
    // output fails.
    const ToolRun batch = tool({"check", "-o", d / "out/", input});
    // Here the name given is itself one character over that limit, which reaches the same fault
    // without a derived name.
    const ToolRun single = tool({"export", "-o", d / std::string(256, 'o'), input});
    EXPECT_EQ(batch.exit_code, 73) << batch.err;
    EXPECT_EQ(single.exit_code, 73) << single.err;
    EXPECT_NE(batch.err.find("File name too long"), std::string::npos) << batch.err;
    EXPECT_NE(single.err.find("File name too long"), std::string::npos) << single.err;
}

TEST(HistoryMessages, ManyDevicesAreNamedTenAtMost) {
    TempDir d;
    const std::string db = d / "h.db";
    std::vector<std::string> add = {"history", "add", db};
    for (int k = 0; k < 13; ++k) {
        const std::string name = d / ("d" + std::to_string(k) + ".dmp");
        // Serials run from 30000 to 30012, all five digits long, so their order as text is their
        // order as numbers and none is contained in another. The search for 30010 below depends on
        // that.
        write_file(name, device_dump(ten_minute_protocol(2021, 11, 3, 7, 2), std::to_string(30000 + k)));
        add.push_back(name);
    }
    ASSERT_EQ(tool(add).exit_code, 0);
    for (const char* command : {"summary", "html"}) {
        const ToolRun r = tool({"history", command, db});
        EXPECT_EQ(r.exit_code, 64) << command;
        EXPECT_NE(r.err.find("the history holds 13 devices, \"30000\", \"30001\""), std::string::npos) << r.err;
        // The bytes E2 80 A6 are an ellipsis in UTF-8. The tenth name is 30009, and 13 - 10 leaves
        // the 3.
        EXPECT_NE(r.err.find("\"30009\", \xE2\x80\xA6 and 3 more: choose one with --device"), std::string::npos)
            << r.err;
        // The eleventh serial must be nowhere in the message, not even after the count.
        EXPECT_EQ(r.err.find("30010"), std::string::npos) << r.err;
    }
}

TEST(HistoryMessages, AlreadyImportedNamesTheStoredDumpItsOffsetAndHowToChangeThem) {
    TempDir d;
    const std::string db = d / "h.db", a = d / "a.dmp", b = d / "b.dmp";
    write_file(a, device_dump(ten_minute_protocol(2021, 11, 3, 7, 4)));
    write_file(b, device_dump(ten_minute_protocol(2021, 11, 4, 7, 4)));
    // b goes in first and takes ID 1, so the "dump 2" expected below is a's ID in the store, not
    // its place on a command line.
    ASSERT_EQ(tool({"history", "add", db, b}).exit_code, 0);
    // a can take an offset of its own because it does not continue b's memory; within one memory a
    // differing offset is refused.
    ASSERT_EQ(tool({"history", "add", "--clock-offset", "+01:00", db, a}).exit_code, 0);
    // Again, with another offset: the stored one is named, not the new.
    const ToolRun again = tool({"history", "add", "--clock-offset", "+02:00", db, a});
    // A repeated import is no fault, even when its offset differs from the stored one.
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_NE(again.out.find(a + ": already imported as dump 2 with clock offset +01:00, nothing added "
                                 "(mvprot history remove deletes that dump, mvprot history offset changes its "
                                 "clock offset)\n"),
              std::string::npos)
        << again.out;
}

// A dump of the counter with firmware `fw`, read out at `read_out`.
std::string firmware_dump(const std::string& fw, const std::string& read_out, int day) {
    Sections710 s;
    s.serial = "23456";
    s.fw = fw;
    // The read-out time and the protocol's day are set separately, so callers keep them in step:
    // "03.11.2021 12:00:00" goes with day 3, whose four intervals end by 07:40.
    s.date_time = read_out;
    return dump_710(ten_minute_protocol(2021, 11, day, 7, 4), s).text();
}

TEST(HistoryMessages, AFirmwareChangeIsShownNotMergedSilently) {
    TempDir d;
    const std::string db = d / "h.db";
    write_file(d / "old.dmp", firmware_dump("7.10Cb03", "03.11.2021 12:00:00", 3));
    write_file(d / "new.dmp", firmware_dump("7.10Cb04", "20.11.2021 08:30:00", 20));
    // Read out on the 10th, between the other two, but imported last: this tells the order of
    // read-out from the order of import.
    write_file(d / "old-again.dmp", firmware_dump("7.10Cb03", "10.11.2021 12:00:00", 10));
    const ToolRun add = tool({"history", "add", db, d / "old.dmp", d / "new.dmp"});
    // The change is told on the error stream but does not fail the import.
    EXPECT_EQ(add.exit_code, 0) << add.err;
    EXPECT_NE(add.err.find("new.dmp: the device \"23456\" had firmware 7.10Cb03 in its latest earlier dump, this "
                           "dump names 7.10Cb04"),
              std::string::npos)
        << add.err;
    // Going back to the earlier firmware is a change too.
    const ToolRun same = tool({"history", "add", db, d / "old-again.dmp"});
    // "Earlier" means imported before: new.dmp was read out ten days after this dump and is still
    // the one it is compared with.
    EXPECT_NE(same.err.find("firmware 7.10Cb04 in its latest earlier dump, this dump names 7.10Cb03"),
              std::string::npos)
        << same.err;

    const ToolRun devices = tool({"history", "devices", db});
    // Three dumps give two entries. Each firmware stands once with its first read-out, so
    // old-again.dmp neither adds a third entry nor moves the start of 7.10Cb03 from the 3rd.
    EXPECT_NE(devices.out.find("\n23456\t7.10Cb03 from 2021-11-03T12:00:00Z, 7.10Cb04 from 2021-11-20T08:30:00Z\t"),
              std::string::npos)
        << devices.out;
    const ToolRun summary = tool({"history", "summary", db});
    EXPECT_EQ(summary.exit_code, 0) << summary.err;
    EXPECT_NE(summary.out.find("\n  firmware changed: 7.10Cb03 from 2021-11-03T12:00:00Z, 7.10Cb04 from "
                               "2021-11-20T08:30:00Z\n"),
              std::string::npos)
        << summary.out;

    // A device with one firmware keeps its one-word field and no such line.
    const std::string one = d / "one.db";
    // This needs a second store, since h.db already holds both firmwares.
    ASSERT_EQ(tool({"history", "add", one, d / "old.dmp", d / "old-again.dmp"}).exit_code, 0);
    // The tab straight after the firmware shows that no "from" and no time follow it.
    EXPECT_NE(tool({"history", "devices", one}).out.find("\n23456\t7.10Cb03\t"), std::string::npos);
    EXPECT_EQ(tool({"history", "summary", one}).out.find("firmware changed"), std::string::npos);
}

}  // namespace
}  // namespace mvprot::test
