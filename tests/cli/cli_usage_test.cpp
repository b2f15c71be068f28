// The command table and what is made from it: the usage lines as users have
// them, every COMMAND --help, the parsers taking every option the table
// lists, "did you mean" for mistyped commands and options, the man page and
// the bash completion.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/help.h"
#include "cli/usage/command_table.h"
#include "mvprot/formats.h"
#include "mvprot/records.h"
#include "support/files.h"
#include "support/tool_process.h"

namespace mvprot::test {
namespace {

namespace usage = cli::usage;

// The path of the tool under test, a string literal set by the build.
const char kTool[] = MVPROT_TOOL;

// The expected usage is spelled out here in full and not put together from the table. A change in
// the table that moves a column, drops an option or reorders commands therefore shows up as a
// difference.
TEST(CommandTable, UsageLinesAreTheOnesTheToolHasAlwaysPrinted) {
    const std::string tool_usage =
        "usage: mvprot text    [-o PATH] [FILE|-]            text report of the dump\n"
        "       mvprot csv     [-o PATH] [FILE|-]            CSV table: "
        "date;time;puls;interval[s];dH/dt[uSv/h];comment\n"
        "       mvprot check   [-o PATH] [FILE|-]            pre-check: {\"status\": S, \"rows\": R, \"interval\": I}\n"
        "       mvprot summary [--json] [-o PATH] [FILE|-]   device, time span, dose-rate figures, event counts\n"
        "       mvprot html    [-o PATH] [FILE|-]            self-contained HTML page with a dose-rate chart\n"
        "       mvprot text|csv|check|html -o DIR [-j N] FILE...\n"
        "       mvprot summary [--json] -o DIR [-j N] FILE...\n"
        "                                                    batch: one output file per dump in DIR\n"
        "       mvprot export  [--format csv|ndjson|influx] [--events] [--clock-offset +HH:MM] [-o PATH] [FILE|-]\n"
        "                                                    intervals, events or periods as CSV, NDJSON or line "
        "protocol\n"
#if MVPROT_WITH_HISTORY
        "       mvprot history add|devices|dumps|export|summary|html|dump|remove|offset|rebuild|watch|copy DB ...\n"
        "                                                    dumps merged into one SQLite file (history --help)\n"
#else
        "       mvprot history ...                           not in this build: it has no SQLite\n"
#endif
        "       mvprot --help | --version\n";
    EXPECT_EQ(usage::tool_usage(), tool_usage);
    // The constant and the text made from the table are two ways to the same usage and have to
    // stay equal.
    EXPECT_EQ(std::string(cli::kUsage), tool_usage);
    const usage::CommandSpec* exports = usage::find(usage::commands(), "export");
    ASSERT_NE(exports, nullptr);
    // A command's own usage leaves out the description that the tool's usage prints beside or
    // below the call.
    EXPECT_EQ(usage::command_usage(*exports),
              "usage: mvprot export [--format csv|ndjson|influx] [--events] [--clock-offset +HH:MM] [-o PATH] "
              "[FILE|-]\n");
#if MVPROT_WITH_HISTORY
    EXPECT_EQ(usage::command_usage(*usage::find(usage::commands(), "history")),
              "usage: mvprot history add [--clock-offset +HH:MM] [--dry-run] [--schema NAME] DB FILE...\n"
              "       mvprot history devices DB [--schema NAME]\n"
              "       mvprot history dumps DB [--schema NAME]\n"
              "       mvprot history export DB [--device SN] [--from TIME] [--to TIME] [--format csv|ndjson|influx]\n"
              "                             [--events] [-o PATH] [--schema NAME]\n"
              "       mvprot history summary DB [--device SN] [--from TIME] [--to TIME] [--json] [--schema NAME]\n"
              "       mvprot history html DB [--device SN] [--from TIME] [--to TIME] [-o PATH] [--schema NAME]\n"
              "       mvprot history dump DB ID [-o PATH] [--schema NAME]\n"
              "       mvprot history remove DB ID... [--schema NAME]\n"
              "       mvprot history offset DB ID +HH:MM [--schema NAME]\n"
              "       mvprot history rebuild DB [--schema NAME]\n"
              "       mvprot history watch [--clock-offset +HH:MM] [--settle SECONDS] [--poll] [--schema NAME] DB DIR\n"
              "       mvprot history copy DB DST [--schema NAME]\n");
#endif
}

// Each command (and subcommand) with each of its options, then --help:
// the tool takes every option the table lists and prints the command's
// help. An option the parser does not know fails as a usage error.
TEST(CommandTable, TheToolTakesEveryOptionOfTheTableAndPrintsTheCommandsHelp) {
    struct Call {
        std::vector<std::string> words;  // command, or command and subcommand
        // Points into the command table and is used after the loop that collects it, so
        // usage::commands() has to give access to a table that outlives that loop.
        const usage::CommandSpec* row;
    };
    std::vector<Call> calls;
    for (const usage::CommandSpec& c : usage::commands()) {
        // One call for the command alone and one for each subcommand, such as {"history"} and
        // {"history", "add"}.
        calls.push_back({{c.name}, &c});
        for (const usage::CommandSpec& s : c.subcommands) calls.push_back({{c.name, s.name}, &s});
    }
    for (const Call& call : calls) {
        // Looked up by the command's name even for a subcommand: "history add --help" has to print
        // the help of history as a whole.
        const std::string help = usage::command_help(call.words[0]);
        // The lambda copies the words before it appends --help, because the call's own list is
        // const and is needed again for the options below.
        const ToolRun plain = run_tool(kTool, [&] {
            std::vector<std::string> a = call.words;
            a.emplace_back("--help");
            return a;
        }());
#if !MVPROT_WITH_HISTORY
        if (call.words[0] == "history") continue;  // says it is not in this build (cli_test)
#endif
        EXPECT_EQ(plain.exit_code, 0) << call.words.back() << plain.err;
        EXPECT_EQ(plain.out, help) << call.words.back();
        for (const usage::OptionSpec& o : call.row->options) {
            std::vector<std::string> args = call.words;
            // The list has two entries in either case. An option without a short name puts its
            // long name in twice, which costs one extra run and saves a special case.
            for (const std::string& name :
                 {std::string(o.name), o.short_name != 0 ? std::string("-") + o.short_name : std::string(o.name)}) {
                std::vector<std::string> with = args;
                with.push_back(name);
                // The value only has to be present, not to make sense. "export --format 1 --help"
                // must still exit 0 although 1 is no format, so help has to win over the check of
                // the value.
                if (o.argument.takes_value()) with.emplace_back("1");
                with.emplace_back("--help");
                const ToolRun r = run_tool(kTool, with);
                EXPECT_EQ(r.exit_code, 0) << call.words.back() << " " << name << ": " << r.err;
            }
        }
    }
    // The loop above compares the tool with command_help; this ties the help of a report command
    // to that of mvprot --help.
    const ToolRun text_help = run_tool(kTool, {"text", "--help"});
    EXPECT_EQ(text_help.out, run_tool(kTool, {"--help"}).out) << "a report command's help is the tool's";
}

TEST(CommandTable, TheFormatOptionNamesTheExportFormats) {
    // The names joined as the usage line shows them, "csv|ndjson|influx". A format added to the
    // formats' table must then appear in the option's argument too.
    const std::string names = formats::export_format_names("|", "|");
    for (const char* command : {"export", "history"}) {
        const usage::CommandSpec* c = usage::find(usage::commands(), command);
        ASSERT_NE(c, nullptr);
        // The command's own row comes first and its subcommands follow, since "history" has
        // --format on its export subcommand.
        std::vector<const usage::CommandSpec*> rows = {c};
        for (const usage::CommandSpec& s : c->subcommands) rows.push_back(&s);
        for (const usage::CommandSpec* s : rows)
            for (const usage::OptionSpec& o : s->options)
                if (std::string(o.name) == "--format") {
                    EXPECT_EQ(std::string(o.argument.text()), names) << s->name;
                }
    }
}

// mvprot export --help names the formats and the event kinds from their
// tables: every format with its paragraph and its file name in a folder,
// every kind by its stable name in number order, with its value where it
// has one.
TEST(ExportHelp, NamesEveryFormatAndEveryEventKindOfTheTables) {
    const std::string help = usage::command_help("export");
    for (const formats::ExportFormat& f : formats::export_formats()) {
        SCOPED_TRACE(f.name);
        // The line feed and indent tie the match to the start of an option's paragraph. The space
        // after the name keeps one format from being found as the beginning of a longer one.
        EXPECT_NE(help.find(std::string("\n  --format ") + f.name + " "), std::string::npos);
        EXPECT_NE(help.find(std::string("NAME") + f.extension), std::string::npos);
    }
    const std::size_t events = help.find("\n  --events ");
    ASSERT_NE(events, std::string::npos);
    // The paragraph runs up to the next option. The search starts at events + 1 so that it does
    // not find the same heading again; if no option follows, the result is npos and substr takes
    // the rest of the text.
    const std::string paragraph = help.substr(events, help.find("\n  --", events + 1) - events);
    // The paragraph's words, as the kinds' names and values read in them.
    std::string words;
    // Turns each run of line feeds and spaces into one space and drops any at the start. A name
    // and its "(value:" are then found together even where the help breaks the line between them.
    for (const char c : paragraph) {
        if (c == '\n' || c == ' ') {
            if (!words.empty() && words.back() != ' ') words += ' ';
        } else {
            words += c;
        }
    }
    // Each search begins behind the previous name, so a kind listed out of order is not found and
    // the assertion fails.
    std::size_t at = 0;
    for (const EventKindInfo& k : kEventKinds) {
        SCOPED_TRACE(k.name);
        const std::size_t name = words.find(std::string(" ") + k.name, at);
        ASSERT_NE(name, std::string::npos) << "in number order: " << words;
        // name is the position of the space before the word. With the space at 10 and a name of 5
        // letters, at becomes 16, the first character after the name.
        at = name + 1 + std::strlen(k.name);
        // " (value:" is 8 characters long. The comparison works both ways: a kind with a value
        // must show it, and a kind without one must not.
        EXPECT_EQ(words.compare(at, 8, " (value:") == 0, k.has_value) << words.substr(at, 20);
    }
    // The text after the usage line fits a terminal.
    for (std::size_t line = help.find("\n\n"), end = 0; line < help.size(); line = end + 1) {
        end = help.find('\n', line);
        EXPECT_LE(end - line, 80u) << help.substr(line, end - line);
    }
}

// The cases set both sides of the rule. "tetx" has four letters, a third of which is less than
// two, yet replacing letters one by one would take two steps to reach "text"; a swap of neighbours
// therefore has to count as one step.
TEST(DidYouMean, TheNearestWordWithinAThirdOfItsLetters) {
    const std::vector<std::string_view> words = {"text", "csv", "check", "summary", "html", "export", "history"};
    const struct {
        const char* typed;
        const char* suggested;  // "" for none
    } cases[] = {
        {"hsitory", "history"},  // two letters swapped
        {"histroy", "history"},
        {"tetx", "text"},
        {"summry", "summary"},
        {"sumary", "summary"},
        {"chekc", "check"},
        {"htm", "html"},
        {"exprt", "export"},
        {"csvv", "csv"},
        {"history", ""},  // the word itself: nothing to suggest
        {"xyz", ""},
        {"frobnicate", ""},
        {"", ""},
        {"h", ""},
    };
    for (const auto& c : cases) {
        // The suggestion starts with "; " because it is appended to an error message. Without a
        // suggestion it is empty and the message ends where it was.
        const std::string expected =
            *c.suggested != '\0' ? std::string("; did you mean \"") + c.suggested + "\"?" : std::string();
        EXPECT_EQ(usage::did_you_mean(c.typed, words), expected) << c.typed;
    }
    EXPECT_EQ(usage::did_you_mean(std::string(200, 'a'), words), "") << "a long text is no typing error";
}

TEST(DidYouMean, TheToolNamesTheNearestOnTheMessagesFirstLine) {
    // The candidates depend on the place of the mistake. The first word is compared with the
    // commands and with options such as --version, while an option is compared with those of its
    // own command: "text --json" gets no suggestion although summary has --json.
    const struct {
        std::vector<std::string> args;
        const char* first_line;
    } cases[] = {
        {{"hsitory"}, "mvprot: unknown command \"hsitory\"; did you mean \"history\"?"},
        {{"tetx", "a.dmp"}, "mvprot: unknown command \"tetx\"; did you mean \"text\"?"},
        {{"--verison"}, "mvprot: unknown command \"--verison\"; did you mean \"--version\"?"},
        {{"bogus"}, "mvprot: unknown command \"bogus\""},
        {{"summary", "--jsno"}, "mvprot: unknown option \"--jsno\"; did you mean \"--json\"?"},
        {{"text", "--ouptut", "x"}, "mvprot: unknown option \"--ouptut\"; did you mean \"--output\"?"},
        {{"text", "--json"}, "mvprot: unknown option \"--json\""},  // the summary's, not the text report's
        {{"csv", "-x"}, "mvprot: unknown option \"-x\""},
        {{"export", "--formt", "csv"}, "mvprot: unknown option \"--formt\"; did you mean \"--format\"?"},
        {{"export", "--event"}, "mvprot: unknown option \"--event\"; did you mean \"--events\"?"},
#if MVPROT_WITH_HISTORY
        {{"history", "ad", "db"}, "mvprot: unknown history subcommand \"ad\"; did you mean \"add\"?"},
        {{"history", "devies", "db"}, "mvprot: unknown history subcommand \"devies\"; did you mean \"devices\"?"},
        {{"history", "export", "db", "--devcie", "1"},
         "mvprot: unknown option \"--devcie\"; did you mean \"--device\"?"},
#endif
    };
    for (const auto& c : cases) {
        const ToolRun r = run_tool(kTool, c.args);
        EXPECT_EQ(r.exit_code, 64) << c.first_line;
        EXPECT_EQ(r.out, "");
        // Compares the whole first line, so a suggestion that should not be there fails as well.
        // If there is no line feed, find gives npos and the whole text is compared.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line);
        EXPECT_NE(r.err.find("usage: mvprot"), std::string::npos) << "the usage follows: " << r.err;
    }
}

// One parser reads the options of every command: the forms of an option
// with a value, its errors and "--" are the same whatever the command.
TEST(OneParser, EveryCommandReadsAnOptionsFormsAndErrorsTheSameWay) {
    TempDir d;
    const std::string dump = sample_path("demo.dmp");
    // Each entry is the beginning of a command line that works by itself once its input is added.
    // The options under test are put behind it.
    std::vector<std::vector<std::string>> commands = {{"text"}, {"summary", "--json"}, {"export", "--events"}};
#if MVPROT_WITH_HISTORY
    // The export from the history needs a database with a dump in it, and the runs below depend on
    // that, so a failure here ends the test.
    ASSERT_EQ(run_tool(kTool, {"history", "add", d / "db.sqlite", dump}).exit_code, 0);
    commands.push_back({"history", "export", d / "db.sqlite"});
#endif
    for (const std::vector<std::string>& c : commands) {
        SCOPED_TRACE(c.front() + " " + c.back());
        const bool history = c.front() == "history";
        // Puts the options under test between the command and its input file. The history command
        // already names its database, so it gets no dump at the end.
        const auto run = [&](std::vector<std::string> more) {
            std::vector<std::string> args = c;
            args.insert(args.end(), more.begin(), more.end());
            if (!history) args.push_back(dump);
            return run_tool(kTool, args);
        };
        // The output on stdout without any added option, which each way of writing -o must
        // reproduce in the file.
        const ToolRun plain = run({});
        ASSERT_EQ(plain.exit_code, 0) << plain.err;
        const std::string out = d / "out";
        for (const std::vector<std::string>& form :
             {std::vector<std::string>{"-o", out}, {"-o" + out}, {"--output", out}, {"--output=" + out}}) {
            // Without this a form that wrote nothing would still pass, because the file left by
            // the form before it holds the expected bytes.
            std::filesystem::remove(out);
            const ToolRun r = run(form);
            EXPECT_EQ(r.exit_code, 0) << form[0] << ": " << r.err;
            EXPECT_EQ(read_file(out), plain.out) << form[0];
        }
        // The messages differ in the name they use. A repeated option is reported by its long name
        // even when -o came first, a missing value by the form that was typed, and an unknown
        // option with its "=1". An empty argument after -o counts as no value.
        const struct {
            std::vector<std::string> args;
            std::string first_line;
        } errors[] = {
            {{"-o", out, "--output", out}, "mvprot: option --output given twice"},
            {{"--output="}, "mvprot: option --output= needs a value"},
            {{"-o", ""}, "mvprot: option -o needs a value"},
            {{"--outptu", out}, "mvprot: unknown option \"--outptu\"; did you mean \"--output\"?"},
            {{"--bogus=1"}, "mvprot: unknown option \"--bogus=1\""},
        };
        for (const auto& e : errors) {
            const ToolRun r = run(e.args);
            EXPECT_EQ(r.exit_code, 64) << e.first_line;
            EXPECT_EQ(r.err.substr(0, r.err.find('\n')), e.first_line);
            EXPECT_EQ(r.out, "");
        }
        // A value option as the last argument has no value.
        std::vector<std::string> last = c;
        // The dump has to stand before -o here; placed after it, it would be taken as the option's
        // value.
        if (!history) last.push_back(dump);
        last.push_back("-o");
        const ToolRun r = run_tool(kTool, last);
        EXPECT_EQ(r.exit_code, 64);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "mvprot: option -o needs a value");
    }
    // "--" ends the options: what follows is a file, whatever it looks like.
    write_file(d / "-o", read_file(dump));
    const std::string here = std::filesystem::current_path().string();
    // The name must reach the tool as a bare "-o". With the directory in front it would no longer
    // start with a dash, so the child has to be started inside the directory.
    std::filesystem::current_path(d.path());
    const ToolRun after_dashes = run_tool(kTool, {"text", "--", "-o"});
    const ToolRun export_dashes = run_tool(kTool, {"export", "--", "-o"});
    // Put back before the results are compared, since the current directory belongs to the whole
    // test process and the runs below start from it too.
    std::filesystem::current_path(here);
    EXPECT_EQ(after_dashes.exit_code, 0) << after_dashes.err;
    // Compared with the report on the sample under its own path, so the file's name must not show
    // in the report.
    EXPECT_EQ(after_dashes.out, run_tool(kTool, {"text", dump}).out);
    EXPECT_EQ(export_dashes.exit_code, 0) << export_dashes.err;
    EXPECT_EQ(export_dashes.out, run_tool(kTool, {"export", dump}).out);
    // The report commands' -j, in its forms; a number it cannot use.
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{"-j", "2"}, {"-j2"}, {"--jobs", "2"}, {"--jobs=2"}}) {
        // The slash at the end marks the output as a directory, so even a single dump is handled
        // as a batch. No step of this test creates the directory first.
        std::vector<std::string> args = {"text", "-o", d / "batch/"};
        args.insert(args.end(), form.begin(), form.end());
        args.push_back(dump);
        EXPECT_EQ(run_tool(kTool, args).exit_code, 0) << form[0];
    }
    // 0 and 1025 lie just outside the range from 1 to 1024. "-1" has to be taken as the value of
    // -j and refused as a number, not reported as an unknown option.
    for (const char* bad : {"0", "1025", "x", "-1"}) {
        const ToolRun r = run_tool(kTool, {"text", "-o", d / "batch/", "-j", bad, dump});
        EXPECT_EQ(r.exit_code, 64) << bad;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "mvprot: -j needs a number of threads from 1 to 1024") << bad;
    }
    // A report command's --help is the whole request; export's is read with
    // the other arguments.
    EXPECT_EQ(run_tool(kTool, {"text", "--help", "--bogus"}).exit_code, 0);
    EXPECT_EQ(run_tool(kTool, {"export", "--help", "--bogus"}).exit_code, 64);
}

#if !defined(_WIN32)
// A program of this system, or "" where it is not installed.
std::string program(const char* name) {
    // Looks in two fixed directories and ignores PATH, so the result is a full path that run_tool
    // can start.
    for (const char* dir : {"/usr/bin/", "/bin/"})
        if (std::filesystem::exists(std::string(dir) + name)) return std::string(dir) + name;
    return {};
}

// The table is checked against the page before groff is looked for, so that part still runs on a
// system without groff.
TEST(ManPage, NamesEveryCommandAndOptionAndGroffReadsItWithoutAWarning) {
    const std::string page = usage::man_page("0.0.0");
    // rfind with position 0 can match only at the start, so this asks whether the page begins with
    // its title line.
    EXPECT_EQ(page.rfind(".TH MVPROT 1 ", 0), 0u);
    for (const usage::CommandSpec& c : usage::commands()) {
        EXPECT_NE(page.find(".SS " + std::string(c.name) + "\n"), std::string::npos) << c.name;
        for (const usage::CommandSpec& s : c.subcommands)
            EXPECT_NE(page.find("\\fB" + std::string(s.name) + "\\fR"), std::string::npos) << s.name;
    }
    // In the page itself this reads \fB\-o\fR, with one backslash each. The escaped dash comes out
    // as a plain minus sign, so an option can be searched for and copied from the formatted page.
    EXPECT_NE(page.find("\\fB\\-o\\fR, \\fB\\-\\-output\\fR \\fIPATH\\fR"), std::string::npos);
    EXPECT_NE(page.find("\\fB\\-\\-clock\\-offset\\fR \\fI+HH:MM\\fR"), std::string::npos);
    EXPECT_NE(page.find("Exit status:"), std::string::npos) << "the help texts are in it";
    const std::string groff = program("groff");
    if (groff.empty()) GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
    TempDir dir;
    write_file(dir / "mvprot.1", page);
    // -man loads the macros for manual pages, -ww turns on all warnings and -z drops the formatted
    // output, which leaves only the messages.
    const ToolRun r = run_tool(groff, {"-man", "-ww", "-z", dir / "mvprot.1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // groff can exit with 0 after mere warnings, so the error stream has to be empty as well.
    EXPECT_EQ(r.err, "") << "groff's warnings";
}

TEST(BashCompletion, CompletesCommandsSubcommandsAndOptions) {
    const std::string bash = program("bash");
    if (bash.empty()) GTEST_SKIP() << "bash is not installed";
    const struct {
        // Placed between single quotes in the script below, so it must not contain one itself.
        const char* words;  // the command line so far, the last word being completed
        const char* completions;
    } cases[] = {
        {"mvprot hi", "history"},
        {"mvprot su", "summary"},
        {"mvprot --v", "--version"},
        {"mvprot summary --j", "--json --jobs"},
        {"mvprot text --", "--help --output --jobs"},
        {"mvprot export --f", "--format"},
        {"mvprot export --clock-offset -", ""},  // an option's argument completes as a file name
#if MVPROT_WITH_HISTORY
        {"mvprot history a", "add"},
        {"mvprot history export db --e", "--events"},
        {"mvprot history dump db 1 --", "--help --output --schema"},
#endif
    };
    TempDir dir;
    // The completion is written to a file because the script loads it with source, as a user's
    // shell would.
    write_file(dir / "mvprot", usage::bash_completion());
    // try does what bash does before it calls a completion function. "mvprot hi" becomes
    // COMP_WORDS=(mvprot hi) with COMP_CWORD=1, the index of the last word; a line ending in a
    // space gets an empty last word. The script then calls _mvprot and prints COMPREPLY on one
    // line, joined by spaces.
    std::string script =
        "source \"$1\"\n"
        "try() { COMP_WORDS=($1); [[ $1 == *' ' ]] && COMP_WORDS+=(''); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ));\n"
        "        COMPREPLY=(); _mvprot; echo \"${COMPREPLY[*]}\"; }\n";
    // One try for each case, all in a single bash process, so the completion is loaded once.
    for (const auto& c : cases) script += std::string("try '") + c.words + "'\n";
    write_file(dir / "try.sh", script);
    const ToolRun r = run_tool(bash, {dir / "try.sh", dir / "mvprot"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The output is read back line by line in the order of the cases. A case without completions
    // still prints an empty line, which keeps the lines and the cases in step.
    std::size_t at = 0;
    for (const auto& c : cases) {
        const std::size_t end = r.out.find('\n', at);
        ASSERT_NE(end, std::string::npos) << r.out;
        // The order of the completions counts too: "--help --output --jobs" in another order would
        // fail.
        EXPECT_EQ(r.out.substr(at, end - at), c.completions) << c.words;
        at = end + 1;
    }
}
#endif

}  // namespace
}  // namespace mvprot::test
